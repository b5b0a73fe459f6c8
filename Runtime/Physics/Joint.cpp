/*
 * Keeps one kit joint in step with the component's stored anchors, axis, limits and flags.
 * Awakening on an active game object calls the concrete kind's Create, which ends in FinishCreate:
 * it sends the stored settings, has both bodies make their actors, attaches them and computes the
 * frames. Setters store their value first and then push it to the kit, so values set while m_Joint
 * is null wait for the next creation. ReleaseJoint undoes all this on deactivation and clean-up,
 * and marks the frames dirty so that the next kit joint gets fresh ones.
 */
#include "Runtime/Physics/Joint.h"

#include <cmath>

#include "Platform/PhysicsKit/PxJoint.h"
#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Runtime/Camera/RendererBounds.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/VectorRoutines.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

namespace Kemra
{
namespace
{
// Axes shorter than this, in the joint's local space, are replaced by (1, 0, 0) before they are
// normalised.
constexpr float kShortestAxis = 1e-05f;
constexpr float kPreprocessingOffThreshold = 1e-08f;

// The rotation whose x axis is `axis` and whose y axis is `normal`; the
// identity when the basis gives no rotation (a zero quaternion, or NaN).
Quaternionf RotationFromAxes(const Vector3f& axis, const Vector3f& normal)
{
    // The third axis is the cross product, so the basis is a pure rotation only for perpendicular
    // unit inputs: (1, 0, 0) and (0, 1, 0) give (0, 0, 1), the identity.
    Matrix3x3f basis;
    basis.SetBasis(axis, normal, Cross(axis, normal));
    const Quaternionf q = MatrixToQuaternion(basis);
    const bool usable = std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w) && Dot(q, q) > 0.0f;
    return usable ? q : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

// A frame of the kit joint relative to `transform` (position without scale).
physx::PxTransform FrameIn(const Transform& transform, const Vector3f& worldPoint, const Vector3f& worldAxis, const Vector3f& worldNormal,
    const physx::PxTransform& old, int flags)
{
    // Starting from the old frame lets the half that `flags` does not select survive unchanged.
    physx::PxTransform frame = old;
    // The conjugate is the inverse only for a unit quaternion. Leaving scale out matters: under an
    // unrotated transform at (10, 0, 0) with scale 2, the world point (12, 0, 0) becomes (2, 0,
    // 0), not (1, 0, 0).
    const Quaternionf inverse = Conjugate(transform.GetRotation());
    if ((flags & Joint::kFramePositions) != 0)
        frame.p = ToPx(RotateVectorByQuat(inverse, worldPoint - transform.GetPosition()));
    if ((flags & Joint::kFrameOrientations) != 0)
        frame.q = ToPx(RotationFromAxes(RotateVectorByQuat(inverse, worldAxis), RotateVectorByQuat(inverse, worldNormal)));
    return frame;
}

// A null result stands for the world when it is passed to the kit as a joint actor.
physx::PxRigidActor* ActorOf(Rigidbody* body)
{
    return body != nullptr ? body->GetActor() : nullptr;
}
}

// The frames start dirty so that the first FinishCreate computes them even if the kit joint was
// made with the right actors. Infinite break limits mean unbreakable.
Joint::Joint(MemoryLabel label)
    : Component(label),
      m_Joint(nullptr),
      m_AutoConfigureConnectedAnchor(1),
      m_Anchor(0.0f, 0.0f, 0.0f),
      m_ConnectedAnchor(0.0f, 0.0f, 0.0f),
      m_Axis(1.0f, 0.0f, 0.0f),
      m_FramesDirty(1),
      m_BreakForce(std::numeric_limits<float>::infinity()),
      m_BreakTorque(std::numeric_limits<float>::infinity()),
      m_EnableCollision(false),
      m_EnablePreprocessing(true)
{
}

Joint::~Joint()
{
    // Clean-up released it; a joint destroyed without one still frees its kit joint.
    if (m_Joint != nullptr)
        m_Joint->release();
}

// ReleaseJoint finds the joint's own body through the game object, so it runs before the base
// class clean-up.
void Joint::MainThreadCleanup()
{
    ReleaseJoint();
    Super::MainThreadCleanup();
}

// May run again on a joint that already has its kit joint; Create then completes that one, while
// an inactive or detached component gives it up.
void Joint::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (GetGameObjectPtr() != nullptr && IsActive())
        Create();
    else
        ReleaseJoint();
}

void Joint::Deactivate(int deactivateMode)
{
    ReleaseJoint();
    Super::Deactivate(deactivateMode);
}

// Compares instance IDs, so the connected body need not be resolved for the test.
void Joint::CheckConsistency()
{
    Super::CheckConsistency();
    Rigidbody* own = GetOwnRigidbody();
    if (own != nullptr && m_ConnectedBody.GetInstanceID() == own->GetInstanceID())
        m_ConnectedBody = PPtr<Rigidbody>();
}

void Joint::Reset()
{
    Super::Reset();
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && GetRendererWorldBounds(GetGameObject(), bounds))
        m_Anchor = Vector3f(0.0f, bounds.m_Center.y + bounds.m_Extent.y, 0.0f);
    else
        m_Anchor = Vector3f(0.0f, 0.0f, 0.0f);
    // Only stored values change here; no frame is recomputed and the break limits and flags keep
    // their values.
    m_ConnectedAnchor = Vector3f(0.0f, 0.0f, 0.0f);
    m_AutoConfigureConnectedAnchor = 1;
    m_Axis = Vector3f(1.0f, 0.0f, 0.0f);
}

Rigidbody* Joint::GetOwnRigidbody() const
{
    if (GetGameObjectPtr() == nullptr)
        return nullptr;
    // The cast relies on the exact class ID of the query: a component of another class is not
    // found.
    return static_cast<Rigidbody*>(GetGameObject().QueryComponentByExactClassID(Rigidbody::kClassID));
}

// An inactive body counts as none, so FinishCreate attaches that side of the joint to the world.
Rigidbody* Joint::GetActiveConnectedBody() const
{
    Rigidbody* body = m_ConnectedBody;
    if (body == nullptr || body->GetGameObjectPtr() == nullptr || !body->IsActive())
        return nullptr;
    return body;
}

// A refused body leaves the earlier connection in place. Create runs on an active object even when
// the reference did not change, and FinishCreate swaps the kit actors only if they differ.
void Joint::SetConnectedBody(PPtr<Rigidbody> body)
{
    if (body.GetInstanceID() != m_ConnectedBody.GetInstanceID())
    {
        Rigidbody* own = GetOwnRigidbody();
        if (own != nullptr && body.GetInstanceID() == own->GetInstanceID())
            LogString("It is illegal for a joint to connect a rigid body to itself.", 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        else
            m_ConnectedBody = body;
    }
    if (GetGameObjectPtr() != nullptr && IsActive())
        Create();
}

// The axis is stored as given, neither normalised nor checked; GetGlobalAnchorAndAxes does both on
// each frame update.
void Joint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    ApplyFrames(kFrameOrientations);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    ApplyFrames(kFramePositions);
}

// With auto-configure on, the value lasts only until the next frame update, where
// ConnectedAnchorInWorld overwrites it.
void Joint::SetConnectedAnchor(const Vector3f& anchor)
{
    m_ConnectedAnchor = anchor;
    ApplyFrames(kFramePositions);
}

// Switching it off keeps the last computed connected anchor as the stored one.
void Joint::SetAutoConfigureConnectedAnchor(bool automatic)
{
    m_AutoConfigureConnectedAnchor = automatic ? 1 : 0;
    ApplyFrames(kFramePositions | kFrameOrientations);
}

void Joint::SetEnableCollision(bool enable)
{
    m_EnableCollision = enable;
    if (m_Joint != nullptr)
        m_Joint->setConstraintFlag(physx::PxConstraintFlag::eCOLLISION_ENABLED, enable);
}

// The kit flag has the opposite sense, hence the negation. FinishCreate calls this with the stored
// value to bring a new kit joint up to date.
void Joint::SetEnablePreprocessing(bool enable)
{
    m_EnablePreprocessing = enable;
    if (m_Joint == nullptr)
        return;
    m_Joint->setConstraintFlag(physx::PxConstraintFlag::eDISABLE_PREPROCESSING, !enable);
    m_Joint->getConstraint()->setMinResponseThreshold(enable ? 0.0f : kPreprocessingOffThreshold);
}

// The component must be on a game object. An axis of (0, 0, 2) is first scaled to (0, 0, 1), and
// the normal is chosen in local space, so both turn with the transform.
void Joint::GetGlobalAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    const Transform& transform = *GetGameObject().GetTransformComponent();
    anchor = transform.TransformPoint(m_Anchor);
    const float length = Magnitude(m_Axis);
    // Not finite counts as too short: a NaN axis from data must not reach the kit.
    const Vector3f local = std::isfinite(length) && length >= kShortestAxis ? m_Axis / length : Vector3f(1.0f, 0.0f, 0.0f);
    axis = transform.TransformDirection(local);
    normal = transform.TransformDirection(OrthoNormalVectorFast(local));
}

Vector3f Joint::ConnectedAnchorInWorld(const Vector3f& worldAnchor)
{
    Rigidbody* connected = m_ConnectedBody;
    const Transform* connectedTransform =
        connected != nullptr && connected->GetGameObjectPtr() != nullptr ? connected->GetGameObject().GetTransformComponent() : nullptr;
    if (m_AutoConfigureConnectedAnchor != 0)
    {
        if (connectedTransform == nullptr)
        {
            m_ConnectedAnchor = worldAnchor;
            return worldAnchor;
        }
        // Stored in the body's space: for an unrotated, unscaled body at (5, 0, 0), the world
        // anchor (7, 1, 0) is kept as (2, 1, 0). Converting it back makes the returned point agree
        // with what was stored.
        m_ConnectedAnchor = connectedTransform->InverseTransformPoint(worldAnchor);
        return connectedTransform->TransformPoint(m_ConnectedAnchor);
    }
    return connectedTransform != nullptr ? connectedTransform->TransformPoint(m_ConnectedAnchor) : m_ConnectedAnchor;
}

// Both kit frames are set only after every vector has passed its check, so a bad value cannot
// leave one frame new and the other old.
void Joint::UpdateJointFrames(int flags)
{
    if (m_Joint == nullptr)
        return;
    Vector3f anchor, axis, normal;
    GetGlobalAnchorAndAxes(anchor, axis, normal);
    if (!IsFinite(anchor) || !IsFinite(axis) || !IsFinite(normal))
    {
        LogString("The joint's anchor or axis is not a finite vector; its frames are kept", 0, __FILE__, __LINE__, kLogModeError,
            GetInstanceID());
        return;
    }
    // Comes after the first check because auto-configure stores the anchor it is given; a NaN
    // would otherwise end up in m_ConnectedAnchor.
    const Vector3f connectedAnchor = ConnectedAnchorInWorld(anchor);
    if (!IsFinite(connectedAnchor))
    {
        LogString("The joint's connected anchor is not a finite vector; its frames are kept", 0, __FILE__, __LINE__, kLogModeError,
            GetInstanceID());
        return;
    }
    const Transform& own = *GetGameObject().GetTransformComponent();
    m_Joint->setLocalPose(physx::PxJointActorIndex::eACTOR0,
        FrameIn(own, anchor, axis, normal, m_Joint->getLocalPose(physx::PxJointActorIndex::eACTOR0), flags));
    Rigidbody* connected = m_ConnectedBody;
    physx::PxTransform frame1 = m_Joint->getLocalPose(physx::PxJointActorIndex::eACTOR1);
    if (connected != nullptr && connected->GetGameObjectPtr() != nullptr)
        frame1 = FrameIn(*connected->GetGameObject().GetTransformComponent(), connectedAnchor, axis, normal, frame1, flags);
    else
    {
        // Without a connected body the second frame is relative to the world, so the world values
        // are used directly.
        if ((flags & kFramePositions) != 0)
            frame1.p = ToPx(connectedAnchor);
        if ((flags & kFrameOrientations) != 0)
            frame1.q = ToPx(RotationFromAxes(axis, normal));
    }
    m_Joint->setLocalPose(physx::PxJointActorIndex::eACTOR1, frame1);
}

// Expects m_Joint to be set already. The order counts: bodies make their actors before these are
// compared, and frames are computed once the actors are final.
void Joint::FinishCreate(int ownActorIndex)
{
    // The kit is given the largest finite float in place of infinity.
    const float force = std::isinf(m_BreakForce) ? kKitMaximumFloat : m_BreakForce;
    const float torque = std::isinf(m_BreakTorque) ? kKitMaximumFloat : m_BreakTorque;
    m_Joint->setBreakForce(force, torque);
    m_Joint->userData = this;
    SetEnablePreprocessing(m_EnablePreprocessing);
    m_Joint->setConstraintFlag(physx::PxConstraintFlag::eCOLLISION_ENABLED, m_EnableCollision);
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    m_Joint->setConstraintFlag(physx::PxConstraintFlag::eVISUALIZATION, manager != nullptr && manager->GetJointVisualization());

    Rigidbody* body = GetOwnRigidbody();
    if (body != nullptr)
        body->Create(true);
    Rigidbody* other = GetActiveConnectedBody();
    if (other != nullptr)
        other->Create(true);
    physx::PxRigidActor* wanted[2];
    // With `ownActorIndex` 1 the own actor goes to slot 1 and the connected one to slot 0.
    wanted[ownActorIndex] = ActorOf(body);
    wanted[1 - ownActorIndex] = ActorOf(other);
    physx::PxRigidActor* current[2];
    m_Joint->getActors(current[0], current[1]);
    // Local poses are relative to the actors, so changing an actor makes both frames stale.
    if (current[0] != wanted[0] || current[1] != wanted[1])
    {
        m_Joint->setActors(wanted[0], wanted[1]);
        UpdateJointFrames(kFramePositions | kFrameOrientations);
    }
    if (m_FramesDirty != 0)
    {
        UpdateJointFrames(kFramePositions | kFrameOrientations);
        m_FramesDirty = 0;
    }
}

// Does nothing without a kit joint, so deactivation followed by clean-up wakes the bodies once.
// The waking follows the release: a sleeping body would otherwise stay where the joint had held
// it.
void Joint::ReleaseJoint()
{
    if (m_Joint == nullptr)
        return;
    m_Joint->release();
    m_Joint = nullptr;
    m_FramesDirty = 1;
    if (Rigidbody* connected = m_ConnectedBody)
        WakeUpActor(connected->GetActor());
    if (Rigidbody* own = GetOwnRigidbody())
        WakeUpActor(own->GetActor());
}

float Joint::GetLinearBreakForce() const
{
    if (m_Joint == nullptr)
        return 0.0f;
    // The kit call fills both parts; the angular one is dropped.
    physx::PxVec3 linear, angular;
    m_Joint->getConstraint()->getForce(linear, angular);
    return linear.magnitude();
}
}
