#include "Runtime/Camera/RendererBounds.h"

#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
const Vector3f kNoExtent(0.0f, 0.0f, 0.0f);

bool Refuse(AABB& out)
{
    out = AABB::zero;
    return false;
}
}

bool GetRendererWorldBounds(const Kemra::GameObject& gameObject, AABB& out)
{
    Renderer* renderer = gameObject.QueryComponent<Renderer>();
    if (renderer == nullptr)
        return Refuse(out);
    // A renderer that keeps its own world box (set by its owner, its local
    // box derived from it on the refresh) answers that box.
    if (renderer->HasOwnWorldAABB())
    {
        renderer->GetWorldAABB(out);
        return out.m_Extent == kNoExtent ? Refuse(out) : true;
    }
    if (renderer->GetLocalAABB().m_Extent == kNoExtent)
        return Refuse(out);

    // The renderer's own matrix: its transform's, or its batch root's when
    // it is statically batched.
    AABB cached;
    renderer->GetWorldAABB(cached);
    TransformAABB(renderer->GetLocalAABB(), renderer->GetWorldMatrix(), out);
    return true;
}

bool CalculateRendererBounds(const Kemra::GameObject& gameObject, AABB& out)
{
    Renderer* renderer = gameObject.QueryComponent<Renderer>();
    if (renderer == nullptr)
        return Refuse(out);
    renderer->GetWorldAABB(out);
    if (out.m_Extent == kNoExtent)
        return Refuse(out);
    return true;
}
