/*
 * Ties the Rigidbody component to a dynamic actor of the physics kit. Create makes the actor and
 * ReleaseActor destroys it; moving the body into or out of the scene replaces the actor and
 * carries its state over. Setters store their value and pass it on when an actor exists, and
 * several end in UpdateMassDistribution, which recomputes the inertia and then applies the axis
 * locks. Poses arrive from the Transform through OnTransformChanged and SyncPoseFromTransform: a
 * dynamic body is placed directly, while a kinematic one in the scene is also given a target for
 * the next step.
 */
#include "Runtime/Physics/Rigidbody.h"

#include <cmath>

#include "Platform/PhysicsKit/PxExtensions.h"
#include "Platform/PhysicsKit/PxPhysics.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/TempAllocationHolder.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsFilterShader.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsStartup.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(Rigidbody)

namespace
{
const char* const kInvalidTensor = "Inertia tensor must be larger then zero in all coordinates.";
const char* const kInvalidRotation = "Rotation quaternions must be unit length.";
constexpr float kDefaultAngularDrag = 0.05f;
constexpr int kRotationLocks = 0x70;
constexpr int kShapeBatch = 8;
// Shape pointers stay on the stack while their bytes plus 15 are below this.
constexpr size_t kStackBufferLimit = 2000;
// With 8-byte pointers this is 248: 248 * 8 + 15 = 1999 stays under the limit, while 249 gives
// 2007 and goes to the heap. The size must agree with the test in ForEachAttachedCollider, or the
// kit would write past the stack array.
constexpr size_t kStackShapes = (kStackBufferLimit - 16) / sizeof(void*);

// The untyped receiver is turned back into an Object first and only then into a Rigidbody; a
// direct cast from void* would skip any pointer adjustment between the two classes.
void HandleTransformChanged(void* receiver, int, MessageData& data)
{
    static_cast<Rigidbody*>(static_cast<Object*>(receiver))->OnTransformChanged((int)data.data);
}

void HandleAnimatorMove(void* receiver, int, MessageData& data)
{
    if (data.data != 0)
        static_cast<Rigidbody*>(static_cast<Object*>(receiver))->OnAnimatorMove(*reinterpret_cast<AnimatorMoveRecord*>(data.data));
}

bool IsSimulationShape(const physx::PxShape& shape)
{
    return (shape.getFlags() & physx::PxShapeFlag::eTRIGGER_SHAPE) == 0;
}

void LogBodyError(const char* text, const Object& body)
{
    LogString(text, 0, __FILE__, __LINE__, kLogModeError, body.GetInstanceID());
}
}

// Accepts a length within 0.01 of 1, so (0, 0, 0, 1.005) passes and (0, 0, 0, 0.98) does not. An
// all-zero quaternion has length 0 and fails as well.
bool IsValidRotation(const Quaternionf& q)
{
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        return false;
    return std::fabs(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) - 1.0f) < 0.01f;
}

// The kit allows wakeUp only on a non-kinematic dynamic actor that is in a scene, so every other
// case returns quietly. Callers need no checks of their own.
void WakeUpActor(physx::PxActor* actor)
{
    if (actor == nullptr || actor->getConcreteType() != physx::PxConcreteType::eRIGID_DYNAMIC || actor->getScene() == nullptr)
        return;
    physx::PxRigidDynamic* body = static_cast<physx::PxRigidDynamic*>(actor);
    if ((body->getRigidBodyFlags() & physx::PxRigidBodyFlag::eKINEMATIC) == 0)
        body->wakeUp();
}

// Reduces the engine's modes to the kit's force and impulse by moving the mass into the factor.
// Mode 5 with mass 2 is an acceleration and becomes a force with factor 2; mode 2 is a velocity
// change and becomes an impulse with the same factor. A mode outside 1 to 5 counts as a plain
// force.
void ConvertForceMode(int engineMode, float mass, int& kitMode, float& factor)
{
    static const int kKitModes[5] = {1, 2, 0, 0, 3};
    kitMode = engineMode >= 1 && engineMode <= 5 ? kKitModes[engineMode - 1] : (int)physx::PxForceMode::eFORCE;
    factor = 1.0f;
    if (kitMode == physx::PxForceMode::eACCELERATION)
    {
        kitMode = physx::PxForceMode::eFORCE;
        factor = mass;
    }
    else if (kitMode == physx::PxForceMode::eVELOCITY_CHANGE)
    {
        kitMode = physx::PxForceMode::eIMPULSE;
        factor = mass;
    }
}

// The m_Applied fields hold the detection settings last put into effect, apart from the stored
// ones that loading may change. The setters compare against them to see whether colliders must be
// rebuilt.
Rigidbody::Rigidbody(MemoryLabel label)
    : Component(label), m_Mass(1.0f), m_Drag(0.0f), m_AngularDrag(kDefaultAngularDrag), m_UseGravity(true), m_IsKinematic(false),
      m_Interpolate(0), m_Constraints(0), m_CollisionDetection(0), m_DepthListNode(this), m_Actor(nullptr), m_InScene(false),
      m_ImplicitTensor(true), m_ImplicitCenterOfMass(true), m_AppliedCollisionDetection(0), m_DetectCollisions(true),
      m_AppliedDetectCollisions(true), m_SyncFlags(0), m_InterpolationRecord(nullptr)
{
}

Rigidbody::~Rigidbody()
{
    if (m_Actor != nullptr)
        ReleaseActor(false);
    delete m_InterpolationRecord;
}

void Rigidbody::InitializeClass()
{
    MessageRegistry::RegisterMessageCallback(kClassID, kTransformChanged, &HandleTransformChanged, MessageIdentifier::kIntParameter);
    MessageRegistry::RegisterMessageCallback(kClassID, kAnimatorMoveBuiltin, &HandleAnimatorMove,
        MessageIdentifier::kAnimatorMoveParameter);
}

// After this the destructor finds no actor and skips its own release.
void Rigidbody::MainThreadCleanup()
{
    if (m_Actor != nullptr)
        ReleaseActor(false);
    Super::MainThreadCleanup();
}

// Only the stored settings change here; an existing actor keeps its values until they are pushed
// to it.
void Rigidbody::Reset()
{
    Super::Reset();
    m_Mass = 1.0f;
    m_Drag = 0.0f;
    m_AngularDrag = kDefaultAngularDrag;
    m_UseGravity = true;
    m_IsKinematic = false;
    m_Interpolate = 0;
    m_Constraints = 0;
    m_CollisionDetection = 0;
}

void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    // Loaded values reach every converted force and the kit: NaN and
    // infinity are replaced, not only the too-small mass.
    if (!std::isfinite(m_Mass))
        m_Mass = 1.0f;
    else if (m_Mass < kMinimumMass)
        m_Mass = kMinimumMass;
    if (!std::isfinite(m_Drag) || m_Drag < 0.0f)
        m_Drag = 0.0f;
    if (!std::isfinite(m_AngularDrag) || m_AngularDrag < 0.0f)
        m_AngularDrag = kDefaultAngularDrag;
}

Transform& Rigidbody::GetTransform() const
{
    return *GetGameObject().GetTransformComponent();
}

template<class Function>
void Rigidbody::ForEachAttachedCollider(Function function) const
{
    // The function runs over a copy of the shape pointers. A callback that rebuilds colliders
    // directly could still free a shape further down the copy, so such callers collect the
    // colliders first and act afterwards.
    if (m_Actor == nullptr)
        return;
    const physx::PxU32 count = m_Actor->getNbShapes();
    physx::PxShape* stackShapes[kStackShapes];
    TempAllocationHolder heapShapes;
    physx::PxShape** shapes = stackShapes;
    if (count * sizeof(void*) + 15 >= kStackBufferLimit)
    {
        heapShapes.Reset(KEMRA_MALLOC_ALIGNED(kMemTempAlloc, count * sizeof(void*), 16));
        shapes = static_cast<physx::PxShape**>(heapShapes.Get());
    }
    const physx::PxU32 written = m_Actor->getShapes(shapes, count, 0);
    for (physx::PxU32 i = 0; i < written; ++i)
        function(*shapes[i]);
}

// ---- Settings ----

void Rigidbody::SetMass(float mass)
{
    // NaN has to be caught here, because both comparisons of the clamp below are false for it and
    // it would pass through unchanged.
    if (!std::isfinite(mass))
    {
        LogBodyError("The mass of a rigidbody must be a finite number; the old mass is kept.", *this);
        return;
    }
    m_Mass = mass < kMinimumMass ? kMinimumMass : (mass > kMaximumMass ? kMaximumMass : mass);
    if (m_Actor == nullptr)
        return;
    // A computed tensor scales with the mass and must be recomputed; a tensor set by the user
    // stays as it is and only the mass changes.
    if (m_ImplicitTensor)
        UpdateMassDistribution();
    else
        m_Actor->setMass(m_Mass);
}

// While an actor exists its value is the one reported; the stored field answers only without one.
// The drag getters work the same way.
float Rigidbody::GetMass() const
{
    return m_Actor != nullptr ? m_Actor->getMass() : m_Mass;
}

void Rigidbody::SetDrag(float drag)
{
    if (!std::isfinite(drag))
    {
        LogBodyError("The drag of a rigidbody must be a finite number; the old drag is kept.", *this);
        return;
    }
    m_Drag = drag;
    if (m_Actor != nullptr)
        m_Actor->setLinearDamping(drag);
}

float Rigidbody::GetDrag() const
{
    return m_Actor != nullptr ? m_Actor->getLinearDamping() : m_Drag;
}

void Rigidbody::SetAngularDrag(float drag)
{
    if (!std::isfinite(drag))
    {
        LogBodyError("The angular drag of a rigidbody must be a finite number; the old angular drag is kept.", *this);
        return;
    }
    m_AngularDrag = drag;
    if (m_Actor != nullptr)
        m_Actor->setAngularDamping(drag);
}

float Rigidbody::GetAngularDrag() const
{
    return m_Actor != nullptr ? m_Actor->getAngularDamping() : m_AngularDrag;
}

void Rigidbody::SetUseGravity(bool useGravity)
{
    // A sleeping body would not start to fall when its gravity is switched on, so it is woken
    // first. Switching gravity off wakes nothing.
    if (useGravity)
        WakeUp();
    if (m_Actor != nullptr)
        m_Actor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !useGravity);
    m_UseGravity = useGravity;
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    // The field is stored even without an actor, because Create reads it when it makes one. An
    // actor already in the wanted mode skips the updates below.
    if (m_Actor == nullptr || m_Actor->isKinematic() == kinematic)
        return;
    m_Actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, kinematic);
    UpdateInterpolationRecord();
    // A kinematic body is given only its mass, so one that turns dynamic needs its inertia
    // computed at this point.
    UpdateMassDistribution();
    // The kit may refuse: the actor's flag is the truth.
    m_IsKinematic = m_Actor->isKinematic();
    ClearTransformLeads();
    if (!m_IsKinematic)
        WakeUpActor(m_Actor);
}

// A switch between the two non-zero modes keeps the existing record; only mode 0 deletes it, and a
// record is made only for a body in the scene.
void Rigidbody::SetInterpolation(int mode)
{
    m_Interpolate = (uint8_t)mode;
    UpdateInterpolationRecord();
}

void Rigidbody::SetConstraints(int constraints)
{
    if (constraints == m_Constraints)
        return;
    // True when at least one lock is dropped: going from 0x70 to 0x30 frees 0x40. The body is
    // woken so that it can move along the freed axis; adding locks does not wake it here.
    if ((m_Constraints & ~constraints) != 0)
        WakeUp();
    // The field must be set before the update, since ApplyConstraints reads it from there.
    // Recomputing the inertia also brings back the axes that earlier rotation locks had set to
    // zero.
    m_Constraints = constraints;
    UpdateMassDistribution();
}

void Rigidbody::SetFreezeRotation(bool freeze)
{
    // Only the three rotation bits change: with 0x04 stored, freezing gives 0x74 and unfreezing
    // returns to 0x04.
    SetConstraints(freeze ? (m_Constraints | kRotationLocks) : (m_Constraints & ~kRotationLocks));
}

// The setting is not passed to the actor here; the attached colliders are rebuilt instead. The
// comparison uses the applied value, so a mode that loading wrote into m_CollisionDetection still
// counts as a change.
void Rigidbody::SetCollisionDetectionMode(int mode)
{
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = mode;
    m_AppliedCollisionDetection = mode;
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    ForEachAttachedCollider([&colliders](physx::PxShape& shape) { colliders.push_back(static_cast<Collider*>(shape.userData)); });
    // Recreate changes the actor's shapes, so it runs only after the walk over them has ended.
    for (Collider* collider : colliders)
        if (collider != nullptr)
            collider->Recreate();
}

void Rigidbody::SetDetectCollisions(bool detect)
{
    if (detect == m_AppliedDetectCollisions)
        return;
    m_DetectCollisions = detect;
    m_AppliedDetectCollisions = detect;
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    ForEachAttachedCollider([&colliders](physx::PxShape& shape) { colliders.push_back(static_cast<Collider*>(shape.userData)); });
    for (Collider* collider : colliders)
        if (collider != nullptr)
            collider->Recreate();
}

void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    // From now on UpdateMassDistribution puts the actor's tensor back after each recomputation
    // instead of keeping the one derived from the shapes.
    m_ImplicitTensor = false;
    if (m_Actor == nullptr)
        return;
    const float epsilon = 1.1920929e-7f;
    if (tensor.x > epsilon && tensor.y > epsilon && tensor.z > epsilon)
        m_Actor->setMassSpaceInertiaTensor(ToPx(tensor));
    else
        LogBodyError(kInvalidTensor, *this);
}

Vector3f Rigidbody::GetInertiaTensor() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getMassSpaceInertiaTensor()) : Vector3f(1.0f, 1.0f, 1.0f);
}

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    m_ImplicitTensor = false;
    if (m_Actor == nullptr)
        return;
    // The mass frame holds both the centre of mass and the tensor's rotation, so it is read first
    // and only the rotation is replaced.
    physx::PxTransform frame = m_Actor->getCMassLocalPose();
    frame.q = ToPx(rotation);
    m_Actor->setCMassLocalPose(frame);
}

void Rigidbody::SetCenterOfMass(const Vector3f& center)
{
    // The centre goes to the actor before the update, because UpdateMassDistribution reads it back
    // from there and computes the inertia around it.
    if (m_Actor != nullptr)
    {
        physx::PxTransform frame = m_Actor->getCMassLocalPose();
        frame.p = ToPx(center);
        m_Actor->setCMassLocalPose(frame);
    }
    m_ImplicitCenterOfMass = false;
    UpdateMassDistribution();
}

Vector3f Rigidbody::GetCenterOfMass() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getCMassLocalPose().p) : Vector3f(0.0f, 0.0f, 0.0f);
}

// ---- Motion ----

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor == nullptr)
        return;
    // Frozen position axes are dropped from the request: bits 0x02, 0x04 and 0x08 stand for world
    // x, y and z. With 0x04 set, (3, 5, 0) becomes (3, 0, 0).
    Vector3f v = velocity;
    if (m_Constraints & 0x02)
        v.x = 0.0f;
    if (m_Constraints & 0x04)
        v.y = 0.0f;
    if (m_Constraints & 0x08)
        v.z = 0.0f;
    m_Actor->setLinearVelocity(ToPx(v), true);
}

Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getLinearVelocity()) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor == nullptr)
        return;
    // The rotation locks 0x10, 0x20 and 0x40 clear x, y and z in the same way.
    Vector3f w = velocity;
    if (m_Constraints & 0x10)
        w.x = 0.0f;
    if (m_Constraints & 0x20)
        w.y = 0.0f;
    if (m_Constraints & 0x40)
        w.z = 0.0f;
    m_Actor->setAngularVelocity(ToPx(w), true);
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getAngularVelocity()) : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f Rigidbody::GetPosition() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getGlobalPose().p) : Vector3f(0.0f, 0.0f, 0.0f);
}

Quaternionf Rigidbody::GetRotation() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getGlobalPose().q) : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

// Flags a jump of the pose in the interpolation record, if the body has one. It is called where a
// non-kinematic body is placed by SetPosition, SetRotation or a Transform change.
void Rigidbody::MarkPoseReset()
{
    if (m_InterpolationRecord != nullptr)
        m_InterpolationRecord->m_PoseReset = 1;
}

void Rigidbody::SetPosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    physx::PxTransform pose = m_Actor->getGlobalPose();
    pose.p = ToPx(position);
    // A kinematic body heads for its target in the next step, so the target is moved along with
    // the pose; an older target would otherwise pull the body back.
    if (m_Actor->isKinematic())
    {
        MovePositionKinematic(position);
        ClearTransformLeads();
    }
    else
        MarkPoseReset();
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr)
        return;
    // A rotation that is not of unit length is refused with an error, and the old pose stays.
    if (!IsValidRotation(rotation))
    {
        LogBodyError(kInvalidRotation, *this);
        return;
    }
    physx::PxTransform pose = m_Actor->getGlobalPose();
    pose.q = ToPx(rotation);
    if (m_Actor->isKinematic())
    {
        MoveRotationKinematic(rotation);
        ClearTransformLeads();
    }
    else
        MarkPoseReset();
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (!IsValidRotation(rotation))
    {
        LogString(kInvalidRotation, 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    if (m_Actor == nullptr)
        return;
    // Unlike SetRotation, this gives a kinematic body only a target, so it turns during the next
    // step and can push what it touches. A dynamic body takes the rotation at once.
    if (m_Actor->isKinematic())
    {
        MoveRotationKinematic(rotation);
        ClearTransformLeads();
        return;
    }
    physx::PxTransform pose = m_Actor->getGlobalPose();
    pose.q = ToPx(rotation);
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::MovePositionKinematic(const Vector3f& position)
{
    if (m_Actor == nullptr || !m_InScene)
        return;
    physx::PxTransform target;
    // Starting from a pending target lets a position move and a rotation move made before the same
    // step add up. Starting from the current pose each time would make the second call undo the
    // first.
    if (!m_Actor->getKinematicTarget(target))
        target = m_Actor->getGlobalPose();
    target.p = ToPx(position);
    m_Actor->setKinematicTarget(target);
}

void Rigidbody::MoveRotationKinematic(const Quaternionf& rotation)
{
    // Targets are set only while the body is in the scene, as the kit requires.
    if (m_Actor == nullptr || !m_InScene)
        return;
    physx::PxTransform target;
    if (!m_Actor->getKinematicTarget(target))
        target = m_Actor->getGlobalPose();
    target.q = ToPx(rotation);
    m_Actor->setKinematicTarget(target);
}

void Rigidbody::WakeUp()
{
    WakeUpActor(m_Actor);
}

bool Rigidbody::IsSleeping() const
{
    return m_Actor == nullptr || m_Actor->isSleeping();
}

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    if (m_Actor == nullptr || !m_InScene || m_Actor->isKinematic())
        return;
    // A zero force returns early, because the call below would wake a sleeping body for nothing.
    if (force.x == 0.0f && force.y == 0.0f && force.z == 0.0f)
        return;
    int kitMode;
    float factor;
    // The factor comes from the stored mass, so acceleration and velocity-change modes have the
    // same effect on light and heavy bodies.
    ConvertForceMode(mode, m_Mass, kitMode, factor);
    m_Actor->addForce(ToPx(force * factor), (physx::PxForceMode::Enum)kitMode, true);
}

// ---- Life cycle ----

void Rigidbody::Create(bool addToScene)
{
    // An actor already on the wanted side of the scene is kept. Any other call makes a new actor,
    // and without the kit or its scene nothing changes.
    if (m_Actor != nullptr && m_InScene == addToScene)
        return;
    if (gPhysicsSDK == nullptr || gPhysicsScene == nullptr)
        return;
    physx::PxRigidDynamic* actor = gPhysicsSDK->createRigidDynamic(physx::PxTransform());
    if (actor == nullptr)
        return;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    actor->setSolverIterationCounts(
        manager != nullptr ? (physx::PxU32)manager->GetSolverIterationCount() : (physx::PxU32)PhysicsManager::kDefaultSolverIterationCount, 1);
    actor->setSleepThreshold(manager != nullptr ? manager->GetSleepThreshold() : PhysicsManager::kDefaultSleepThreshold);
    actor->userData = this;

    if (m_Actor == nullptr)
    {
        m_Actor = actor;
        m_InScene = addToScene;
        // The fresh actor starts with a unit tensor; UpdateMassDistribution replaces it once a
        // non-trigger shape is attached and the tensor is left to the shapes.
        actor->setMassSpaceInertiaTensor(physx::PxVec3(1.0f, 1.0f, 1.0f));
        actor->setMass(m_Mass);
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        actor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
        actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, m_IsKinematic);
    }
    else
    {
        // Everything worth keeping is copied out before ReleaseActor, which destroys the old actor
        // and leaves this reference dangling.
        physx::PxRigidDynamic& old = *m_Actor;
        const physx::PxTransform massFrame = old.getCMassLocalPose();
        const physx::PxVec3 tensor = old.getMassSpaceInertiaTensor();
        const physx::PxVec3 linear = old.getLinearVelocity();
        const physx::PxVec3 angular = old.getAngularVelocity();
        physx::PxU32 positionIterations, velocityIterations;
        old.getSolverIterationCounts(positionIterations, velocityIterations);
        const physx::PxReal sleepThreshold = old.getSleepThreshold();
        const physx::PxTransform pose = old.getGlobalPose();
        ReleaseActor(true);
        m_Actor = actor;
        m_InScene = addToScene;
        actor->setGlobalPose(pose, false);
        // Only values set by the user are carried over. An implicit tensor or centre is computed
        // again from whatever shapes the new actor has.
        if (!m_ImplicitTensor)
        {
            SetInertiaTensor(FromPx(tensor));
            SetInertiaTensorRotation(FromPx(massFrame.q));
        }
        if (!m_ImplicitCenterOfMass)
            SetCenterOfMass(FromPx(massFrame.p));
        actor->setSolverIterationCounts(positionIterations, 1);
        actor->setSleepThreshold(sleepThreshold);
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetDetectCollisions(m_DetectCollisions);
        SetConstraints(m_Constraints);
        if (addToScene)
            gPhysicsScene->addActor(*actor);
        // Velocities need the scene: the kit wakes only bodies in one.
        SetVelocity(FromPx(linear));
        SetAngularVelocity(FromPx(angular));
        if (addToScene)
            SupportedMessagesDidChange(GetGameObject().GetSupportedMessages());
        UpdateInterpolationRecord();
        return;
    }
    if (addToScene)
    {
        gPhysicsScene->addActor(*actor);
        if (GetGameObjectPtr() != nullptr)
            SupportedMessagesDidChange(GetGameObject().GetSupportedMessages());
    }
    UpdateInterpolationRecord();
}

// Leaves the body with no actor, no interpolation record and no place in the depth list. Create
// uses it with `recreateColliders` set so that the colliders live on while the actor is replaced;
// the destructor and MainThreadCleanup pass false.
void Rigidbody::ReleaseActor(bool recreateColliders)
{
    if (m_Actor != nullptr)
    {
        dynamic_array<Collider*> colliders(kMemTempAlloc);
        ForEachAttachedCollider([&colliders](physx::PxShape& shape) { colliders.push_back(static_cast<Collider*>(shape.userData)); });
        // The colliders clean up while the actor still exists, and from a collected list, since
        // the cleanup changes the shapes being walked.
        for (Collider* collider : colliders)
            if (collider != nullptr)
                collider->Cleanup();
        if (m_InScene && m_Actor->getScene() != nullptr)
            m_Actor->getScene()->removeActor(*m_Actor, true);
        m_Actor->release();
        m_Actor = nullptr;
        m_InScene = false;
        // Runs only after m_Actor is null, so a collider being rebuilt cannot find the released
        // actor through this body. Inactive or disabled colliders are left without a new shape.
        if (recreateColliders)
            for (Collider* collider : colliders)
                if (collider != nullptr && collider->IsActive() && collider->GetEnabled())
                    collider->CreateIgnoring(this);
    }
    m_InScene = false;
    delete m_InterpolationRecord;
    m_InterpolationRecord = nullptr;
    // With the shapes gone no older setting is in effect any more, so the applied values are
    // brought level with the stored ones.
    m_AppliedCollisionDetection = m_CollisionDetection;
    m_AppliedDetectCollisions = m_DetectCollisions;
    m_DepthListNode.RemoveFromList();
}

// Brings mass, centre of mass and inertia tensor in line with the attached shapes, leaving alone
// whatever the user has set. Kinematic bodies take only the mass, and with both tensor and centre
// set by the user there is nothing to compute.
void Rigidbody::UpdateMassDistribution()
{
    if (m_Actor == nullptr)
        return;
    if (m_Actor->isKinematic())
    {
        m_Actor->setMass(m_Mass);
        return;
    }
    if (!m_ImplicitTensor && !m_ImplicitCenterOfMass)
        return;
    bool anySimulationShape = false;
    // Triggers have no part in the mass. A body with nothing but triggers takes the path for
    // bodies without shapes further down.
    ForEachAttachedCollider([&anySimulationShape](physx::PxShape& shape) { anySimulationShape |= IsSimulationShape(shape); });
    if (anySimulationShape)
    {
        // The kit call below overwrites the frame and the tensor, so both are saved first and a
        // user-set tensor is restored with its rotation. The centre is passed in only when the
        // user has set it; null lets the kit derive it.
        const physx::PxTransform frame = m_Actor->getCMassLocalPose();
        const physx::PxVec3 tensor = m_Actor->getMassSpaceInertiaTensor();
        physx::PxRigidBodyExt::setMassAndUpdateInertia(*m_Actor, m_Mass, m_ImplicitCenterOfMass ? nullptr : &frame.p, false);
        if (!m_ImplicitTensor)
        {
            m_Actor->setCMassLocalPose(physx::PxTransform(m_Actor->getCMassLocalPose().p, frame.q));
            m_Actor->setMassSpaceInertiaTensor(tensor);
        }
        // The recomputed tensor has no zeroed axes, so the locks must be applied again after each
        // recomputation.
        if (m_Constraints != 0)
            ApplyConstraints();
        return;
    }
    // With no solid shape to derive from, the centre falls back to the actor's origin and the
    // tensor to (1, 1, 1).
    if (m_ImplicitCenterOfMass)
        m_Actor->setCMassLocalPose(physx::PxTransform(physx::PxVec3(0.0f, 0.0f, 0.0f), m_Actor->getCMassLocalPose().q));
    if (m_ImplicitTensor)
    {
        m_Actor->setMass(m_Mass);
        m_Actor->setMassSpaceInertiaTensor(physx::PxVec3(1.0f, 1.0f, 1.0f));
        if (m_Constraints != 0)
            ApplyConstraints();
    }
}

// Puts the lock bits into effect on the actor. Position locks pin the centre of mass and remove
// the speed along world axes; rotation locks zero tensor axes, which the kit treats as infinite
// inertia.
void Rigidbody::ApplyConstraints()
{
    if (m_Actor == nullptr || GetGameObjectPtr() == nullptr)
        return;
    const int c = m_Constraints;
    Vector3f transformPosition;
    Quaternionf transformRotation;
    GetTransform().GetPositionAndRotation(transformPosition, transformRotation);
    const physx::PxTransform frame = m_Actor->getCMassLocalPose();
    const physx::PxTransform actorPose = m_Actor->getGlobalPose();
    physx::PxVec3 velocity = m_Actor->getLinearVelocity();

    // Locked axes keep the centre of mass where the Transform put it.
    const physx::PxVec3 fromTransform = ToPx(transformPosition) + ToPx(transformRotation).rotate(frame.p);
    physx::PxVec3 centre = actorPose.p + actorPose.q.rotate(frame.p);
    // The position bits start at 0x02, so axis 1 tests 0x04. With only that bit set, y comes from
    // the Transform while x and z stay where the simulation has them.
    for (int axis = 0; axis < 3; ++axis)
        if ((c & (0x02 << axis)) != 0)
        {
            centre[axis] = fromTransform[axis];
            velocity[axis] = 0.0f;
        }
    const bool kinematic = m_Actor->isKinematic();
    if (!kinematic)
        m_Actor->setLinearVelocity(velocity, false);

    if ((c & kRotationLocks) != 0)
    {
        // The tensor is given along the axes of the mass frame, so the angular velocity is turned
        // into that frame, cleared on the locked axes and turned back.
        const physx::PxQuat massRotation = actorPose.q * frame.q;
        physx::PxVec3 tensor = m_Actor->getMassSpaceInertiaTensor();
        physx::PxVec3 local = massRotation.rotateInv(m_Actor->getAngularVelocity());
        bool zeroed = false;
        for (int axis = 0; axis < 3; ++axis)
            if ((c & (0x10 << axis)) != 0 && tensor[axis] > 0.0f)
            {
                tensor[axis] = 0.0f;
                local[axis] = 0.0f;
                zeroed = true;
            }
        if (zeroed)
        {
            m_Actor->setMassSpaceInertiaTensor(tensor);
            if (!kinematic)
                m_Actor->setAngularVelocity(massRotation.rotate(local), true);
        }
    }
    // The pose belongs to the actor's origin and not to the centre of mass, so the rotated offset
    // is subtracted again. With an offset of (0, 1, 0), no rotation and the centre at y = 5, the
    // origin goes to y = 4.
    m_Actor->setGlobalPose(physx::PxTransform(centre - actorPose.q.rotate(frame.p), actorPose.q), false);
}

// Carries a change of the Transform to the actor. The manager's switches can suppress it; without
// a manager every change is taken.
void Rigidbody::OnTransformChanged(int mask)
{
    if (m_Actor == nullptr || GetGameObjectPtr() == nullptr)
        return;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && !manager->GetRigidbodyTransformMessagesEnabled())
        return;
    const bool kinematic = m_Actor->isKinematic();
    // While collider messages are off, as they are when the step writes poses back, an awake
    // dynamic body ignores the change, since its actor is the source of that pose. Kinematic and
    // sleeping bodies still follow, for instance under a moving parent.
    if (manager != nullptr && !manager->GetColliderTransformMessagesEnabled() && !kinematic && !m_Actor->isSleeping())
        return;
    const bool position = (mask & TransformChange::Position) != 0;
    const bool rotation = (mask & TransformChange::Rotation) != 0;
    const bool scale = (mask & TransformChange::Scale) != 0;
    if (!position && !rotation && !scale)
        return;
    const bool animated = (mask & TransformChange::PhysicsAnimation) != 0;
    Vector3f worldPosition;
    Quaternionf worldRotation;
    GetTransform().GetPositionAndRotation(worldPosition, worldRotation);
    physx::PxTransform pose = m_Actor->getGlobalPose();
    // A part that did not change is kept from the actor, so a pure move does not overwrite its
    // simulated rotation. A scale change takes the whole pose.
    if ((position && rotation) || scale)
        pose = physx::PxTransform(ToPx(worldPosition), ToPx(worldRotation));
    else if (position)
        pose.p = ToPx(worldPosition);
    else
        pose.q = ToPx(worldRotation);
    if (!kinematic)
    {
        m_Actor->setGlobalPose(pose, true);
        MarkPoseReset();
        return;
    }
    // For a change from physics animation the actor is not teleported. It gets only the target
    // below and travels there during the step, which lets it push other bodies.
    if (!animated)
        m_Actor->setGlobalPose(pose, true);
    if ((position && rotation) || scale)
    {
        if (m_InScene)
            m_Actor->setKinematicTarget(pose);
    }
    else if (position)
        MovePositionKinematic(worldPosition);
    else
        MoveRotationKinematic(worldRotation);
    // Marks that the Transform holds the newer pose of this kinematic body. Direct moves such as
    // SetPosition clear the mark again.
    m_SyncFlags |= kTransformLeads;
}

// Places the actor at the Transform's pose whatever changed, for activation. A kinematic body in
// the scene gets the same pose as its target, so that an older target cannot move it away.
void Rigidbody::SyncPoseFromTransform()
{
    if (m_Actor == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    GetTransform().GetPositionAndRotation(position, rotation);
    const physx::PxTransform pose(ToPx(position), ToPx(rotation));
    if (m_Actor->isKinematic())
    {
        if (m_InScene)
            m_Actor->setKinematicTarget(pose);
        m_SyncFlags |= kTransformLeads;
    }
    m_Actor->setGlobalPose(pose, true);
}

// Passes the stored values through the setters, so loaded values get the same clamping and
// collider rebuilds as values set by code. The kinematic flag comes first because the mass update
// takes a different path for kinematic bodies.
void Rigidbody::PushSettings()
{
    SetIsKinematic(m_IsKinematic);
    SetMass(m_Mass);
    if (m_Actor != nullptr)
    {
        m_Actor->setLinearDamping(m_Drag);
        m_Actor->setAngularDamping(m_AngularDrag);
    }
    SetUseGravity(m_UseGravity);
    SetCollisionDetectionMode(m_CollisionDetection);
    SetDetectCollisions(m_DetectCollisions);
    SetConstraints(m_Constraints);
}

void Rigidbody::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    const bool active = GetGameObjectPtr() != nullptr && IsActive();
    // Create keeps an actor that is already on the right side of the scene, so changed values may
    // not have reached it; PushSettings below covers that case.
    Create(active);
    if ((mode & 0x01) == 0)
        PushSettings();
    UpdateInterpolationRecord();
    // An inactive body keeps its old pose here; the Transform is read when the body becomes
    // active.
    if (active)
        SyncPoseFromTransform();
    if (m_Actor != nullptr && !m_Actor->isKinematic())
        ClearTransformLeads();
    // The message goes out only after the actor exists, so that colliders in the hierarchy can
    // attach to it when they are rebuilt.
    if ((mode & kActivateAwakeFromLoad) != 0 && GetGameObjectPtr() != nullptr)
    {
        MessageData data;
        GetTransform().BroadcastMessageToHierarchy(kForceRecreateCollider, data);
    }
    // Comes last because replacing the actor takes the body out of the depth list.
    UpdateDepthListMembership();
}

void Rigidbody::Deactivate(int deactivateMode)
{
    // Pairs are dropped while the old actor and its shapes still exist; Create(false) below
    // replaces that actor with one outside the scene.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->GetReports().DropPairsForRigidbody(*this);
    if (deactivateMode != 2)
        Create(false);
    m_DepthListNode.RemoveFromList();
    Super::Deactivate(deactivateMode);
}

// Removing first makes repeated calls harmless and moves the body to the right list when its
// Transform depth has changed. The depth lists let poses be written back parents first.
void Rigidbody::UpdateDepthListMembership()
{
    m_DepthListNode.RemoveFromList();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (m_InScene && manager != nullptr && GetGameObjectPtr() != nullptr)
        manager->AddToDepthList(GetTransform().GetDepth(), m_DepthListNode);
}

// Keeps one rule: a record exists only while interpolation is on, the body is in the scene and
// there is a manager. It must be called again whenever one of these changes; an existing record is
// left as it is.
void Rigidbody::UpdateInterpolationRecord()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (m_Interpolate == 0 || !m_InScene || manager == nullptr)
    {
        delete m_InterpolationRecord;
        m_InterpolationRecord = nullptr;
        return;
    }
    if (m_InterpolationRecord == nullptr)
    {
        // The global operator new: the record's label is NewDelete.
        m_InterpolationRecord = new RigidbodyInterpolationInfo(this);
        List<RigidbodyInterpolationInfo>& list = manager->GetInterpolatedBodies();
        list.push_front(m_InterpolationRecord->node);
    }
}

void Rigidbody::SupportedMessagesDidChange(uint32_t mask)
{
    // Stay wins over enter and exit when the object supports both, so exactly one report flag or
    // none is chosen.
    const uint32_t extra = (mask & kSupportsCollisionStay) != 0 ? kFilterReportStay
        : (mask & kSupportsCollisionEnterExit) != 0             ? kFilterReportEnterExit
                                                                : 0u;
    if ((mask & kSupportsTriggerStay) != 0)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->GetReports().CopyPairsToStayMapForRigidbody(*this);
    if (m_Actor == nullptr)
        return;
    physx::PxShape* shapes[kShapeBatch];
    // The start index advances by the number of shapes returned, and an empty batch ends the loop:
    // 8 shapes take one full round and one empty one.
    for (physx::PxU32 start = 0, count; (count = m_Actor->getShapes(shapes, kShapeBatch, start)) > 0; start += count)
        for (physx::PxU32 i = 0; i < count; ++i)
        {
            physx::PxFilterData data = shapes[i]->getSimulationFilterData();
            // The low byte is the layer and must survive. The bits above it are replaced, which
            // also clears a report flag the object no longer supports.
            data.word0 = (data.word0 & 0xFF) | extra;
            shapes[i]->setSimulationFilterData(data);
        }
}

// Applies an animation step to the body once; the handled flag keeps a second receiver from
// applying the same record again. A kinematic body takes the pose directly, while a dynamic one
// gets a velocity so that collisions still act on it.
void Rigidbody::OnAnimatorMove(AnimatorMoveRecord& record)
{
    if (m_Actor == nullptr || record.handled != 0)
        return;
    if (m_Actor->isKinematic())
    {
        SetPosition(GetPosition() + record.deltaPosition);
        SetRotation(record.rotation);
    }
    else
    {
        const physx::PxQuat q = m_Actor->getGlobalPose().q;
        const TimeManager* time = GetTimeManagerPtr();
        // Turns the step's displacement into a velocity: 0.1 units with an inverse step of 50
        // gives 5 units per second. Without a time manager the animated velocity is zero.
        const float inverseStep = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
        const float w = record.gravityWeight;
        const physx::PxVec3 animated = q.rotateInv(ToPx(record.deltaPosition * inverseStep));
        const physx::PxVec3 own = q.rotateInv(m_Actor->getLinearVelocity());
        // Along the body's own up axis the weight blends simulated and animated speed: with w =
        // 0.25, own.y = -4 and animated.y = 0 the result is -1. The other two axes follow the
        // animation alone.
        const physx::PxVec3 local(animated.x, w * own.y + (1.0f - w) * animated.y, animated.z);
        // A body without gravity has nothing to cancel. Otherwise the share 1 - w is countered, so
        // w = 0.25 leaves a quarter of gravity acting and w = 1 leaves all of it.
        if ((m_Actor->getActorFlags() & physx::PxActorFlag::eDISABLE_GRAVITY) == 0)
        {
            const PhysicsManager* manager = GetPhysicsManagerPtr();
            const Vector3f gravity = manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
            // An acceleration: the cancelled share of gravity is the same for every mass.
            AddForce(gravity * -(1.0f - w), 5);
        }
        // Goes through SetVelocity and not straight to the actor, so that frozen position axes
        // stay at zero.
        SetVelocity(FromPx(q.rotate(local)));
        MoveRotation(record.rotation);
    }
    record.handled = 1;
}
