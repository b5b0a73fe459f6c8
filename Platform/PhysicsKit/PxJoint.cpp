/*
 * Links two actors, or one actor and the world, through a single Bullet solver row whose direction
 * and error are worked out anew from the anchors each step. refreshSimulation decides from the
 * actors' present state whether the joint belongs in a scene, and creates or drops the Solver to
 * match. Around each step, prepareStep sets the breaking impulse, Bullet calls getInfo1 and then
 * getInfo2, and collectStep reads back the force and the broken state. The Solver is bound to its
 * two bodies for life, so a change of actors or of the collision switch goes through leaveScene
 * first.
 */
#include "Platform/PhysicsKit/PxJoint.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <BulletDynamics/ConstraintSolver/btTypedConstraint.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "Platform/PhysicsKit/BulletConversions.h"
#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxScene.h"

namespace physx
{
namespace
{
// The kit's joint kind numbers, as the break report hands them out.
constexpr PxU32 kDistanceJointType = 1;

bool IsDynamic(const PxRigidActor* actor)
{
    // Kinematic actors count as dynamic here; the places that wake bodies rule them out
    // separately.
    return actor != nullptr && actor->getType() == PxActorType::eRIGID_DYNAMIC;
}

// The Bullet body an actor stands on in the solver: its rigid body when it
// is dynamic, else the scene's fixed body (statics and the world do not move).
btRigidBody& SolverBodyOf(PxRigidActor* actor, PxScene& scene)
{
    if (IsDynamic(actor))
        return *static_cast<PxRigidDynamic*>(actor)->getBulletBody();
    return *scene.getFixedBody();
}

PxTransform FrameInWorld(const PxRigidActor* actor, const PxTransform& local)
{
    // Without an actor, the local frame is already a world frame.
    return actor != nullptr ? actor->getGlobalPose().transform(local) : local;
}
}

// The joint in Bullet's solver: one row (or none) per step, from the
// joint kind's computeRow at the anchors' current world positions.
class PxJoint::Solver : public btTypedConstraint
{
public:
    // The base class keeps references to both bodies, so this object must be deleted before either
    // body goes away or the joint gets other actors.
    Solver(PxJoint& joint, PxScene& scene)
        : btTypedConstraint(D6_CONSTRAINT_TYPE, SolverBodyOf(joint.m_Actors[0], scene), SolverBodyOf(joint.m_Actors[1], scene)),
          m_Joint(joint)
    {
    }

    void getInfo1(btConstraintInfo1* info) override
    {
        PxVec3 anchor0, anchor1;
        m_Joint.getWorldAnchors(anchor0, anchor1);
        // The row and anchors are stored because getInfo2 runs later in the same step and must
        // describe the row counted here. When computeRow gives false, m_Row still holds older
        // values, so m_Active has to be checked before using it.
        m_Active = m_Joint.computeRow(anchor0, anchor1, m_Row);
        if (m_Active)
        {
            m_Anchors[0] = anchor0;
            m_Anchors[1] = anchor1;
        }
        else
            // An idle step applies nothing: no impulse is left from an earlier one.
            internalSetAppliedImpulse(0.0f);
        info->m_numConstraintRows = m_Active ? 1 : 0;
        info->nub = m_Active ? 5 : 6;
    }

    void getInfo2(btConstraintInfo2* info) override
    {
        if (!m_Active)
            return;
        const btVector3 axis = ToBullet(m_Row.axis);
        // Lever arms run from each centre of mass to its anchor, so a pull that misses the centre
        // also turns the body.
        const btVector3 r0 = ToBullet(m_Anchors[0]) - m_rbA.getCenterOfMassPosition();
        const btVector3 r1 = ToBullet(m_Anchors[1]) - m_rbB.getCenterOfMassPosition();
        const btVector3 angular0 = r0.cross(axis);
        const btVector3 angular1 = r1.cross(axis);
        for (int i = 0; i < 3; ++i)
        {
            info->m_J1linearAxis[i] = axis[i];
            info->m_J1angularAxis[i] = angular0[i];
            info->m_J2linearAxis[i] = -axis[i];
            // Body B takes the opposite impulse, hence both of its parts are negated. The row's
            // velocity is therefore A's minus B's along the axis, and a positive value shrinks the
            // error.
            info->m_J2angularAxis[i] = -angular1[i];
        }
        const btScalar dt = 1.0f / info->fps;
        // The impulse may act along the axis but not against it: a maximum limit pulls without
        // pushing, and a minimum limit pushes without pulling.
        info->m_lowerLimit[0] = 0.0f;
        info->m_upperLimit[0] = SIMD_INFINITY;
        if (!m_Row.soft)
        {
            // The error becomes a correcting velocity, with erp as the share removed per step. At
            // 60 steps per second, erp 0.2 and an error of 0.05, the row asks for 0.6 per second.
            info->m_constraintError[0] = info->fps * info->erp * m_Row.error;
            return;
        }
        // Bullet's constraint force mixing diverges for the softness a
        // spring needs, so the row gets the spring's impulse itself, from
        // an implicit step: lambda = -dt (k x + (k dt + c) v_new), with v_new
        // the row's velocity after the impulse (this row alone).
        const btScalar gamma = dt * (m_Row.stiffness * dt + m_Row.damping);
        // How fast the row speeds up per unit of impulse, from both bodies' masses and their
        // turning about the anchors.
        const btScalar inverseMass = m_rbA.getInvMass() + m_rbB.getInvMass() +
            angular0.dot(m_rbA.getInvInertiaTensorWorld() * angular0) + angular1.dot(m_rbB.getInvInertiaTensorWorld() * angular1);
        btScalar impulse = 0.0f;
        // With stiffness and damping both zero, or two bodies that cannot move, the divisions
        // below would be by zero; the impulse then stays 0.
        if (gamma > 0.0f && inverseMass > 0.0f)
        {
            const btScalar mass = 1.0f / inverseMass;
            const btScalar rowVelocity = RowVelocity(m_rbA, axis, angular0, dt) - RowVelocity(m_rbB, axis, angular1, dt);
            const btScalar target = m_Row.stiffness * m_Row.error / (m_Row.stiffness * dt + m_Row.damping);
            // Solves the implicit step for the impulse. With dt 0.02, stiffness 100, damping 10,
            // error 0.5, an effective mass of 1 and bodies at rest: gamma is 0.24, target 50 / 12
            // = 4.17, and the impulse 0.24 / 1.24 * 4.17 = 0.81. A row already closing faster than
            // target gets 0, since the spring must not push the other way.
            impulse = btMax(btScalar(0.0f), gamma * mass / (gamma + mass) * (target - rowVelocity));
        }
        info->m_constraintError[0] = 0.0f;
        // Equal limits clamp the solver's sum to exactly this impulse, whatever the other rows do
        // and however many iterations run.
        info->m_lowerLimit[0] = impulse;
        info->m_upperLimit[0] = impulse;
    }

    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0.0f; }

    // Whether the last step's row was a spring whose length still changes:
    // Bullet would let its bodies fall asleep at a slow turning point.
    bool springStillMoving()
    {
        // Compares with the error stored by the previous call, so it must be called once per step.
        // m_HadRow keeps the first active step from being measured against a stale error. A change
        // from 0.2 to 0.1999 counts as moving, being ten times the threshold.
        const bool moving = m_Active && m_Row.soft && m_HadRow && std::fabs(m_Row.error - m_LastError) > kSettledErrorChange;
        m_HadRow = m_Active;
        m_LastError = m_Row.error;
        return moving;
    }

    // The force of the last step on actor 0.
    PxVec3 lastForce(PxReal dt)
    {
        // The negated test also turns away a NaN dt. Otherwise an impulse of 2 over 0.02 gives a
        // force of 100 along the axis.
        if (!m_Active || !(dt > 0.0f))
            return PxVec3(0.0f);
        return m_Row.axis * (internalGetAppliedImpulse() / dt);
    }

private:
    // The body's velocity along the row, with this step's forces applied.
    static btScalar RowVelocity(const btRigidBody& body, const btVector3& axis, const btVector3& angularAxis, btScalar dt)
    {
        // Force times inverse mass times dt is the speed this step's forces add; a body with zero
        // inverse mass gains none.
        const btVector3 linear = body.getLinearVelocity() + body.getTotalForce() * (body.getInvMass() * dt);
        const btVector3 angular = body.getAngularVelocity() + body.getInvInertiaTensorWorld() * body.getTotalTorque() * dt;
        return axis.dot(linear) + angularAxis.dot(angular);
    }

    // A hundredth of a millimetre per step.
    static constexpr PxReal kSettledErrorChange = 1e-5f;

    PxJoint& m_Joint;
    Row m_Row;
    PxVec3 m_Anchors[2];
    bool m_Active = false;
    bool m_HadRow = false;
    PxReal m_LastError = 0.0f;
};

void PxConstraint::getForce(PxVec3& linear, PxVec3& angular) const
{
    linear = m_LastForce;
    angular = PxVec3(0.0f);
}

void PxConstraint::setFlags(PxConstraintFlags flags)
{
    // Must be worked out before m_Flags is overwritten, as it compares the old and new bits.
    const bool collisionChanged = ((flags ^ m_Flags) & PxConstraintFlag::eCOLLISION_ENABLED) != 0;
    // Broken is the kit's to set.
    m_Flags = (flags & ~(PxConstraintFlags)PxConstraintFlag::eBROKEN) | (m_Flags & PxConstraintFlag::eBROKEN);
    if (collisionChanged)
    {
        // Bullet takes the collision switch when the constraint enters the world.
        m_Joint.leaveScene();
        // Leaving first matters: refreshSimulation keeps a Solver that already exists, so alone it
        // would not pass the new switch to Bullet.
        m_Joint.refreshSimulation();
    }
}

void PxConstraint::setFlag(PxConstraintFlag::Enum flag, bool value)
{
    // Goes through setFlags so that the broken bit stays protected and a collision change
    // re-enters the constraint.
    setFlags(value ? (m_Flags | flag) : (m_Flags & ~(PxConstraintFlags)flag));
}

void* PxConstraint::getExternalReference(PxU32& typeID) const
{
    typeID = kDistanceJointType;
    return &m_Joint;
}

PxScene* PxConstraint::getScene() const
{
    return m_Joint.getScene();
}

// Registers with the actors but does not enter a scene; the creating function calls
// refreshSimulation once the derived joint is complete. The largest finite break values act as
// "does not break" for ordinary loads.
PxJoint::PxJoint(PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1, const PxTransform& frame1)
    : m_Actors{actor0, actor1},
      m_LocalPoses{frame0, frame1},
      m_BreakForce(std::numeric_limits<PxReal>::max()),
      m_BreakTorque(std::numeric_limits<PxReal>::max()),
      m_Constraint(*this),
      m_Scene(nullptr),
      m_Solver(nullptr),
      m_BreakReported(false)
{
    attachActors();
}

PxJoint::~PxJoint()
{
    // The constraint leaves the world while its bodies are still there, and only then do the
    // actors forget the joint.
    leaveScene();
    detachActors();
}

void PxJoint::attachActors()
{
    for (PxRigidActor* actor : m_Actors)
        if (actor != nullptr)
            actor->attachJoint(*this);
}

void PxJoint::detachActors()
{
    for (PxRigidActor* actor : m_Actors)
        if (actor != nullptr)
            actor->detachJoint(*this);
}

void PxJoint::setActors(PxRigidActor* actor0, PxRigidActor* actor1)
{
    if ((actor0 == nullptr && actor1 == nullptr) || actor0 == actor1)
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxJoint::setActors: actors must be different");
    if ((m_Scene != nullptr && m_Scene->isStepPending()))
        return PX_REPORT(PxErrorCode::eINVALID_OPERATION, "PxJoint::setActors: not allowed while the simulation is running.");
    // The old Solver refers to the old bodies, and detachActors needs the old pointers, so both
    // calls come before the slots change. A joint that is already broken stays out of the
    // simulation with its new actors too.
    leaveScene();
    detachActors();
    m_Actors[0] = actor0;
    m_Actors[1] = actor1;
    attachActors();
    refreshSimulation();
}

void PxJoint::getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const
{
    actor0 = m_Actors[0];
    actor1 = m_Actors[1];
}

void PxJoint::setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& pose)
{
    if (!pose.isFinite())
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxJoint::setLocalPose: invalid parameter");
    // No re-entry is needed, because getInfo1 reads the frames afresh each step.
    m_LocalPoses[actor] = pose;
}

void PxJoint::setBreakForce(PxReal force, PxReal torque)
{
    // Written as negated comparisons so that NaN fails as well; infinity passes.
    if (!(force >= 0.0f) || !(torque >= 0.0f))
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxJoint::setBreakForce: invalid float");
    m_BreakForce = force;
    m_BreakTorque = torque;
}

void PxJoint::getBreakForce(PxReal& force, PxReal& torque) const
{
    force = m_BreakForce;
    torque = m_BreakTorque;
}

void PxJoint::setConstraintFlags(PxConstraintFlags flags)
{
    m_Constraint.setFlags(flags);
}

void PxJoint::setConstraintFlag(PxConstraintFlag::Enum flag, bool value)
{
    m_Constraint.setFlag(flag, value);
}

void PxJoint::release()
{
    if (m_Scene != nullptr && m_Scene->isStepPending())
        return PX_REPORT(PxErrorCode::eINVALID_OPERATION, "PxJoint::release: not allowed while the simulation is running.");
    // The destructor is virtual, so the derived joint is destroyed too before its memory is given
    // back. The pointer is dead after this call.
    this->~PxJoint();
    PxDeallocate(this);
}

void PxJoint::getWorldAnchors(PxVec3& anchor0, PxVec3& anchor1) const
{
    anchor0 = FrameInWorld(m_Actors[0], m_LocalPoses[0]).p;
    anchor1 = FrameInWorld(m_Actors[1], m_LocalPoses[1]).p;
}

// Can be called at any time outside a step and repeated without harm: it enters, leaves or keeps
// the joint as needed.
void PxJoint::refreshSimulation()
{
    PxScene* scene = nullptr;
    bool simulated = (m_Constraint.getFlags() & PxConstraintFlag::eBROKEN) == 0 && (IsDynamic(m_Actors[0]) || IsDynamic(m_Actors[1]));
    for (PxRigidActor* actor : m_Actors)
    {
        if (actor == nullptr)
            continue;
        // Once false, the result stays false. If actor 0 is in no scene and actor 1 is in one, the
        // first pass already rules the joint out, although the second finds a scene.
        if (actor->getScene() == nullptr || (scene != nullptr && scene != actor->getScene()))
            simulated = false;
        scene = actor->getScene();
    }
    if (!simulated)
        return leaveScene();
    if (m_Solver != nullptr)
        return;
    // The scene cannot be null here: a simulated joint has at least one dynamic actor, and the
    // loop has checked that it is in a scene.
    m_Solver = new Solver(*this, *scene);
    m_Scene = scene;
    const bool collide = (m_Constraint.getFlags() & PxConstraintFlag::eCOLLISION_ENABLED) != 0;
    // Bullet's second argument disables collisions between the linked bodies, so the flag is
    // inverted.
    m_Scene->getWorld()->addConstraint(m_Solver, !collide);
    m_Scene->addJoint(*this);
    // A joint made or changed beside sleeping bodies acts at once.
    for (PxRigidActor* actor : m_Actors)
        if (IsDynamic(actor) && !static_cast<PxRigidDynamic*>(actor)->isKinematic())
            static_cast<PxRigidDynamic*>(actor)->getBulletBody()->activate(true);
}

void PxJoint::leaveScene()
{
    if (m_Solver == nullptr)
        return;
    // The world holds a plain pointer to the constraint, so it is removed before the delete.
    // m_Solver and m_Scene are set and cleared together, which lets either one tell whether the
    // joint is in a scene.
    m_Scene->getWorld()->removeConstraint(m_Solver);
    m_Scene->removeJoint(*this);
    delete m_Solver;
    m_Solver = nullptr;
    m_Scene = nullptr;
}

void PxJoint::actorReleased(const PxRigidActor& actor)
{
    // Has to happen while the actor's body still exists. The slot is then cleared, so later calls
    // skip this actor instead of detaching from it.
    leaveScene();
    for (PxRigidActor*& slot : m_Actors)
        if (slot == &actor)
            slot = nullptr;
    // setFlags preserves this bit, so refreshSimulation will not bring the joint back.
    m_Constraint.m_Flags |= PxConstraintFlag::eBROKEN;
    // The actor's own release tells nobody: only a solver break is reported.
    m_BreakReported = true;
}

void PxJoint::prepareStep(PxReal dt)
{
    if (m_Solver == nullptr)
        return;
    const PxReal impulse = m_BreakForce * dt;
    // Bullet compares impulses, not forces: a break force of 1000 at dt 0.02 gives a threshold of
    // 20. An infinite product is replaced by Bullet's own infinity.
    m_Solver->setBreakingImpulseThreshold(std::isfinite(impulse) ? impulse : SIMD_INFINITY);
}

bool PxJoint::collectStep(PxReal dt)
{
    // A broken joint keeps the force it broke with.
    if (m_Solver == nullptr || m_BreakReported)
        return false;
    // Stored before the broken check, so that the step in which the joint breaks still records its
    // force.
    m_Constraint.m_LastForce = m_Solver->lastForce(dt);
    if (m_Solver->springStillMoving())
        for (PxRigidActor* actor : m_Actors)
            if (IsDynamic(actor) && !static_cast<PxRigidDynamic*>(actor)->isKinematic())
                static_cast<PxRigidDynamic*>(actor)->getBulletBody()->activate(true);
    // Bullet disables a constraint whose impulse reaches the threshold, and that is how a break is
    // noticed.
    if (m_Solver->isEnabled())
        return false;
    m_Constraint.m_Flags |= PxConstraintFlag::eBROKEN;
    m_BreakReported = true;
    return true;
}

PxReal PxDistanceJoint::getDistance() const
{
    PxVec3 anchor0, anchor1;
    getWorldAnchors(anchor0, anchor1);
    return (anchor1 - anchor0).magnitude();
}

namespace
{
bool IsDistanceValue(PxReal value, const char* operation)
{
    // Zero is accepted; NaN and infinity fail isfinite. On failure the caller keeps its old value.
    if (std::isfinite(value) && value >= 0.0f)
        return true;
    PX_REPORT(PxErrorCode::eINVALID_PARAMETER, operation);
    return false;
}
}

void PxDistanceJoint::setMinDistance(PxReal distance)
{
    if (IsDistanceValue(distance, "PxDistanceJoint::setMinDistance: invalid parameter"))
        m_MinDistance = distance;
}

void PxDistanceJoint::setMaxDistance(PxReal distance)
{
    if (IsDistanceValue(distance, "PxDistanceJoint::setMaxDistance: invalid parameter"))
        m_MaxDistance = distance;
}

void PxDistanceJoint::setTolerance(PxReal tolerance)
{
    if (IsDistanceValue(tolerance, "PxDistanceJoint::setTolerance: invalid parameter"))
        m_Tolerance = tolerance;
}

void PxDistanceJoint::setStiffness(PxReal stiffness)
{
    if (IsDistanceValue(stiffness, "PxDistanceJoint::setStiffness: invalid parameter"))
        m_Stiffness = stiffness;
}

void PxDistanceJoint::setDamping(PxReal damping)
{
    if (IsDistanceValue(damping, "PxDistanceJoint::setDamping: invalid parameter"))
        m_Damping = damping;
}

void PxDistanceJoint::setDistanceJointFlag(PxDistanceJointFlag::Enum flag, bool value)
{
    m_Flags = value ? (m_Flags | flag) : (m_Flags & ~(PxDistanceJointFlags)flag);
}

bool PxDistanceJoint::computeRow(const PxVec3& anchor0, const PxVec3& anchor1, Row& row) const
{
    const PxVec3 between = anchor1 - anchor0;
    const PxReal distance = between.magnitude();
    // From actor 0 towards actor 1; any direction for coincident anchors.
    const PxVec3 towards1 = distance > 1e-12f ? between * (1.0f / distance) : PxVec3(1.0f, 0.0f, 0.0f);
    // The tolerance decides when the row starts, but the error runs to the limit itself. With
    // maximum 2 and tolerance 0.025, a distance of 2.02 gives no row and 2.1 gives an error of
    // 0.1. The maximum is tested first, so it wins when the limits cross and both are exceeded.
    if ((m_Flags & PxDistanceJointFlag::eMAX_DISTANCE_ENABLED) != 0 && distance > m_MaxDistance + m_Tolerance)
    {
        row.axis = towards1;
        row.error = distance - m_MaxDistance;
    }
    else if ((m_Flags & PxDistanceJointFlag::eMIN_DISTANCE_ENABLED) != 0 && distance < m_MinDistance - m_Tolerance)
    {
        // Reversed, so that actor 0 is pushed away from actor 1.
        row.axis = -towards1;
        row.error = m_MinDistance - distance;
    }
    else
        return false;
    row.soft = (m_Flags & PxDistanceJointFlag::eSPRING_ENABLED) != 0;
    row.stiffness = m_Stiffness;
    row.damping = m_Damping;
    return true;
}

PxDistanceJoint* PxDistanceJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0,
    PxRigidActor* actor1, const PxTransform& localFrame1)
{
    (void)physics;
    if ((actor0 == nullptr && actor1 == nullptr) || actor0 == actor1 || !localFrame0.isFinite() || !localFrame1.isFinite())
    {
        PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxDistanceJointCreate: invalid parameters");
        return nullptr;
    }
    PxDistanceJoint* joint = PxNew<PxDistanceJoint>(actor0, localFrame0, actor1, localFrame1);
    // A joint whose actors are not yet in one scene is still returned; it enters when a later
    // refreshSimulation finds them there.
    if (joint != nullptr)
        joint->refreshSimulation();
    return joint;
}
}
