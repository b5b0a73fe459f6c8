#include "Platform/PhysicsKit/PxRigidActor.h"

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "Platform/PhysicsKit/BulletConversions.h"
#include "Platform/PhysicsKit/PxMaterial.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Platform/PhysicsKit/PxShape.h"

namespace physx
{
namespace
{
btCollisionObject* CreateStaticObject(btCompoundShape* compound, const PxTransform& pose)
{
    btCollisionObject* object = new btCollisionObject();
    object->setCollisionShape(compound);
    object->setWorldTransform(ToBullet(pose));
    object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    return object;
}

btRigidBody* CreateBody(btCompoundShape* compound, const PxTransform& pose)
{
    btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, compound, btVector3(1.0f, 1.0f, 1.0f));
    info.m_startWorldTransform = ToBullet(pose);
    btRigidBody* body = new btRigidBody(info);
    body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    return body;
}
}

PxRigidActor::PxRigidActor(PxPhysics& physics, bool dynamic, const PxTransform& pose)
    : m_Physics(physics), m_Object(nullptr), m_Compound(new btCompoundShape(true))
{
    m_Object = dynamic ? CreateBody(m_Compound, pose) : CreateStaticObject(m_Compound, pose);
    m_Object->setUserPointer(this);
}

PxRigidActor::~PxRigidActor()
{
    delete m_Object;
    delete m_Compound;
}

bool PxRigidActor::isWritable(const char* operation) const
{
    if (m_Scene == nullptr || !m_Scene->isStepPending())
        return true;
    (void)operation;
    PX_REPORT(PxErrorCode::eINVALID_OPERATION, "Call not allowed while the simulation is running.");
    return false;
}

PxTransform PxRigidActor::getGlobalPose() const
{
    return FromBullet(m_Object->getWorldTransform());
}

void PxRigidActor::setGlobalPose(const PxTransform& pose, bool autowake)
{
    (void)autowake;
    if (!isWritable("PxRigidActor::setGlobalPose"))
        return;
    if (!pose.isFinite())
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::setGlobalPose: pose is not valid.");
    m_Object->setWorldTransform(ToBullet(pose));
    if (m_Scene != nullptr)
        m_Scene->getWorld()->updateSingleAabb(m_Object);
}

PxShape* PxRigidActor::createShape(const PxGeometry& geometry, PxMaterial& material, PxShapeFlags flags)
{
    PxMaterial* materials[] = {&material};
    return createShape(geometry, materials, 1, flags);
}

PxShape* PxRigidActor::createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU16 materialCount,
    PxShapeFlags flags)
{
    if (!isWritable("PxRigidActor::createShape"))
        return nullptr;
    if (!PxIsValidGeometry(geometry))
    {
        PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::createShape: Supplied PxGeometry is not valid. Shape creation method returns NULL.");
        return nullptr;
    }
    if (materials == nullptr || materialCount == 0 || materials[0] == nullptr)
    {
        PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::createShape: material pointer is NULL.");
        return nullptr;
    }
    if ((flags & PxShapeFlag::eSIMULATION_SHAPE) != 0 && (flags & PxShapeFlag::eTRIGGER_SHAPE) != 0)
    {
        PX_REPORT(PxErrorCode::eINVALID_PARAMETER,
            "PxRigidActor::createShape: shapes cannot simultaneously be trigger shapes and simulation shapes.");
        return nullptr;
    }
    PxShape* shape = PxNew<PxShape>(*this, geometry, *materials[0], flags);
    if (shape == nullptr)
        return nullptr;
    m_Shapes.push_back(shape);
    m_Compound->addChildShape(btTransform::getIdentity(), shape->getBulletShape());
    shapesChanged();
    refilterPairs();
    return shape;
}

int PxRigidActor::getShapeIndex(const PxShape& shape) const
{
    for (size_t i = 0; i < m_Shapes.size(); ++i)
        if (m_Shapes[i] == &shape)
            return (int)i;
    return -1;
}

void PxRigidActor::detachShape(PxShape& shape, bool wakeOnLostTouch)
{
    (void)wakeOnLostTouch;
    if (!isWritable("PxRigidActor::detachShape"))
        return;
    const int index = getShapeIndex(shape);
    if (index < 0)
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::detachShape: shape is not attached to this actor.");
    if (m_Scene != nullptr)
        m_Scene->forgetShape(shape);
    // Bullet moves its last child into the freed slot: the shape list does the same.
    m_Compound->removeChildShapeByIndex(index);
    m_Shapes[index] = m_Shapes.back();
    m_Shapes.pop_back();
    PxDelete(&shape);
    shapesChanged();
    refilterPairs();
}

PxU32 PxRigidActor::getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 written = 0;
    for (PxU32 i = startIndex; i < m_Shapes.size() && written < bufferSize; ++i)
        buffer[written++] = m_Shapes[i];
    return written;
}

void PxRigidActor::shapesChanged()
{
    m_Compound->recalculateLocalAabb();
    if (m_Scene != nullptr)
        m_Scene->getWorld()->updateSingleAabb(m_Object);
}

void PxRigidActor::refilterPairs()
{
    if (m_Scene == nullptr || m_Object->getBroadphaseHandle() == nullptr)
        return;
    btDiscreteDynamicsWorld* world = m_Scene->getWorld();
    world->getPairCache()->cleanProxyFromPairs(m_Object->getBroadphaseHandle(), world->getDispatcher());
}

void PxRigidActor::releaseShapes()
{
    while (!m_Shapes.empty())
    {
        PxShape* shape = m_Shapes.back();
        if (m_Scene != nullptr)
            m_Scene->forgetShape(*shape);
        m_Compound->removeChildShapeByIndex((int)m_Shapes.size() - 1);
        m_Shapes.pop_back();
        PxDelete(shape);
    }
}

void PxRigidActor::release()
{
    if (m_Scene != nullptr)
    {
        if (!isWritable("PxRigidActor::release"))
            return;
        m_Scene->removeActor(*this);
    }
    releaseShapes();
    this->~PxRigidActor();
    PxDeallocate(this);
}

PxRigidStatic::PxRigidStatic(PxPhysics& physics, const PxTransform& pose) : PxRigidActor(physics, false, pose) {}

PxRigidDynamic::PxRigidDynamic(PxPhysics& physics, const PxTransform& pose)
    : PxRigidActor(physics, true, pose), m_Mass(1.0f), m_Flags(0)
{
}

btRigidBody* PxRigidDynamic::getBulletBody() const
{
    return static_cast<btRigidBody*>(m_Object);
}

void PxRigidDynamic::setGlobalPose(const PxTransform& pose, bool autowake)
{
    if (!isWritable("PxRigidDynamic::setGlobalPose"))
        return;
    if (!pose.isFinite())
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setGlobalPose: pose is not valid.");
    btRigidBody* body = getBulletBody();
    body->setCenterOfMassTransform(ToBullet(pose));
    if (autowake)
        body->activate(true);
    if (m_Scene != nullptr)
        m_Scene->getWorld()->updateSingleAabb(body);
}

void PxRigidDynamic::setMass(PxReal mass)
{
    if (!isWritable("PxRigidDynamic::setMass"))
        return;
    if (!PxIsFinite(mass) || mass <= 0.0f)
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setMass: invalid float");
    m_Mass = mass;
    updateMassProperties();
}

void PxRigidDynamic::updateMassProperties()
{
    btRigidBody* body = getBulletBody();
    btVector3 inertia(m_Mass, m_Mass, m_Mass);
    // An empty compound has no extent to derive an inertia from.
    if (m_Compound->getNumChildShapes() > 0)
        m_Compound->calculateLocalInertia(m_Mass, inertia);
    body->setMassProps(isKinematic() ? 0.0f : m_Mass, isKinematic() ? btVector3(0, 0, 0) : inertia);
    body->updateInertiaTensor();
}

void PxRigidDynamic::shapesChanged()
{
    PxRigidActor::shapesChanged();
    updateMassProperties();
}

void PxRigidDynamic::setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value)
{
    if (!isWritable("PxRigidDynamic::setRigidBodyFlag"))
        return;
    const PxRigidBodyFlags flags = value ? (m_Flags | flag) : (m_Flags & ~(PxRigidBodyFlags)flag);
    if (flags == m_Flags)
        return;
    const bool kinematicChanged = ((flags ^ m_Flags) & PxRigidBodyFlag::eKINEMATIC) != 0;
    m_Flags = flags;
    if (!kinematicChanged)
        return;
    // Bullet sorts bodies into its lists when they join a world: the body leaves and joins again.
    PxScene* scene = m_Scene;
    btDiscreteDynamicsWorld* world = scene != nullptr ? scene->getWorld() : nullptr;
    btRigidBody* body = getBulletBody();
    if (world != nullptr)
        world->removeRigidBody(body);
    if (isKinematic())
    {
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setActivationState(DISABLE_DEACTIVATION);
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
    }
    else
    {
        body->setCollisionFlags(body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        body->forceActivationState(ACTIVE_TAG);
    }
    updateMassProperties();
    if (world != nullptr)
        world->addRigidBody(body);
}

void PxRigidDynamic::setLinearVelocity(const PxVec3& velocity, bool autowake)
{
    if (!isWritable("PxRigidDynamic::setLinearVelocity"))
        return;
    if (!velocity.isFinite())
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setLinearVelocity: velocity is not valid.");
    getBulletBody()->setLinearVelocity(ToBullet(velocity));
    if (autowake)
        getBulletBody()->activate(true);
}

PxVec3 PxRigidDynamic::getLinearVelocity() const
{
    return FromBullet(getBulletBody()->getLinearVelocity());
}

void PxRigidDynamic::setAngularVelocity(const PxVec3& velocity, bool autowake)
{
    if (!isWritable("PxRigidDynamic::setAngularVelocity"))
        return;
    if (!velocity.isFinite())
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setAngularVelocity: velocity is not valid.");
    getBulletBody()->setAngularVelocity(ToBullet(velocity));
    if (autowake)
        getBulletBody()->activate(true);
}

PxVec3 PxRigidDynamic::getAngularVelocity() const
{
    return FromBullet(getBulletBody()->getAngularVelocity());
}

bool PxRigidDynamic::isSleeping() const
{
    return !getBulletBody()->isActive();
}

void PxRigidDynamic::wakeUp()
{
    if (isWritable("PxRigidDynamic::wakeUp"))
        getBulletBody()->activate(true);
}

void PxRigidDynamic::putToSleep()
{
    if (isWritable("PxRigidDynamic::putToSleep") && !isKinematic())
        getBulletBody()->setActivationState(ISLAND_SLEEPING);
}
}
