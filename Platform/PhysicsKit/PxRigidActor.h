#pragma once

#include <vector>

#include "Platform/PhysicsKit/PxFoundation.h"
#include "Platform/PhysicsKit/PxGeometry.h"
#include "Platform/PhysicsKit/PxTypes.h"

class btCollisionObject;
class btCompoundShape;
class btRigidBody;

// Static and dynamic actors. Each actor is one Bullet collision object with a
// compound whose child i is shape i of the actor; the object's shape is that
// compound, or its only child when the child sits at the object's frame. A
// static actor is a plain collision object at the actor's pose. A dynamic one
// is a rigid body whose Bullet transform is its mass frame (actor pose x
// getCMassLocalPose), the children placed relative to that frame, so that
// Bullet's diagonal inertia lies along the principal axes.
// Thread safety: as PxShape.
namespace physx
{
class PxJoint;
class PxMaterial;
class PxPhysics;
class PxScene;
class PxShape;

class PxActor
{
public:
    virtual ~PxActor() {}
    virtual PxActorType::Enum getType() const = 0;
    virtual PxConcreteType::Enum getConcreteType() const = 0;
    PxScene* getScene() const { return m_Scene; }
    virtual void setActorFlag(PxActorFlag::Enum flag, bool value);
    PxActorFlags getActorFlags() const { return m_ActorFlags; }
    // Leaves the scene and frees the actor with its shapes.
    virtual void release() = 0;

    void* userData = nullptr;

protected:
    friend class PxScene;
    PxScene* m_Scene = nullptr;
    PxActorFlags m_ActorFlags = PxActorFlag::eVISUALIZATION;
};

class PxRigidActor : public PxActor
{
public:
    PxTransform getGlobalPose() const;
    // Non-finite poses report code 4 and change nothing.
    virtual void setGlobalPose(const PxTransform& pose, bool autowake = true);

    // Null (with a code-4 report) for an invalid geometry.
    PxShape* createShape(const PxGeometry& geometry, PxMaterial& material, PxShapeFlags flags = kPxDefaultShapeFlags);
    PxShape* createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU16 materialCount,
        PxShapeFlags flags = kPxDefaultShapeFlags);
    // Frees the shape; in a scene its address stays reserved until the next
    // fetchResults has reported its lost pairs.
    void detachShape(PxShape& shape, bool wakeOnLostTouch = true);
    PxU32 getNbShapes() const { return (PxU32)m_Shapes.size(); }
    PxU32 getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const;

    void release() override;

    // For the kit's own use.
    btCollisionObject* getBulletObject() const { return m_Object; }
    btCompoundShape* getCompound() const { return m_Compound; }
    int getShapeIndex(const PxShape& shape) const;
    // Refuses with code 8 while the actor's scene steps.
    bool isWritable(const char* operation) const;
    // After a shape's geometry or local pose changed.
    virtual void shapesChanged();
    // Places the compound child of `shape` at its local pose.
    void placeChild(const PxShape& shape);
    // The frame Bullet's object stands for: identity but for dynamic actors.
    const PxTransform& getMassFrame() const { return m_MassFrame; }
    // Drops the pairs Bullet keeps for this actor so that they are filtered again.
    void refilterPairs();
    // The joints that name this actor: they follow it into and out of scenes
    // and break when it is released.
    void attachJoint(PxJoint& joint);
    void detachJoint(PxJoint& joint);
    void refreshJoints();

protected:
    // A static collision object or, with `dynamic`, a rigid body of mass 1, at `pose`.
    PxRigidActor(PxPhysics& physics, bool dynamic, const PxTransform& pose);
    ~PxRigidActor() override;
    void releaseShapes();
    void placeChildren();
    // Gives the object its lone child or its compound as its shape; true
    // when that changed.
    bool chooseCollisionShape();
    // The compound again, before a child goes.
    void useCompound();

    PxPhysics& m_Physics;
    PxTransform m_MassFrame;
    btCollisionObject* m_Object;
    btCompoundShape* m_Compound;
    // Shape i is child i of the compound.
    std::vector<PxShape*, PxStlAllocator<PxShape*>> m_Shapes;
    std::vector<PxJoint*, PxStlAllocator<PxJoint*>> m_Joints;
};

class PxRigidStatic : public PxRigidActor
{
public:
    PxActorType::Enum getType() const override { return PxActorType::eRIGID_STATIC; }
    PxConcreteType::Enum getConcreteType() const override { return PxConcreteType::eRIGID_STATIC; }

private:
    friend class PxPhysics;
    template<class T, class... Args>
    friend T* PxNew(Args&&... args);
    template<class T>
    friend void PxDelete(T* object);
    PxRigidStatic(PxPhysics& physics, const PxTransform& pose);
    ~PxRigidStatic() override {}
};

class PxRigidDynamic : public PxRigidActor
{
public:
    PxActorType::Enum getType() const override { return PxActorType::eRIGID_DYNAMIC; }
    PxConcreteType::Enum getConcreteType() const override { return PxConcreteType::eRIGID_DYNAMIC; }
    void setGlobalPose(const PxTransform& pose, bool autowake = true) override;
    void setActorFlag(PxActorFlag::Enum flag, bool value) override;

    // Above zero and finite, else code 4.
    void setMass(PxReal mass);
    PxReal getMass() const { return m_Mass; }
    // Components finite and not negative, else code 4; a 0 is infinite inertia.
    void setMassSpaceInertiaTensor(const PxVec3& tensor);
    PxVec3 getMassSpaceInertiaTensor() const { return m_InertiaTensor; }
    // The centre of mass and principal axes in the actor's frame; the actor's pose is kept.
    void setCMassLocalPose(const PxTransform& pose);
    PxTransform getCMassLocalPose() const { return m_MassFrame; }

    // v <- v x max(0, 1 - dt x damping) before each step; finite, not negative.
    void setLinearDamping(PxReal damping);
    PxReal getLinearDamping() const { return m_LinearDamping; }
    void setAngularDamping(PxReal damping);
    PxReal getAngularDamping() const { return m_AngularDamping; }
    // Mass-normalised kinetic energy below which the body may sleep (after 0.4 s).
    void setSleepThreshold(PxReal threshold);
    PxReal getSleepThreshold() const { return m_SleepThreshold; }
    // Kept for the caller; Bullet's solver iterates the scene's count.
    void setSolverIterationCounts(PxU32 positionIterations, PxU32 velocityIterations = 1);
    void getSolverIterationCounts(PxU32& positionIterations, PxU32& velocityIterations) const;

    // A kinematic body in a scene moves there in the next step, the solver
    // seeing (target - pose) / dt; false again after that step.
    void setKinematicTarget(const PxTransform& target);
    bool getKinematicTarget(PxTransform& target) const;
    // eFORCE and eACCELERATION until the step ends, eIMPULSE and eVELOCITY_CHANGE at once.
    void addForce(const PxVec3& force, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);
    void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value);
    PxRigidBodyFlags getRigidBodyFlags() const { return m_Flags; }
    void setLinearVelocity(const PxVec3& velocity, bool autowake = true);
    PxVec3 getLinearVelocity() const;
    void setAngularVelocity(const PxVec3& velocity, bool autowake = true);
    PxVec3 getAngularVelocity() const;
    bool isSleeping() const;
    void wakeUp();
    void putToSleep();
    bool isKinematic() const { return (m_Flags & PxRigidBodyFlag::eKINEMATIC) != 0; }

    void shapesChanged() override;
    btRigidBody* getBulletBody() const;
    // The scene's pre-step work: damping, and the kinematic target as Bullet's next pose.
    void prepareStep(PxReal dt);

private:
    friend class PxPhysics;
    template<class T, class... Args>
    friend T* PxNew(Args&&... args);
    template<class T>
    friend void PxDelete(T* object);
    PxRigidDynamic(PxPhysics& physics, const PxTransform& pose);
    ~PxRigidDynamic() override {}
    void updateMassProperties();
    void updateCcd();
    void applyGravityFlag();

    PxReal m_Mass;
    PxVec3 m_InertiaTensor;
    PxRigidBodyFlags m_Flags;
    PxReal m_LinearDamping;
    PxReal m_AngularDamping;
    PxReal m_SleepThreshold;
    PxU32 m_PositionIterations;
    PxU32 m_VelocityIterations;
    PxTransform m_KinematicTarget;
    bool m_HasKinematicTarget;
};
}
