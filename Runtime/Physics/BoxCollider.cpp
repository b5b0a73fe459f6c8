#include "Runtime/Physics/BoxCollider.h"

#include <cmath>

#include "Platform/PhysicsKit/PxPhysics.h"
#include "Runtime/Camera/RendererBounds.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)

namespace
{
constexpr uint32_t kCenterChanged = 0x80000003u;
}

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
    const Transform& transform = GetTransform();
    const Vector3f position = transform.TransformPoint(m_Center);
    const Quaternionf rotation = transform.GetRotation();
    m_Shape->getActor()->setGlobalPose(
        physx::PxTransform(physx::PxVec3(position.x, position.y, position.z), physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w)),
        true);
}

void BoxCollider::TransformChanged(int changeMask)
{
    Collider::TransformChanged(changeMask);
    if (m_Shape == nullptr)
        return;
    if ((changeMask & 8) != 0)
        ScaleChanged();
    // Shapes on bodies are posed relative to the body once bodies exist.
    if (m_Shape->getActor()->userData == nullptr)
        FetchPoseFromTransform();
}

void BoxCollider::SetSize(const Vector3f& size)
{
    if (!(size == m_Size))
        m_Size = size;
    if (m_Shape != nullptr)
        ScaleChanged();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    if (!(center == m_Center))
        m_Center = center;
    if (m_Shape != nullptr)
        TransformChanged((int)kCenterChanged);
}
