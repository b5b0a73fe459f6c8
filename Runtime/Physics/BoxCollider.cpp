/*
 * Holds a box as a size and a centre and keeps the kit's box shape in step with them and with the
 * transform's lossy scale. Create and ScaleChanged both take their dimensions from GetHalfExtents,
 * so a new shape and a rescaled one agree. The setters store the value first and then push it on,
 * because the code that updates the shape reads the fields.
 */
#include "Runtime/Physics/BoxCollider.h"

#include <cmath>

#include "Platform/PhysicsKit/PxPhysics.h"
#include "Runtime/Camera/RendererBounds.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)

BoxCollider::BoxCollider(MemoryLabel label) : Collider(label), m_Center(0.0f, 0.0f, 0.0f), m_Size(1.0f, 1.0f, 1.0f) {}

BoxCollider::~BoxCollider() {}

void BoxCollider::Reset()
{
    Super::Reset();
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
}

void BoxCollider::SecondResetHook()
{
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && GetRendererWorldBounds(GetGameObject(), bounds))
    {
        SetSize(bounds.m_Extent * 2.0f);
        SetCenter(bounds.m_Center);
        return;
    }
    SetSize(Vector3f(1.0f, 1.0f, 1.0f));
    SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
}

void BoxCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // The setters push to the shape even when the value is unchanged, so passing the fields to
    // themselves refreshes a shape made before the load.
    if (m_Shape != nullptr)
    {
        SetSize(m_Size);
        SetCenter(m_Center);
    }
    Super::AwakeFromLoad(mode);
}

Vector3f BoxCollider::GetHalfExtents() const
{
    Vector3f half = Abs(Scale(m_Size, GetTransform().GetLossyScale())) * 0.5f;
    // Size (2, 0, 4) under scale (1, 1, -1) gives (1, 1.1920929e-07, 2): Abs drops the mirroring
    // and the flat axis is raised to the minimum.
    for (float* axis : {&half.x, &half.y, &half.z})
        if (*axis <= kMinimumHalfExtent)
            *axis = kMinimumHalfExtent;
    return half;
}

void BoxCollider::Create(const Rigidbody* ignore)
{
    if (m_Shape != nullptr)
        Cleanup();
    const Vector3f half = GetHalfExtents();
    CreateShapeAndActor(physx::PxBoxGeometry(physx::PxVec3(half.x, half.y, half.z)), ignore);
}

void BoxCollider::ScaleChanged()
{
    physx::PxBoxGeometry box;
    if (!m_Shape->getBoxGeometry(box))
        return;
    const Vector3f half = GetHalfExtents();
    box.halfExtents = physx::PxVec3(half.x, half.y, half.z);
    m_Shape->setGeometry(box);
}

Matrix4x4f BoxCollider::GetLocalToWorldMatrix() const
{
    return ColliderPoseMatrix(GetTransform(), m_Center);
}

void BoxCollider::FetchPoseFromTransform()
{
    PoseActorAt(m_Center);
}

void BoxCollider::SetSize(const Vector3f& size)
{
    if (!(size == m_Size))
        m_Size = size;
    // ScaleChanged uses m_Shape unchecked; without a shape the size waits in m_Size for Create.
    if (m_Shape == nullptr)
        return;
    ScaleChanged();
    UpdateBodyMass();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    if (!(center == m_Center))
        m_Center = center;
    CenterChanged();
}
