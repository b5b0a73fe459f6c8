/*
 * Keeps a kit sphere in step with a radius and center stored in the game object's local space. The
 * two travel separately: the radius, scaled by the Transform, goes into the kit geometry through
 * Create and ScaleChanged, while the center goes into the pose, since a kit sphere has no offset
 * of its own. The setters store first and then push, and loading reuses them.
 */
#include "Runtime/Physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include "Platform/PhysicsKit/PxPhysics.h"
#include "Runtime/Camera/RendererBounds.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(SphereCollider)

SphereCollider::SphereCollider(MemoryLabel label) : Collider(label), m_Radius(0.5f), m_Center(0.0f, 0.0f, 0.0f) {}

SphereCollider::~SphereCollider() {}

void SphereCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void SphereCollider::SecondResetHook()
{
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && GetRendererWorldBounds(GetGameObject(), bounds))
    {
        SetRadius(std::max(bounds.m_Extent.x, std::max(bounds.m_Extent.y, bounds.m_Extent.z)));
        SetCenter(bounds.m_Center);
        return;
    }
    SetRadius(0.5f);
    SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
}

void SphereCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Loading writes the fields directly, so an existing shape still has its old values; the
    // setters push even when the value equals the field.
    if (m_Shape != nullptr)
    {
        SetRadius(m_Radius);
        SetCenter(m_Center);
    }
    Super::AwakeFromLoad(mode);
}

float SphereCollider::ScaledRadius(const Vector3f& factor) const
{
    const Vector3f scale = Abs(Scale(GetTransform().GetLossyScale(), factor));
    // A sphere cannot stretch, so the largest axis scale wins: radius 0.5 under scale (1, -3, 2)
    // gives 1.5. A zero radius gives kMinimumRadius.
    const float radius = m_Radius * std::max(scale.x, std::max(scale.y, scale.z));
    return std::max(std::fabs(radius), kMinimumRadius);
}

Vector3f SphereCollider::GetGlobalCenter() const
{
    return GetTransform().TransformPoint(m_Center);
}

void SphereCollider::Create(const Rigidbody* ignore)
{
    if (m_Shape != nullptr)
        Cleanup();
    CreateShapeAndActor(physx::PxSphereGeometry(ScaledRadius()), ignore);
}

void SphereCollider::ScaleChanged()
{
    physx::PxSphereGeometry sphere;
    if (!m_Shape->getSphereGeometry(sphere))
        return;
    sphere.radius = ScaledRadius();
    m_Shape->setGeometry(sphere);
}

Matrix4x4f SphereCollider::GetLocalToWorldMatrix() const
{
    return ColliderPoseMatrix(GetTransform(), m_Center);
}

void SphereCollider::FetchPoseFromTransform()
{
    PoseActorAt(m_Center);
}

AABB SphereCollider::GetBounds() const
{
    if (m_Shape == nullptr)
        return Collider::GetBounds();
    const float radius = ScaledRadius();
    return AABB(GetGlobalCenter(), Vector3f(radius, radius, radius));
}

void SphereCollider::SetRadius(float radius)
{
    if (radius != m_Radius)
        m_Radius = radius;
    // Without a shape, storing is enough, as Create reads m_Radius later. ScaleChanged uses
    // m_Shape untested, so this return must come first.
    if (m_Shape == nullptr)
        return;
    ScaleChanged();
    UpdateBodyMass();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    if (!(center == m_Center))
        m_Center = center;
    CenterChanged();
}
