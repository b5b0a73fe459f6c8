/*
 * Carries a spring joint's stored values into a kit distance joint. Create makes the kit joint
 * only while there is none, between the body's own actor and the connected one; with a joint in
 * place it pushes the stored values into that one again. CheckConsistency clamps all five values,
 * while the setters here clamp theirs, store it and update the kit joint if it exists. The
 * distances reach the kit through ApplyDistanceLimits.
 */
#include "Runtime/Physics/SpringJoint.h"

#include <cmath>

#include "Platform/PhysicsKit/PxJoint.h"
#include "Platform/PhysicsKit/PxPhysics.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics/PhysicsStartup.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(Kemra::SpringJoint)

namespace Kemra
{
namespace
{
constexpr float kDefaultSpring = 10.0f;
constexpr float kDefaultDamper = 0.2f;
constexpr float kDefaultTolerance = 0.025f;
constexpr physx::PxDistanceJointFlags kSpringJointFlags = physx::PxDistanceJointFlag::eMAX_DISTANCE_ENABLED |
    physx::PxDistanceJointFlag::eMIN_DISTANCE_ENABLED | physx::PxDistanceJointFlag::eSPRING_ENABLED;

// Brought into [lower, SpringJoint::kMaximumValue]; not a number counts as `lower`.
float KeptWithin(float value, float lower)
{
    // The NaN test is needed because every ordered comparison with NaN is false: it would fall
    // through both tests and be returned. Infinity comes back as kMaximumValue, and -3 with a
    // lower bound of 0 as 0.
    if (std::isnan(value) || value < lower)
        return lower;
    return value > SpringJoint::kMaximumValue ? SpringJoint::kMaximumValue : value;
}
}

SpringJoint::SpringJoint(MemoryLabel label)
    : Joint(label),
      m_Spring(kDefaultSpring),
      m_Damper(kDefaultDamper),
      m_MinDistance(0.0f),
      m_MaxDistance(0.0f),
      m_Tolerance(kDefaultTolerance)
{
}

SpringJoint::~SpringJoint() {}

void SpringJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_Spring = KeptWithin(m_Spring, 0.0f);
    m_Damper = KeptWithin(m_Damper, 0.0f);
    m_MinDistance = KeptWithin(m_MinDistance, 0.0f);
    m_MaxDistance = KeptWithin(m_MaxDistance, 0.0f);
    // The tolerance alone has a floor above zero: a stored 0 becomes 1e-20.
    m_Tolerance = KeptWithin(m_Tolerance, kMinimumTolerance);
}

void SpringJoint::Reset()
{
    Super::Reset();
    m_Spring = kDefaultSpring;
    m_Damper = kDefaultDamper;
    m_MinDistance = 0.0f;
    m_MaxDistance = 0.0f;
    m_Tolerance = kDefaultTolerance;
}

physx::PxDistanceJoint* SpringJoint::GetDistanceJoint() const
{
    // The cast is unchecked and relies on m_Joint coming from PxDistanceJointCreate, as in Create.
    // A null joint stays null, which ApplyDistanceLimits tests for.
    return static_cast<physx::PxDistanceJoint*>(m_Joint);
}

void SpringJoint::Create()
{
    physx::PxPhysics* physics = GetPxPhysics();
    if (physics == nullptr)
        return;
    if (m_Joint == nullptr)
    {
        Rigidbody* body = GetOwnRigidbody();
        if (body == nullptr)
        {
            LogString("A SpringJoint needs a Rigidbody on its game object; no joint is made", 0, __FILE__, __LINE__, kLogModeError,
                GetInstanceID());
            return;
        }
        // Must run before GetActor, so that the body's actor can be made first. Without a
        // connected body `other` stays null, which the kit takes as an attachment to the world.
        body->Create(true);
        Rigidbody* connected = GetActiveConnectedBody();
        physx::PxRigidActor* other = connected != nullptr ? connected->GetActor() : nullptr;
        m_Joint = physx::PxDistanceJointCreate(*physics, body->GetActor(), physx::PxTransform(), other, physx::PxTransform());
        if (m_Joint == nullptr)
            return;
    }
    physx::PxDistanceJoint& joint = *GetDistanceJoint();
    joint.setStiffness(m_Spring);
    joint.setDamping(m_Damper);
    joint.setTolerance(m_Tolerance);
    ApplyDistanceLimits();
    // Added to the flags already set, so that others on the joint survive.
    joint.setDistanceJointFlags(joint.getDistanceJointFlags() | kSpringJointFlags);
    FinishCreate(0);
}

void SpringJoint::ApplyFrames(int flags)
{
    if (GetGameObjectPtr() != nullptr && IsActive() && m_Joint != nullptr)
        UpdateJointFrames(flags);
}

void SpringJoint::ApplyDistanceLimits()
{
    physx::PxDistanceJoint* joint = GetDistanceJoint();
    if (joint == nullptr)
        return;
    if (joint->getMinDistance() < m_MaxDistance)
    {
        joint->setMinDistance(m_MinDistance);
        joint->setMaxDistance(m_MaxDistance);
    }
    else
    {
        joint->setMinDistance(m_MaxDistance);
        joint->setMaxDistance(m_MinDistance);
    }
}

bool SpringJoint::ClampedSpringValue(float& value, const char* name) const
{
    if (std::isnan(value))
    {
        LogString(FormatString("The SpringJoint's %s must be a number; it is kept", name).c_str(), 0, __FILE__, __LINE__, kLogModeError,
            GetInstanceID());
        return false;
    }
    // `value` is a reference, so the caller stores and pushes the clamped number: SetSpring(-5)
    // puts 0 into both m_Spring and the kit.
    value = KeptWithin(value, 0.0f);
    return true;
}

void SpringJoint::SetSpring(float spring)
{
    if (!ClampedSpringValue(spring, "spring"))
        return;
    m_Spring = spring;
    if (m_Joint != nullptr)
        GetDistanceJoint()->setStiffness(spring);
}

void SpringJoint::SetDamper(float damper)
{
    if (!ClampedSpringValue(damper, "damper"))
        return;
    m_Damper = damper;
    if (m_Joint != nullptr)
        GetDistanceJoint()->setDamping(damper);
}

void SpringJoint::SetMaxDistance(float distance)
{
    if (!ClampedSpringValue(distance, "maximum distance"))
        return;
    m_MaxDistance = distance;
    // Needs no null test here: without a kit joint the call returns at once, and Create applies
    // the stored distance later.
    ApplyDistanceLimits();
}
}
