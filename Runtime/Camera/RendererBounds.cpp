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
    // Refreshes the transform data first: a renderer that keeps its own
    // world box derives its local box from it, so that box may be new.
    AABB cached;
    renderer->GetWorldAABB(cached);
    if (renderer->GetLocalAABB().m_Extent == kNoExtent)
        return Refuse(out);

    // The renderer's own matrix: its transform's, or its batch root's when
    // it is statically batched.
    if (renderer->HasOwnWorldAABB())
    {
        out = cached;
        return true;
    }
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
