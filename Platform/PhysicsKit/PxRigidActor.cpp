/*
 * Ties each rigid actor to one Bullet object and one compound shape that holds its shapes as
 * children. Bullet's world transform is the actor's pose times the mass frame, so poses are
 * converted on the way in and out, and children are placed with the mass frame taken off. The
 * shape list and the compound's children share their indices, and every add or remove must change
 * both alike. Changes to a Bullet object in a scene first ask isWritable, which refuses them while
 * a step is pending. After a change of shapes, shapesChanged renews the bounds and the shape
 * Bullet sees, and refilterPairs drops collision data made for the old state. Dynamic actors add
 * mass, damping, sleeping, forces and kinematic targets, some of which wait for prepareStep.
 */
#include "Platform/PhysicsKit/PxRigidActor.h"

#include <algorithm>
#include <cmath>

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "Platform/PhysicsKit/BulletConversions.h"
#include "Platform/PhysicsKit/PxJoint.h"
#include "Platform/PhysicsKit/PxMaterial.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Platform/PhysicsKit/PxShape.h"

namespace physx
{
namespace
{
// The custom material flag makes Bullet call its contact-added callback for this object's
// contacts; without it on either object of a pair, the callback is skipped.
btCollisionObject* CreateStaticObject(btCompoundShape* compound, const PxTransform& pose)
{
    btCollisionObject* object = new btCollisionObject();
    object->setCollisionShape(compound);
    object->setWorldTransform(ToBullet(pose));
    object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    return object;
}

// There is no motion state, so the body itself holds the pose. Mass 1 and unit inertia only serve
// until the PxRigidDynamic constructor calls updateMassProperties.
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
    // The way back from a Bullet object to its actor.
    m_Object->setUserPointer(this);
}

PxRigidActor::~PxRigidActor()
{
    // The object points at the compound, so it goes first. Shapes are not deleted here; release()
    // has emptied the list by then.
    delete m_Object;
    delete m_Compound;
}

// Has a side effect: for an actor in an idle scene it marks the contacts as changed, even if the
// caller then refuses the value. An actor outside any scene can be changed at any time.
bool PxRigidActor::isWritable(const char* operation) const
{
    if (m_Scene == nullptr)
        return true;
    if (!m_Scene->isStepPending())
    {
        // Every change to an actor in a scene asks here first.
        m_Scene->contactsChanged();
        return true;
    }
    (void)operation;
    PX_REPORT(PxErrorCode::eINVALID_OPERATION, "Call not allowed while the simulation is running.");
    return false;
}

// Changes the stored bits only. PxRigidDynamic's version adds the write check and passes the
// gravity flag on to Bullet.
void PxActor::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    m_ActorFlags = value ? (m_ActorFlags | flag) : (m_ActorFlags & ~(PxActorFlags)flag);
}

// Bullet stores the mass frame's world pose, so the actor's pose is that times the inverse mass
// frame. With an unrotated mass frame at (0, 1, 0) and Bullet's transform at (5, 3, 0), the actor
// is at (5, 2, 0).
PxTransform PxRigidActor::getGlobalPose() const
{
    const PxTransform frame = FromBullet(m_Object->getWorldTransform());
    // Most actors' mass frame is their own: nothing to take off.
    const PxTransform& mass = m_MassFrame;
    if (mass.p.x == 0.0f && mass.p.y == 0.0f && mass.p.z == 0.0f && mass.q.x == 0.0f && mass.q.y == 0.0f && mass.q.z == 0.0f &&
        mass.q.w == 1.0f)
        return frame;
    return frame.transform(mass.getInverse());
}

// Moves one child to its shape's local pose as seen from the mass frame: local (0, 0, 0) under a
// mass frame at (0, 1, 0) becomes (0, -1, 0). It does not call shapesChanged, so the choice
// between lone shape and compound is not renewed here. A shape of another actor is ignored.
void PxRigidActor::placeChild(const PxShape& shape)
{
    const int index = getShapeIndex(shape);
    if (index >= 0)
        m_Compound->updateChildTransform(index, ToBullet(m_MassFrame.getInverse().transform(shape.getLocalPose())), true);
}

// Each child update skips the bounds, which are then computed once for all children.
void PxRigidActor::placeChildren()
{
    const PxTransform inverse = m_MassFrame.getInverse();
    for (size_t i = 0; i < m_Shapes.size(); ++i)
        m_Compound->updateChildTransform((int)i, ToBullet(inverse.transform(m_Shapes[i]->getLocalPose())), false);
    m_Compound->recalculateLocalAabb();
}

void PxRigidActor::setGlobalPose(const PxTransform& pose, bool autowake)
{
    (void)autowake;
    if (!isWritable("PxRigidActor::setGlobalPose"))
        return;
    if (!pose.isFinite())
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::setGlobalPose: pose is not valid.");
    // The reverse of getGlobalPose: the mass frame is put on before Bullet gets the pose.
    m_Object->setWorldTransform(ToBullet(pose.transform(m_MassFrame)));
    // The broadphase keeps its own box for the object, which would otherwise still stand at the
    // old place.
    if (m_Scene != nullptr)
        m_Scene->getWorld()->updateSingleAabb(m_Object);
}

PxShape* PxRigidActor::createShape(const PxGeometry& geometry, PxMaterial& material, PxShapeFlags flags)
{
    PxMaterial* materials[] = {&material};
    return createShape(geometry, materials, 1, flags);
}

// All checks come before the allocation, so a refused call leaves the actor's shapes as they were.
// Only the first material is used, whatever the count.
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
    // The list and the compound both append, which keeps their indices equal. The child is placed
    // as for an identity local pose, with only the mass frame taken off.
    m_Shapes.push_back(shape);
    m_Compound->addChildShape(ToBullet(m_MassFrame.getInverse()), shape->getBulletShape());
    shapesChanged();
    // shapesChanged clears the pairs only when Bullet's shape is switched. A third child leaves
    // the compound in place, so the pairs are cleared here in any case.
    refilterPairs();
    return shape;
}

// The answer is also the child's index in the compound, or -1 for a shape that is not attached.
int PxRigidActor::getShapeIndex(const PxShape& shape) const
{
    for (size_t i = 0; i < m_Shapes.size(); ++i)
        if (m_Shapes[i] == &shape)
            return (int)i;
    return -1;
}

// Takes the shape off and ends its life here: without a scene it is deleted at once, otherwise the
// scene takes it over. The object goes back to the compound before the removal, since it may be
// using this very shape directly.
void PxRigidActor::detachShape(PxShape& shape, bool wakeOnLostTouch)
{
    if (!isWritable("PxRigidActor::detachShape"))
        return;
    const int index = getShapeIndex(shape);
    if (index < 0)
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::detachShape: shape is not attached to this actor.");
    // Bullet moves its last child into the freed slot: the shape list does the same.
    useCompound();
    // With A, B, C and A removed, both lists end as C, B. A plain erase from the shape list would
    // give B, C and break the shared indices.
    m_Compound->removeChildShapeByIndex(index);
    m_Shapes[index] = m_Shapes.back();
    m_Shapes.pop_back();
    if (m_Scene != nullptr)
        m_Scene->releaseShape(shape, wakeOnLostTouch, false);
    else
        PxDelete(&shape);
    shapesChanged();
    refilterPairs();
}

// A start at or past the end writes nothing and gives 0.
PxU32 PxRigidActor::getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 written = 0;
    for (PxU32 i = startIndex; i < m_Shapes.size() && written < bufferSize; ++i)
        buffer[written++] = m_Shapes[i];
    return written;
}

// Returns whether Bullet's shape was switched, which tells the caller that existing pairs no
// longer fit.
bool PxRigidActor::chooseCollisionShape()
{
    // A lone shape at the object's own frame stands for the object itself:
    // Bullet then pairs it by the algorithm of the two shapes' kinds
    // (sphere-box, box-box...) instead of walking two compounds' child trees
    // and their child manifolds every step. The compound still keeps the
    // children's order and places.
    btCollisionShape* wanted = m_Compound;
    if (m_Compound->getNumChildShapes() == 1)
    {
        // The place already has the mass frame taken off and must match exactly. A sphere at local
        // (0, 1, 0) under a mass frame at (0, 1, 0) sits at the origin and is used directly; at
        // local (0, 0, 0) it sits at (0, -1, 0) and needs the compound.
        const btTransform& place = m_Compound->getChildTransform(0);
        if (place.getOrigin() == btVector3(0.0f, 0.0f, 0.0f) && place.getBasis() == btMatrix3x3::getIdentity())
            wanted = m_Compound->getChildShape(0);
    }
    if (m_Object->getCollisionShape() == wanted)
        return false;
    m_Object->setCollisionShape(wanted);
    return true;
}

// Must run before children are removed: the object may point straight at a lone child, which would
// be deleted under it. Pairs made for that shape are dropped with the switch.
void PxRigidActor::useCompound()
{
    if (m_Object->getCollisionShape() == m_Compound)
        return;
    m_Object->setCollisionShape(m_Compound);
    refilterPairs();
}

// The bounds come first, because Bullet does not shrink a compound's box when a child is removed
// by index. The broadphase box comes last, since it is computed from the shape just chosen.
void PxRigidActor::shapesChanged()
{
    m_Compound->recalculateLocalAabb();
    // Bullet's pair algorithms were made for the shape the object had.
    if (chooseCollisionShape())
        refilterPairs();
    if (m_Scene != nullptr)
        m_Scene->getWorld()->updateSingleAabb(m_Object);
}

// Bullet frees the collision algorithms of this object's pairs, with their contacts, but keeps the
// pairs; the next collision pass makes new algorithms for the current shapes. An object without a
// broadphase handle is in no world and has no pairs.
void PxRigidActor::refilterPairs()
{
    if (m_Scene == nullptr || m_Object->getBroadphaseHandle() == nullptr)
        return;
    btDiscreteDynamicsWorld* world = m_Scene->getWorld();
    world->getPairCache()->cleanProxyFromPairs(m_Object->getBroadphaseHandle(), world->getDispatcher());
}

// Works from the back, so the removed child is the last one in both lists and no swap is needed.
void PxRigidActor::releaseShapes()
{
    useCompound();
    while (!m_Shapes.empty())
    {
        PxShape* shape = m_Shapes.back();
        m_Compound->removeChildShapeByIndex((int)m_Shapes.size() - 1);
        m_Shapes.pop_back();
        if (m_Scene != nullptr)
            m_Scene->releaseShape(*shape, true, true);
        else
            PxDelete(shape);
    }
}

// The order matters: joints let go first, then the shapes are handed over while the scene is still
// known, then the actor leaves the scene, and only then is the Bullet object destroyed. The actor
// must not be used after this call unless it was refused.
void PxRigidActor::release()
{
    if (m_Scene != nullptr && !isWritable("PxRigidActor::release"))
        return;
    // Joints never follow a released actor.
    const std::vector<PxJoint*, PxStlAllocator<PxJoint*>> joints = m_Joints;
    // The loop walks a copy and the member list is already empty, so a joint that calls
    // detachJoint while being told cannot disturb it.
    m_Joints.clear();
    for (PxJoint* joint : joints)
        joint->actorReleased(*this);
    // The scene keeps the shapes' addresses for their lost-touch reports.
    releaseShapes();
    if (m_Scene != nullptr)
        m_Scene->removeActor(*this);
    this->~PxRigidActor();
    PxDeallocate(this);
}

// A joint is listed once even if attached again, so it is told of the release only once.
void PxRigidActor::attachJoint(PxJoint& joint)
{
    if (std::find(m_Joints.begin(), m_Joints.end(), &joint) == m_Joints.end())
        m_Joints.push_back(&joint);
}

void PxRigidActor::detachJoint(PxJoint& joint)
{
    m_Joints.erase(std::remove(m_Joints.begin(), m_Joints.end(), &joint), m_Joints.end());
}

// Walks the live list, so refreshSimulation must not add or remove entries of this actor.
void PxRigidActor::refreshJoints()
{
    for (PxJoint* joint : m_Joints)
        joint->refreshSimulation();
}

PxRigidStatic::PxRigidStatic(PxPhysics& physics, const PxTransform& pose) : PxRigidActor(physics, false, pose) {}

namespace
{
// setSleepThreshold turns it into a speed: sqrt(2 x 0.005) = 0.1.
constexpr PxReal kDefaultSleepThreshold = 0.005f;
constexpr PxReal kDefaultAngularDamping = 0.05f;

// Below it the motion is too slow to tunnel through the shape.
PxReal InnerRadius(const PxShape& shape)
{
    // A box of half extents (0.5, 0.1, 2) gives 0.1. Shapes that are neither box nor sphere give
    // 0, which switches continuous detection off for the whole actor in updateCcd.
    PxBoxGeometry box;
    if (shape.getBoxGeometry(box))
        return std::min(box.halfExtents.x, std::min(box.halfExtents.y, box.halfExtents.z));
    PxSphereGeometry sphere;
    return shape.getSphereGeometry(sphere) ? sphere.radius : 0.0f;
}
}

PxRigidDynamic::PxRigidDynamic(PxPhysics& physics, const PxTransform& pose)
    : PxRigidActor(physics, true, pose), m_Mass(1.0f), m_InertiaTensor(1.0f, 1.0f, 1.0f), m_Flags(0), m_LinearDamping(0.0f),
      m_AngularDamping(kDefaultAngularDamping), m_SleepThreshold(0.0f), m_PositionIterations(4), m_VelocityIterations(1),
      m_HasKinematicTarget(false)
{
    // Goes through the setter so that Bullet gets the derived speeds too; the 0 in the initializer
    // list is only a placeholder.
    setSleepThreshold(kDefaultSleepThreshold);
    updateMassProperties();
}

btRigidBody* PxRigidDynamic::getBulletBody() const
{
    // The cast holds because the constructor asks the base for a dynamic object, which CreateBody
    // makes.
    return static_cast<btRigidBody*>(m_Object);
}

void PxRigidDynamic::setGlobalPose(const PxTransform& pose, bool autowake)
{
    if (!isWritable("PxRigidDynamic::setGlobalPose"))
        return;
    if (!pose.isFinite())
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setGlobalPose: pose is not valid.");
    btRigidBody* body = getBulletBody();
    // Unlike the base's setWorldTransform, this also renews Bullet's interpolation pose and world
    // inertia. Velocities stay as they are.
    body->setCenterOfMassTransform(ToBullet(pose.transform(m_MassFrame)));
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

// While the body is kinematic Bullet gets zeros, but m_Mass and m_InertiaTensor keep their values,
// so a later return to dynamic restores them.
void PxRigidDynamic::updateMassProperties()
{
    btRigidBody* body = getBulletBody();
    // Bullet reads a 0 inertia component as an inverse of 0: infinite inertia.
    body->setMassProps(isKinematic() ? 0.0f : m_Mass, isKinematic() ? btVector3(0, 0, 0) : ToBullet(m_InertiaTensor));
    // A zero mass makes Bullet call the body static, which would keep a
    // kinematic body out of its moving bodies: it is kinematic, not static.
    body->setCollisionFlags(body->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT);
    // Bullet's world inertia is derived from the local one just set. Gravity follows because
    // Bullet stores it as a force, acceleration times mass, which must match the new mass.
    body->updateInertiaTensor();
    applyGravityFlag();
}

void PxRigidDynamic::setMassSpaceInertiaTensor(const PxVec3& tensor)
{
    if (!isWritable("PxRigidDynamic::setMassSpaceInertiaTensor"))
        return;
    if (!tensor.isFinite() || tensor.x < 0.0f || tensor.y < 0.0f || tensor.z < 0.0f)
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setMassSpaceInertiaTensor: components must be non-negative");
    m_InertiaTensor = tensor;
    updateMassProperties();
}

// Moves the centre of mass while the actor and its shapes stay where they are in the world. For an
// unrotated actor at (5, 2, 0), a new mass frame at (0, 1, 0) puts the body at (5, 3, 0), and a
// child at local (0, 0, 0) moves to (0, -1, 0), still at (5, 2, 0) in the world.
void PxRigidDynamic::setCMassLocalPose(const PxTransform& pose)
{
    if (!isWritable("PxRigidDynamic::setCMassLocalPose"))
        return;
    if (!pose.isFinite())
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setCMassLocalPose: pose is not valid.");
    // Read before m_MassFrame changes; afterwards the old body transform would be combined with
    // the new frame and give a wrong pose.
    const PxTransform actorPose = getGlobalPose();
    btRigidBody* body = getBulletBody();
    const btVector3 linear = body->getLinearVelocity();
    const btVector3 angular = body->getAngularVelocity();
    m_MassFrame = pose;
    placeChildren();
    body->setCenterOfMassTransform(ToBullet(actorPose.transform(m_MassFrame)));
    body->setLinearVelocity(linear);
    body->setAngularVelocity(angular);
    body->updateInertiaTensor();
    // A new mass frame can move a lone child onto or off the origin, so the shape choice is
    // renewed. The base version is enough: shape sizes have not changed, so neither has the swept
    // radius.
    PxRigidActor::shapesChanged();
}

void PxRigidDynamic::shapesChanged()
{
    PxRigidActor::shapesChanged();
    updateCcd();
}

// Uses the smallest inner radius of the shapes: 0.1 and 0.5 give 0.1, so a step that moves the
// body farther than 0.1 is swept with a sphere of that radius. Without the flag or without shapes
// it stays 0, which Bullet takes as off.
void PxRigidDynamic::updateCcd()
{
    PxReal radius = 0.0f;
    if ((m_Flags & PxRigidBodyFlag::eENABLE_CCD) != 0)
        for (size_t i = 0; i < m_Shapes.size(); ++i)
        {
            const PxReal inner = InnerRadius(*m_Shapes[i]);
            // The first shape sets the value; a minimum taken against the starting 0 would always
            // be 0.
            radius = i == 0 ? inner : std::min(radius, inner);
        }
    getBulletBody()->setCcdMotionThreshold(radius);
    getBulletBody()->setCcdSweptSphereRadius(radius);
}

void PxRigidDynamic::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    if (!isWritable("PxRigidDynamic::setActorFlag"))
        return;
    PxActor::setActorFlag(flag, value);
    applyGravityFlag();
}

// The Bullet flag keeps a world from writing its own gravity into the body when it joins. Outside
// a scene there is no gravity to read, and a dynamic body without the flag gets it from the world
// on joining.
void PxRigidDynamic::applyGravityFlag()
{
    btRigidBody* body = getBulletBody();
    if ((m_ActorFlags & PxActorFlag::eDISABLE_GRAVITY) != 0)
    {
        body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(btVector3(0, 0, 0));
        return;
    }
    body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    if (m_Scene != nullptr)
        body->setGravity(ToBullet(m_Scene->getGravity()));
}

// Both dampings are only stored here and applied by prepareStep; Bullet's own damping is not set.
void PxRigidDynamic::setLinearDamping(PxReal damping)
{
    if (!isWritable("PxRigidDynamic::setLinearDamping"))
        return;
    if (!PxIsFinite(damping) || damping < 0.0f)
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setLinearDamping: invalid float");
    m_LinearDamping = damping;
}

void PxRigidDynamic::setAngularDamping(PxReal damping)
{
    if (!isWritable("PxRigidDynamic::setAngularDamping"))
        return;
    if (!PxIsFinite(damping) || damping < 0.0f)
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setAngularDamping: invalid float");
    m_AngularDamping = damping;
}

void PxRigidDynamic::setSleepThreshold(PxReal threshold)
{
    if (!isWritable("PxRigidDynamic::setSleepThreshold"))
        return;
    if (!PxIsFinite(threshold) || threshold < 0.0f)
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setSleepThreshold: invalid float");
    m_SleepThreshold = threshold;
    // Bullet compares speeds: 0.5 v^2 below the threshold is v below sqrt(2 x threshold).
    const btScalar speed = std::sqrt(2.0f * threshold);
    // The same number limits linear and angular speed, and mass plays no part. A threshold of 0
    // keeps the body from falling asleep by itself, as no speed is below 0.
    getBulletBody()->setSleepingThresholds(speed, speed);
}

// One count out of range refuses both. The counts are only stored; no Bullet state changes here.
void PxRigidDynamic::setSolverIterationCounts(PxU32 positionIterations, PxU32 velocityIterations)
{
    if (positionIterations < 1 || positionIterations > 255 || velocityIterations < 1 || velocityIterations > 255)
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setSolverIterationCounts: counts must be in [1, 255]");
    m_PositionIterations = positionIterations;
    m_VelocityIterations = velocityIterations;
}

void PxRigidDynamic::getSolverIterationCounts(PxU32& positionIterations, PxU32& velocityIterations) const
{
    positionIterations = m_PositionIterations;
    velocityIterations = m_VelocityIterations;
}

void PxRigidDynamic::setKinematicTarget(const PxTransform& target)
{
    if (!isWritable("PxRigidDynamic::setKinematicTarget"))
        return;
    if (!isKinematic() || m_Scene == nullptr)
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER,
            "PxRigidDynamic::setKinematicTarget: Body must be kinematic and part of a scene!");
    if (!target.isFinite())
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setKinematicTarget: target is not valid.");
    // The pose does not change until prepareStep; a second target before then replaces the first.
    m_KinematicTarget = target;
    m_HasKinematicTarget = true;
}

// True only from setKinematicTarget until the next prepareStep or a switch of the kinematic flag;
// otherwise `target` is left untouched.
bool PxRigidDynamic::getKinematicTarget(PxTransform& target) const
{
    if (!m_HasKinematicTarget)
        return false;
    target = m_KinematicTarget;
    return true;
}

void PxRigidDynamic::addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake)
{
    if (!isWritable("PxRigidDynamic::addForce"))
        return;
    if (!force.isFinite())
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::addForce: force is not valid.");
    if (isKinematic() || m_Scene == nullptr)
        return PX_REPORT(PxErrorCode::eINVALID_OPERATION,
            "PxRigidDynamic::addForce: Body must be in a scene and must not be kinematic!");
    btRigidBody* body = getBulletBody();
    switch (mode)
    {
        // Forces add up in Bullet until the step, while the impulse and velocity modes change the
        // velocity at once. An acceleration of 3 on mass 2 becomes a force of 6, which the solver
        // divides by the mass again; a velocity change ignores the mass.
        case PxForceMode::eFORCE: body->applyCentralForce(ToBullet(force)); break;
        case PxForceMode::eACCELERATION: body->applyCentralForce(ToBullet(force * m_Mass)); break;
        case PxForceMode::eIMPULSE: body->applyCentralImpulse(ToBullet(force)); break;
        case PxForceMode::eVELOCITY_CHANGE: body->setLinearVelocity(body->getLinearVelocity() + ToBullet(force)); break;
    }
    if (autowake)
        body->activate(true);
}

// Has to run before Bullet's step, as it sets the kinematic pose and the damped velocities that
// the step starts from.
void PxRigidDynamic::prepareStep(PxReal dt)
{
    btRigidBody* body = getBulletBody();
    if (isKinematic())
    {
        // Bullet derives a kinematic body's velocity from its last pose to this one.
        if (m_HasKinematicTarget)
            body->setWorldTransform(ToBullet(m_KinematicTarget.transform(m_MassFrame)));
        // A target serves one step. Without a new one the pose stays, and the velocity Bullet
        // derives from it falls to 0.
        m_HasKinematicTarget = false;
        return;
    }
    if (!body->isActive())
        return;
    // With dt 0.02 a damping of 5 keeps 0.9 of the speed. A damping of 60 would give -0.2 and turn
    // the motion round, so the factor stops at 0.
    body->setLinearVelocity(body->getLinearVelocity() * std::max(0.0f, 1.0f - dt * m_LinearDamping));
    body->setAngularVelocity(body->getAngularVelocity() * std::max(0.0f, 1.0f - dt * m_AngularDamping));
}

void PxRigidDynamic::setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value)
{
    if (!isWritable("PxRigidDynamic::setRigidBodyFlag"))
        return;
    const PxRigidBodyFlags flags = value ? (m_Flags | flag) : (m_Flags & ~(PxRigidBodyFlags)flag);
    if (flags == m_Flags)
        return;
    // Only a switch between kinematic and dynamic needs the rebuild below; other flags are done
    // after updateCcd.
    const bool kinematicChanged = ((flags ^ m_Flags) & PxRigidBodyFlag::eKINEMATIC) != 0;
    m_Flags = flags;
    updateCcd();
    if (!kinematicChanged)
        return;
    m_HasKinematicTarget = false;
    // Bullet sorts bodies into its lists when they join a world: the body leaves and joins again.
    PxScene* scene = m_Scene;
    btDiscreteDynamicsWorld* world = scene != nullptr ? scene->getWorld() : nullptr;
    btRigidBody* body = getBulletBody();
    if (world != nullptr)
        world->removeRigidBody(body);
    if (isKinematic())
    {
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        // Keeps Bullet from putting a kinematic body to sleep.
        body->setActivationState(DISABLE_DEACTIVATION);
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
    }
    else
    {
        body->setCollisionFlags(body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        // Forced, because Bullet's plain setActivationState does not leave DISABLE_DEACTIVATION.
        body->forceActivationState(ACTIVE_TAG);
    }
    // Mass and flags must be final before the body joins again, since Bullet picks its list, its
    // collision group and its gravity from them at that moment.
    updateMassProperties();
    if (world != nullptr)
        world->addRigidBody(body);
}

// With `autowake` false a sleeping body takes the velocity but does not move until something wakes
// it.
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

// A body that is only waiting to sleep still counts as awake, and a kinematic one held by
// DISABLE_DEACTIVATION does too.
bool PxRigidDynamic::isSleeping() const
{
    return !getBulletBody()->isActive();
}

void PxRigidDynamic::wakeUp()
{
    // Also restarts Bullet's count of quiet time, so the body does not fall asleep again at once.
    if (isWritable("PxRigidDynamic::wakeUp"))
        getBulletBody()->activate(true);
}

// Kinematic bodies are left alone, as they are kept awake on purpose. Bullet sleeps whole islands,
// so contact with an awake body can wake this one again.
void PxRigidDynamic::putToSleep()
{
    if (isWritable("PxRigidDynamic::putToSleep") && !isKinematic())
        getBulletBody()->setActivationState(ISLAND_SLEEPING);
}
}
