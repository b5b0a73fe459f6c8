#pragma once

#include "Platform/PhysicsKit/PxTypes.h"

// Joints between two actors (or an actor and the world) and the constraint
// each one carries. The only joint kind is the distance joint: one solver row
// along the line between the two anchors, inactive while the distance lies
// within [min - tolerance, max + tolerance]; beyond, its error is the
// distance past the exceeded limit, solved softly (stiffness and damping,
// implicitly integrated) with the spring flag, as a hard limit otherwise.
// A joint is simulated while each of its actors is in one scene and one of
// them is a dynamic actor; a released actor leaves its joints broken.
//
// Breaking: the linear break force becomes Bullet's breaking impulse, force
// x dt of each step; a joint whose impulse reached it is broken, taken out of
// the solver and reported once to the scene's event callback at the next
// fetchResults. The break torque is kept (the row applies no torque).
// Thread safety: as PxShape.
namespace physx
{
class PxJoint;
class PxPhysics;
class PxRigidActor;
class PxScene;

namespace PxConstraintFlag
{
enum Enum : PxU32
{
    eBROKEN = 1,
    eCOLLISION_ENABLED = 8,
    eVISUALIZATION = 32,
    eDISABLE_PREPROCESSING = 512,
};
}
typedef PxU32 PxConstraintFlags;

namespace PxJointActorIndex
{
enum Enum : PxU32
{
    eACTOR0 = 0,
    eACTOR1 = 1,
};
}

namespace PxDistanceJointFlag
{
enum Enum : PxU32
{
    eMAX_DISTANCE_ENABLED = 2,
    eMIN_DISTANCE_ENABLED = 4,
    eSPRING_ENABLED = 8,
};
}
typedef PxU32 PxDistanceJointFlags;

// The constraint record of one joint: its flags, break values and the force
// the last step applied.
class PxConstraint
{
public:
    // The last step's impulse / dt: the force on actor 0; no angular part.
    void getForce(PxVec3& linear, PxVec3& angular) const;
    void setFlags(PxConstraintFlags flags);
    PxConstraintFlags getFlags() const { return m_Flags; }
    void setFlag(PxConstraintFlag::Enum flag, bool value);
    void setMinResponseThreshold(PxReal threshold) { m_MinResponseThreshold = threshold; }
    PxReal getMinResponseThreshold() const { return m_MinResponseThreshold; }
    // The joint; `typeID` gets the joint's kind.
    void* getExternalReference(PxU32& typeID) const;
    PxScene* getScene() const;

private:
    friend class PxJoint;
    explicit PxConstraint(PxJoint& joint) : m_Joint(joint) {}
    PxJoint& m_Joint;
    PxConstraintFlags m_Flags = 0;
    PxReal m_MinResponseThreshold = 0.0f;
    PxVec3 m_LastForce;
};

class PxJoint
{
public:
    // Null actors stand for the world. Both null, or twice the same actor, is refused (code 4).
    void setActors(PxRigidActor* actor0, PxRigidActor* actor1);
    void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const;
    // The joint frame in the actor's frame (in the world's for no actor).
    void setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& pose);
    PxTransform getLocalPose(PxJointActorIndex::Enum actor) const { return m_LocalPoses[actor]; }
    // Not negative and not NaN, else code 4.
    void setBreakForce(PxReal force, PxReal torque);
    void getBreakForce(PxReal& force, PxReal& torque) const;
    void setConstraintFlags(PxConstraintFlags flags);
    void setConstraintFlag(PxConstraintFlag::Enum flag, bool value);
    PxConstraintFlags getConstraintFlags() const { return m_Constraint.getFlags(); }
    PxConstraint* getConstraint() { return &m_Constraint; }
    const PxConstraint* getConstraint() const { return &m_Constraint; }
    PxScene* getScene() const { return m_Scene; }
    // Takes the joint out of its scene and frees it.
    void release();

    void* userData = nullptr;

    // For the kit's own use.
    class Solver;
    // Puts the joint into its actors' scene, or takes it out, as the actors stand now.
    void refreshSimulation();
    // A released actor: the joint is broken and no longer names it.
    void actorReleased(const PxRigidActor& actor);
    // Before a step of `dt`: the breaking impulse.
    void prepareStep(PxReal dt);
    // After a step: true the first time the solver found the joint broken.
    bool collectStep(PxReal dt);
    // The two anchors in world space.
    void getWorldAnchors(PxVec3& anchor0, PxVec3& anchor1) const;

protected:
    PxJoint(PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1, const PxTransform& frame1);
    virtual ~PxJoint();
    // One solver row: an impulse along `axis` on actor 0 (its opposite on
    // actor 1), never negative, that removes `error` (metres, not below 0).
    struct Row
    {
        PxVec3 axis;
        PxReal error = 0.0f;
        bool soft = false;
        PxReal stiffness = 0.0f;
        PxReal damping = 0.0f;
    };
    // False when the joint applies nothing with its anchors at these points.
    virtual bool computeRow(const PxVec3& anchor0, const PxVec3& anchor1, Row& row) const = 0;

private:
    friend class PxConstraint;
    void leaveScene();
    void attachActors();
    void detachActors();

    PxRigidActor* m_Actors[2];
    PxTransform m_LocalPoses[2];
    PxReal m_BreakForce;
    PxReal m_BreakTorque;
    PxConstraint m_Constraint;
    PxScene* m_Scene;
    Solver* m_Solver;
    bool m_BreakReported;
};

class PxDistanceJoint : public PxJoint
{
public:
    // The current distance between the anchors.
    PxReal getDistance() const;
    // Not negative (tolerance above zero) and finite, else code 4. A minimum
    // above the maximum is kept: the limits are set one by one.
    void setMinDistance(PxReal distance);
    PxReal getMinDistance() const { return m_MinDistance; }
    void setMaxDistance(PxReal distance);
    PxReal getMaxDistance() const { return m_MaxDistance; }
    void setTolerance(PxReal tolerance);
    PxReal getTolerance() const { return m_Tolerance; }
    void setStiffness(PxReal stiffness);
    PxReal getStiffness() const { return m_Stiffness; }
    void setDamping(PxReal damping);
    PxReal getDamping() const { return m_Damping; }
    void setDistanceJointFlags(PxDistanceJointFlags flags) { m_Flags = flags; }
    void setDistanceJointFlag(PxDistanceJointFlag::Enum flag, bool value);
    PxDistanceJointFlags getDistanceJointFlags() const { return m_Flags; }

protected:
    bool computeRow(const PxVec3& anchor0, const PxVec3& anchor1, Row& row) const override;

private:
    friend PxDistanceJoint* PxDistanceJointCreate(PxPhysics&, PxRigidActor*, const PxTransform&, PxRigidActor*,
        const PxTransform&);
    template<class T, class... Args>
    friend T* PxNew(Args&&... args);
    template<class T>
    friend void PxDelete(T* object);
    PxDistanceJoint(PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1, const PxTransform& frame1)
        : PxJoint(actor0, frame0, actor1, frame1)
    {
    }
    ~PxDistanceJoint() override {}

    PxReal m_MinDistance = 0.0f;
    PxReal m_MaxDistance = 0.0f;
    PxReal m_Tolerance = 0.025f;
    PxReal m_Stiffness = 0.0f;
    PxReal m_Damping = 0.0f;
    PxDistanceJointFlags m_Flags = PxDistanceJointFlag::eMAX_DISTANCE_ENABLED;
};

// Null (code 4) when neither actor is given, both are the same, or a frame is not finite.
PxDistanceJoint* PxDistanceJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0,
    PxRigidActor* actor1, const PxTransform& localFrame1);
}
