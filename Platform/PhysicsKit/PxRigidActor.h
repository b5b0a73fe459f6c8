#pragma once

#include <vector>

#include "Platform/PhysicsKit/PxFoundation.h"
#include "Platform/PhysicsKit/PxGeometry.h"
#include "Platform/PhysicsKit/PxTypes.h"

class btCollisionObject;
class btCompoundShape;
class btRigidBody;

// Static and dynamic actors. Each actor is one Bullet collision object whose
// shape is a compound: child i of the compound is shape i of the actor, at
// the shape's local pose. A static actor is a plain collision object; a
// dynamic one a rigid body.
// Thread safety: as PxShape.
namespace physx
{
class PxMaterial;
class PxPhysics;
class PxScene;
class PxShape;

class PxActor
{
public:
    virtual ~PxActor() {}
    virtual PxActorType::Enum getType() const = 0;
    PxScene* getScene() const { return m_Scene; }
    // Leaves the scene and frees the actor with its shapes.
    virtual void release() = 0;

    void* userData = nullptr;

protected:
    friend class PxScene;
    PxScene* m_Scene = nullptr;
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
    // Frees the shape.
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
    // Drops the pairs Bullet keeps for this actor so that they are filtered again.
    void refilterPairs();

protected:
    // A static collision object or, with `dynamic`, a rigid body of mass 1, at `pose`.
    PxRigidActor(PxPhysics& physics, bool dynamic, const PxTransform& pose);
    ~PxRigidActor() override;
    void releaseShapes();

    PxPhysics& m_Physics;
    btCollisionObject* m_Object;
    btCompoundShape* m_Compound;
    // Shape i is child i of the compound.
    std::vector<PxShape*, PxStlAllocator<PxShape*>> m_Shapes;
};

class PxRigidStatic : public PxRigidActor
{
public:
    PxActorType::Enum getType() const override { return PxActorType::eRIGID_STATIC; }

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
    void setGlobalPose(const PxTransform& pose, bool autowake = true) override;

    // Above zero and finite, else code 4.
    void setMass(PxReal mass);
    PxReal getMass() const { return m_Mass; }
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

private:
    friend class PxPhysics;
    template<class T, class... Args>
    friend T* PxNew(Args&&... args);
    template<class T>
    friend void PxDelete(T* object);
    PxRigidDynamic(PxPhysics& physics, const PxTransform& pose);
    ~PxRigidDynamic() override {}
    void updateMassProperties();

    PxReal m_Mass;
    PxRigidBodyFlags m_Flags;
};
}
