#include "Platform/PhysicsKit/PxScene.h"

#include <algorithm>
#include <thread>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include "Platform/PhysicsKit/BulletConversions.h"
#include "Platform/PhysicsKit/PxCloth.h"
#include "Platform/PhysicsKit/PxJoint.h"
#include "Platform/PhysicsKit/PxMaterial.h"
#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxShape.h"

namespace physx
{
namespace
{
constexpr btScalar kPrimingStep = 1e-6f;

bool StepsCloth(const PxSceneDesc& desc)
{
    return (desc.flags & PxSceneFlag::eENABLE_CLOTH) != 0;
}

btDefaultCollisionConfiguration* MakeConfiguration(const PxSceneDesc& desc)
{
    if (StepsCloth(desc))
        return new btSoftBodyRigidBodyCollisionConfiguration();
    return new btDefaultCollisionConfiguration();
}

// A static actor moves only through the kit, which brings its bounds up to
// date there and then (setGlobalPose, a shape's change): Bullet's search for
// contacts need not recompute them each time. Everything else is updated as
// Bullet does.
//
// The kit searches for contacts once more after each step, at the poses the
// step ends with, for its reports. When nothing has changed since (the scene
// says so through `contactsCurrent`), the next step starts at those very
// poses, and Bullet's own search at its start would find again, for most
// pairs, the points they hold: the step then brings the bounds and the
// broadphase's pairs up to date (its swept bounds, hence its islands, are the
// step's own) and searches only the pairs that search would change. Those
// are the pairs without a collision algorithm yet, and those with a point
// the last search added (a point's life is counted by each search that
// keeps it, from 1): Bullet adds a search's points before it drops those
// that drifted away, so a full manifold that met new points may take more at
// once in a second search.
template<class Base>
class KitWorld : public Base
{
public:
    KitWorld(btCollisionDispatcher* dispatcher, btBroadphaseInterface* broadphase, btSequentialImpulseConstraintSolver* solver,
        btDefaultCollisionConfiguration* configuration, const bool& contactsCurrent)
        : Base(dispatcher, broadphase, solver, configuration), m_ContactsCurrent(contactsCurrent)
    {
    }
    void performDiscreteCollisionDetection() override
    {
        if (!m_ContactsCurrent)
            return Base::performDiscreteCollisionDetection();
        this->updateAabbs();
        this->computeOverlappingPairs();
        btCollisionDispatcher& dispatcher = *static_cast<btCollisionDispatcher*>(this->getDispatcher());
        const btNearCallback nearCallback = dispatcher.getNearCallback();
        btBroadphasePairArray& pairs = this->getPairCache()->getOverlappingPairArray();
        for (int i = 0; i < pairs.size(); ++i)
            if (SearchChangesPair(pairs[i]))
                nearCallback(pairs[i], dispatcher, this->getDispatchInfo());
    }
    void updateAabbs() override
    {
        for (int i = 0; i < this->m_collisionObjects.size(); ++i)
        {
            btCollisionObject* object = this->m_collisionObjects[i];
            if (object->getInternalType() == btCollisionObject::CO_COLLISION_OBJECT && object->isStaticObject())
                continue;
            if (this->m_forceUpdateAllAabbs || object->isActive())
                this->updateSingleAabb(object);
        }
    }

private:
    bool SearchChangesPair(const btBroadphasePair& pair)
    {
        if (pair.m_algorithm == nullptr)
            return true;
        m_Manifolds.resize(0);
        pair.m_algorithm->getAllContactManifolds(m_Manifolds);
        for (int m = 0; m < m_Manifolds.size(); ++m)
            for (int p = 0; p < m_Manifolds[m]->getNumContacts(); ++p)
                if (m_Manifolds[m]->getContactPoint(p).getLifeTime() <= 1)
                    return true;
        return false;
    }

    const bool& m_ContactsCurrent;
    btManifoldArray m_Manifolds;
};

btDiscreteDynamicsWorld* MakeWorld(const PxSceneDesc& desc, btCollisionDispatcher* dispatcher,
    btBroadphaseInterface* broadphase, btSequentialImpulseConstraintSolver* solver,
    btDefaultCollisionConfiguration* configuration, const bool& contactsCurrent)
{
    if (StepsCloth(desc))
        return new KitWorld<btSoftRigidDynamicsWorld>(dispatcher, broadphase, solver, configuration, contactsCurrent);
    return new KitWorld<btDiscreteDynamicsWorld>(dispatcher, broadphase, solver, configuration, contactsCurrent);
}

PxRigidActor* ActorOf(const btCollisionObject* object)
{
    return object != nullptr ? static_cast<PxRigidActor*>(object->getUserPointer()) : nullptr;
}

bool IsStatic(const PxRigidActor& actor)
{
    return actor.getType() == PxActorType::eRIGID_STATIC;
}

bool IsKinematic(const PxRigidActor& actor)
{
    return !IsStatic(actor) && static_cast<const PxRigidDynamic&>(actor).isKinematic();
}

// Decides every actor pair itself: Bullet's default test by static and
// kinematic groups would drop kinematic-static pairs, which triggers need.
class ActorPairFilter : public btOverlapFilterCallback
{
public:
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
    {
        const PxRigidActor* a = ActorOf(static_cast<const btCollisionObject*>(proxy0->m_clientObject));
        const PxRigidActor* b = ActorOf(static_cast<const btCollisionObject*>(proxy1->m_clientObject));
        if (a == nullptr || b == nullptr || a == b)
            return false;
        return !(IsStatic(*a) && IsStatic(*b));
    }
};

PxFilterObjectAttributes AttributesOf(const PxShape& shape)
{
    const PxRigidActor& actor = *shape.getActor();
    PxFilterObjectAttributes attributes = IsStatic(actor) ? PxFilterObjectType::eRIGID_STATIC : PxFilterObjectType::eRIGID_DYNAMIC;
    if (IsKinematic(actor))
        attributes |= PxFilterObjectFlag::eKINEMATIC;
    if ((shape.getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0)
        attributes |= PxFilterObjectFlag::eTRIGGER;
    return attributes;
}

// Bullet asks about every pair of children of two compounds that touch.
bool ChildShapePairCallback(const btCollisionShape* shape0, const btCollisionShape* shape1)
{
    const PxShape* a = static_cast<const PxShape*>(shape0->getUserPointer());
    const PxShape* b = static_cast<const PxShape*>(shape1->getUserPointer());
    if (a == nullptr || b == nullptr)
        return true;
    PxScene* scene = a->getActor()->getScene();
    return scene != nullptr && scene->evaluateShapePair(*a, *b);
}

bool ShapeBoundsOverlap(const btCollisionObject& object0, const btCollisionObject& object1)
{
    btVector3 min0, max0, min1, max1;
    object0.getCollisionShape()->getAabb(object0.getWorldTransform(), min0, max0);
    object1.getCollisionShape()->getAabb(object1.getWorldTransform(), min1, max1);
    return TestAabbAgainstAabb2(min0, max0, min1, max1);
}

// Two objects that are each their lone shape meet no compound, so no child
// pair callback asks about them: their pair is filtered here, once a step,
// as children of compounds are. Like two compounds' children they are only
// brought together while their shapes' own bounds overlap (the broadphase's
// are wider by the contact threshold), so contacts start where they would
// have between the children; a refused or parted pair keeps no contacts.
void ShapePairNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info)
{
    const btCollisionObject& object0 = *static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const btCollisionObject& object1 = *static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    const btCollisionShape* shape0 = object0.getCollisionShape();
    const btCollisionShape* shape1 = object1.getCollisionShape();
    if (shape0 != nullptr && shape1 != nullptr && !shape0->isCompound() && !shape1->isCompound() &&
        shape0->getUserPointer() != nullptr && shape1->getUserPointer() != nullptr &&
        (!ShapeBoundsOverlap(object0, object1) || !ChildShapePairCallback(shape0, shape1)))
    {
        if (pair.m_algorithm != nullptr)
        {
            pair.m_algorithm->~btCollisionAlgorithm();
            dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
            pair.m_algorithm = nullptr;
        }
        return;
    }
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// The actor's shape behind child `index` of a Bullet object's compound, or
// the object's own shape when it is an actor's lone shape.
PxShape* ChildShape(const btCollisionObject* object, int index)
{
    const btCollisionShape* shape = object->getCollisionShape();
    if (shape == nullptr)
        return nullptr;
    if (!shape->isCompound())
        return static_cast<PxShape*>(shape->getUserPointer());
    const btCompoundShape* compound = static_cast<const btCompoundShape*>(shape);
    if (index < 0 || index >= compound->getNumChildShapes())
        return nullptr;
    return static_cast<PxShape*>(compound->getChildShape(index)->getUserPointer());
}

// The two shapes of a manifold, on its body 0 and body 1; null without points.
bool ManifoldShapes(const btPersistentManifold& manifold, PxShape*& shape0, PxShape*& shape1)
{
    if (manifold.getNumContacts() == 0)
        return false;
    const btManifoldPoint& point = manifold.getContactPoint(0);
    shape0 = ChildShape(manifold.getBody0(), point.m_index0);
    shape1 = ChildShape(manifold.getBody1(), point.m_index1);
    return shape0 != nullptr && shape1 != nullptr;
}

// Calls visit(manifold, shape0, shape1, flipped) for each manifold of the
// step whose two shapes are known; `flipped` tells that the pair's key, lower
// shape first, holds them as (shape1, shape0).
template<class Visit>
void ForEachShapeManifold(btCollisionDispatcher& dispatcher, Visit visit)
{
    const int count = dispatcher.getNumManifolds();
    for (int i = 0; i < count; ++i)
    {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
        PxShape* shape0;
        PxShape* shape1;
        if (ManifoldShapes(*manifold, shape0, shape1))
            visit(manifold, shape0, shape1, shape1 < shape0);
    }
}

// Hands the solver only the manifolds of pairs that resolve their contacts.
class ReportingSolver : public btSequentialImpulseConstraintSolver
{
public:
    explicit ReportingSolver(const PxScene& scene) : m_Scene(scene) {}
    btScalar solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
        btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info, btIDebugDraw* debugDrawer,
        btDispatcher* dispatcher) override
    {
        m_Solved.resize(0);
        for (int i = 0; i < numManifolds; ++i)
        {
            PxShape* shape0;
            PxShape* shape1;
            if (!ManifoldShapes(*manifolds[i], shape0, shape1) || m_Scene.solvesShapePair(*shape0, *shape1))
                m_Solved.push_back(manifolds[i]);
        }
        return btSequentialImpulseConstraintSolver::solveGroup(bodies, numBodies, m_Solved.size() > 0 ? &m_Solved[0] : nullptr,
            m_Solved.size(), constraints, numConstraints, info, debugDrawer, dispatcher);
    }

private:
    const PxScene& m_Scene;
    btAlignedObjectArray<btPersistentManifold*> m_Solved;
};

// Bullet's contact points see the child shapes: each gets the two materials' combination.
bool ContactAddedCallback(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int, int,
    const btCollisionObjectWrapper* wrapper1, int, int)
{
    const PxShape* a = static_cast<const PxShape*>(wrapper0->getCollisionShape()->getUserPointer());
    const PxShape* b = static_cast<const PxShape*>(wrapper1->getCollisionShape()->getUserPointer());
    if (a == nullptr || b == nullptr)
        return true;
    point.m_combinedFriction = PxMaterial::combineFriction(*a->getMaterial(), *b->getMaterial());
    point.m_combinedRestitution = PxMaterial::combineRestitution(*a->getMaterial(), *b->getMaterial());
    return true;
}
}

void PxInstallBulletCallbacks(bool install)
{
    // Bodies below the sleep threshold sleep after 0.4 s of simulated time.
    gDeactivationTime = 0.4f;
    gCompoundCompoundChildShapePairCallback = install ? &ChildShapePairCallback : nullptr;
    gCompoundChildShapePairCallback = install ? &ChildShapePairCallback : nullptr;
    gContactAddedCallback = install ? &ContactAddedCallback : nullptr;
    // Points found before no longer combine materials as new ones will.
    PxNoteMaterialChange();
}

PxScene::PxScene(const PxSceneDesc& desc)
    : m_Configuration(MakeConfiguration(desc)),
      m_Dispatcher(new btCollisionDispatcher(m_Configuration)),
      m_Broadphase(new btDbvtBroadphase()),
      m_Solver(new ReportingSolver(*this)),
      m_World(MakeWorld(desc, m_Dispatcher, m_Broadphase, m_Solver, m_Configuration, m_ContactsCurrent)),
      m_SoftWorld(StepsCloth(desc) ? static_cast<btSoftRigidDynamicsWorld*>(m_World) : nullptr),
      m_OverlapFilter(new ActorPairFilter()),
      m_FixedBody(new btRigidBody(0.0f, nullptr, nullptr)),
      m_TaskManager(desc.cpuDispatcher),
      m_StepTask(*this),
      m_FilterShader(desc.filterShader),
      m_EventCallback(desc.simulationEventCallback),
      m_Flags(desc.flags),
      m_Gravity(desc.gravity),
      m_StepTime(0.0f),
      m_Completion(nullptr),
      m_Pending(false),
      m_StepFinished(false)
{
    m_World->getPairCache()->setOverlapFilterCallback(m_OverlapFilter);
    m_Dispatcher->setNearCallback(&ShapePairNearCallback);
    m_World->setGravity(ToBullet(desc.gravity));
    if (m_SoftWorld != nullptr)
        m_SoftWorld->getWorldInfo().m_gravity = ToBullet(desc.gravity);
    m_World->getSolverInfo().m_restitutionVelocityThreshold = desc.bounceThresholdVelocity;
    // Bullet sizes its per-step storage in the first step: an empty one now
    // keeps that allocation out of the steps of an unchanged scene.
    m_World->stepSimulation(kPrimingStep, 0);
}

PxScene::~PxScene()
{
    delete m_World;
    delete m_FixedBody;
    delete m_OverlapFilter;
    delete m_Solver;
    delete m_Broadphase;
    delete m_Dispatcher;
    delete m_Configuration;
}

void PxScene::setSimulationEventCallback(PxSimulationEventCallback* callback)
{
    // A step gathers what its reports need only for a scene that is heard.
    if (m_Pending)
        return PX_REPORT(PxErrorCode::eINVALID_OPERATION,
            "PxScene::setSimulationEventCallback: not allowed while the simulation is running.");
    m_EventCallback = callback;
}

void PxScene::setGravity(const PxVec3& gravity)
{
    if (m_Pending)
        return PX_REPORT(PxErrorCode::eINVALID_OPERATION, "PxScene::setGravity: not allowed while the simulation is running.");
    if (!gravity.isFinite())
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxScene::setGravity: invalid float");
    m_Gravity = gravity;
    m_World->setGravity(ToBullet(gravity));
    if (m_SoftWorld != nullptr)
        m_SoftWorld->getWorldInfo().m_gravity = ToBullet(gravity);
}

PxVec3 PxScene::getGravity() const
{
    return m_Gravity;
}

void PxScene::setBounceThresholdVelocity(PxReal velocity)
{
    if (m_Pending)
        return PX_REPORT(PxErrorCode::eINVALID_OPERATION,
            "PxScene::setBounceThresholdVelocity: not allowed while the simulation is running.");
    if (!PxIsFinite(velocity) || velocity < 0.0f)
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxScene::setBounceThresholdVelocity: invalid float");
    m_World->getSolverInfo().m_restitutionVelocityThreshold = velocity;
}

PxReal PxScene::getBounceThresholdVelocity() const
{
    return m_World->getSolverInfo().m_restitutionVelocityThreshold;
}

void PxScene::addActor(PxActor& actor)
{
    if (m_Pending)
        return PX_REPORT(PxErrorCode::eINVALID_OPERATION, "PxScene::addActor: not allowed while the simulation is running.");
    if (actor.m_Scene != nullptr)
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxScene::addActor: Actor already assigned to a scene. Call will be ignored!");
    if (actor.getType() == PxActorType::eCLOTH)
        return addCloth(static_cast<PxCloth&>(actor));
    PxRigidActor& rigid = static_cast<PxRigidActor&>(actor);
    if (rigid.getType() == PxActorType::eRIGID_DYNAMIC)
        m_World->addRigidBody(static_cast<PxRigidDynamic&>(rigid).getBulletBody());
    else
        m_World->addCollisionObject(rigid.getBulletObject(), btBroadphaseProxy::StaticFilter,
            btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    actor.m_Scene = this;
    contactsChanged();
    rigid.refreshJoints();
}

void PxScene::removeActor(PxActor& actor, bool wakeOnLostTouch)
{
    if (m_Pending)
        return PX_REPORT(PxErrorCode::eINVALID_OPERATION, "PxScene::removeActor: not allowed while the simulation is running.");
    if (actor.m_Scene != this)
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxScene::removeActor: Actor is not in this scene.");
    contactsChanged();
    if (actor.getType() == PxActorType::eCLOTH)
    {
        PxCloth& cloth = static_cast<PxCloth&>(actor);
        m_SoftWorld->removeSoftBody(cloth.getBulletBody());
        m_Cloths.erase(std::find(m_Cloths.begin(), m_Cloths.end(), &cloth));
        actor.m_Scene = nullptr;
        return;
    }
    PxRigidActor& rigid = static_cast<PxRigidActor&>(actor);
    PxShape* shapes[1];
    for (PxU32 i = 0; rigid.getShapes(shapes, 1, i) == 1; ++i)
    {
        forgetShape(*shapes[0]);
        markRemoved(*shapes[0], wakeOnLostTouch, true);
    }
    // The actor's address is only reported from here on, never followed.
    for (TouchMap::iterator it = m_Touches.begin(); it != m_Touches.end(); ++it)
        for (int side = 0; side < 2; ++side)
            if (it->second.actors[side] == &rigid)
                it->second.removedActors |= (PxU8)(1 << side);
    if (rigid.getType() == PxActorType::eRIGID_DYNAMIC)
        m_World->removeRigidBody(static_cast<PxRigidDynamic&>(rigid).getBulletBody());
    else
        m_World->removeCollisionObject(rigid.getBulletObject());
    actor.m_Scene = nullptr;
    rigid.refreshJoints();
}

void PxScene::addCloth(PxCloth& cloth)
{
    if (m_SoftWorld == nullptr)
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxScene::addActor: the scene steps no cloth (eENABLE_CLOTH).");
    cloth.attachToWorld(m_SoftWorld->getWorldInfo());
    m_SoftWorld->addSoftBody(cloth.getBulletBody());
    m_Cloths.push_back(&cloth);
    cloth.m_Scene = this;
}

PxU32 PxScene::getActors(PxActorTypeSelectionFlags types, PxActor** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 seen = 0;
    PxU32 written = 0;
    const btCollisionObjectArray& objects = m_World->getCollisionObjectArray();
    const auto offer = [&](PxActor* actor) {
        if (seen++ >= startIndex && written < bufferSize)
            buffer[written++] = actor;
    };
    for (int i = 0; i < objects.size(); ++i)
        if (PxRigidActor* actor = ActorOf(objects[i]))
        {
            const PxActorTypeSelectionFlags kind =
                IsStatic(*actor) ? PxActorTypeSelectionFlag::eRIGID_STATIC : PxActorTypeSelectionFlag::eRIGID_DYNAMIC;
            if ((types & kind) != 0)
                offer(actor);
        }
    if ((types & PxActorTypeSelectionFlag::eCLOTH) != 0)
        for (PxCloth* cloth : m_Cloths)
            offer(cloth);
    return written;
}

PxU32 PxScene::getNbActors(PxActorTypeSelectionFlags types) const
{
    PxU32 count = (types & PxActorTypeSelectionFlag::eCLOTH) != 0 ? (PxU32)m_Cloths.size() : 0;
    const btCollisionObjectArray& objects = m_World->getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i)
    {
        const PxRigidActor* actor = ActorOf(objects[i]);
        if (actor == nullptr)
            continue;
        const PxActorTypeSelectionFlags kind =
            IsStatic(*actor) ? PxActorTypeSelectionFlag::eRIGID_STATIC : PxActorTypeSelectionFlag::eRIGID_DYNAMIC;
        count += (types & kind) != 0;
    }
    return count;
}

bool PxScene::evaluateShapePair(const PxShape& a, const PxShape& b)
{
    const PxShapeFlags flagsA = a.getFlags();
    const PxShapeFlags flagsB = b.getFlags();
    const bool triggerA = (flagsA & PxShapeFlag::eTRIGGER_SHAPE) != 0;
    const bool triggerB = (flagsB & PxShapeFlag::eTRIGGER_SHAPE) != 0;
    const PxRigidActor& actorA = *a.getActor();
    const PxRigidActor& actorB = *b.getActor();
    if (triggerA || triggerB)
    {
        if (triggerA == triggerB || (IsStatic(actorA) && IsStatic(actorB)))
            return false;
    }
    else
    {
        if ((flagsA & flagsB & PxShapeFlag::eSIMULATION_SHAPE) == 0)
            return false;
        const bool drivenA = !IsStatic(actorA) && !IsKinematic(actorA);
        const bool drivenB = !IsStatic(actorB) && !IsKinematic(actorB);
        if (!drivenA && !drivenB)
            return false;
    }

    const bool ordered = &a < &b;
    const PxShape& first = ordered ? a : b;
    const PxShape& second = ordered ? b : a;
    PairEntry& entry = m_Pairs[PairKey(&first, &second)];
    const bool known = entry.versionA == first.getFilterVersion() + 1 && entry.versionB == second.getFilterVersion() + 1;
    if (!known)
    {
        // Versions are stored plus one so that a fresh entry never matches.
        entry.versionA = first.getFilterVersion() + 1;
        entry.versionB = second.getFilterVersion() + 1;
        entry.pairFlags = 0;
        const PxFilterFlags result = m_FilterShader(AttributesOf(first), first.getSimulationFilterData(),
            AttributesOf(second), second.getSimulationFilterData(), entry.pairFlags, nullptr, 0);
        entry.allowed = (result & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS)) == 0;
        // Trigger pairs are reported, never solved.
        entry.solve = entry.allowed && !triggerA && !triggerB && (entry.pairFlags & PxPairFlag::eSOLVE_CONTACT) != 0;
    }
    return entry.allowed;
}

bool PxScene::solvesShapePair(const PxShape& a, const PxShape& b) const
{
    const PairMap::const_iterator found = m_Pairs.find(&a < &b ? PairKey(&a, &b) : PairKey(&b, &a));
    return found != m_Pairs.end() && found->second.solve;
}

void PxScene::forgetShape(const PxShape& shape)
{
    for (PairMap::iterator it = m_Pairs.begin(); it != m_Pairs.end();)
    {
        if (it->first.first == &shape || it->first.second == &shape)
            it = m_Pairs.erase(it);
        else
            ++it;
    }
}

void PxScene::markRemoved(const PxShape& shape, bool wakeOnLostTouch, bool actorRemoved)
{
    for (TouchMap::iterator it = m_Touches.begin(); it != m_Touches.end(); ++it)
    {
        Touch& touch = it->second;
        const int side = touch.shapes[0] == &shape ? 0 : (touch.shapes[1] == &shape ? 1 : -1);
        if (side < 0)
            continue;
        touch.removedShapes |= (PxU8)(1 << side);
        if (actorRemoved)
            touch.removedActors |= (PxU8)(1 << side);
        PxRigidActor* other = touch.actors[1 - side];
        // A removed actor may be gone: only its address is kept.
        if (wakeOnLostTouch && other != nullptr && (touch.removedActors & (1 << (1 - side))) == 0 &&
            other->getType() == PxActorType::eRIGID_DYNAMIC)
        {
            PxRigidDynamic* body = static_cast<PxRigidDynamic*>(other);
            if (!body->isKinematic())
                body->getBulletBody()->activate(true);
        }
    }
}

void PxScene::releaseShape(PxShape& shape, bool wakeOnLostTouch, bool actorRemoved)
{
    contactsChanged();
    forgetShape(shape);
    markRemoved(shape, wakeOnLostTouch, actorRemoved);
    m_ReleasedShapes.push_back(&shape);
}

void PxScene::freeReleasedShapes()
{
    for (PxShape* shape : m_ReleasedShapes)
        PxDelete(shape);
    m_ReleasedShapes.clear();
}

void PxScene::simulate(PxReal elapsedTime, PxBaseTask* completionTask, void* scratchMemBlock, PxU32 scratchMemBlockSize,
    bool controlSimulation)
{
    (void)scratchMemBlock;
    (void)scratchMemBlockSize;
    (void)controlSimulation;
    if (m_Pending)
        return PX_REPORT(PxErrorCode::eINVALID_OPERATION, "PxScene::simulate: Simulation is still processing last simulate call, you should call fetchResults()!");
    if (!PxIsFinite(elapsedTime) || elapsedTime <= 0.0f)
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxScene::simulate: The elapsed time must be positive!");
    m_StepTime = elapsedTime;
    // Materials are shared by scenes: a change to any of them reaches the
    // combined friction and restitution of points found from now on.
    const PxU32 materialRevision = PxMaterialRevision();
    if (materialRevision != m_ContactsMaterialRevision)
        contactsChanged();
    m_ContactsMaterialRevision = materialRevision;
    for (PxJoint* joint : m_Joints)
        joint->prepareStep(elapsedTime);
    const btAlignedObjectArray<btRigidBody*>& bodies = m_World->getNonStaticRigidBodies();
    for (int i = 0; i < bodies.size(); ++i)
        if (PxRigidActor* actor = ActorOf(bodies[i]))
            if (actor->getType() == PxActorType::eRIGID_DYNAMIC)
                static_cast<PxRigidDynamic*>(actor)->prepareStep(elapsedTime);
    for (PxCloth* cloth : m_Cloths)
        cloth->prepareStep(elapsedTime, m_Gravity);
    m_Completion = completionTask;
    m_Pending = true;
    {
        std::lock_guard<std::mutex> lock(m_StepMutex);
        m_StepFinished = false;
    }
    if (PxLightCpuTask* light = dynamic_cast<PxLightCpuTask*>(m_Completion))
        light->addReference();
    if (PxCpuDispatcher* dispatcher = getCpuDispatcher())
    {
        m_StepTask.Submitted();
        dispatcher->submitTask(m_StepTask);
    }
    else
        runStep();
}

void PxScene::runStep()
{
    // One step of exactly the elapsed time: no sub-steps, no interpolation.
    m_World->stepSimulation(m_StepTime, 0);
    m_ContactsCurrent = false;
    for (PxCloth* cloth : m_Cloths)
        cloth->finishStep(m_StepTime);
    // The impulses serve the contact reports only: a scene that no one
    // hears gathers none.
    if (m_EventCallback != nullptr)
        recordStepImpulses();
    else if (!m_StepImpulses.empty())
        m_StepImpulses.clear();
    // The reports are of the poses the step ends with.
    m_World->performDiscreteCollisionDetection();
    m_ContactsCurrent = m_SoftWorld == nullptr && m_Joints.empty();
    PxBaseTask* completion = m_Completion;
    {
        std::lock_guard<std::mutex> lock(m_StepMutex);
        m_StepFinished = true;
    }
    m_StepDone.notify_all();
    if (PxLightCpuTask* light = dynamic_cast<PxLightCpuTask*>(completion))
        light->removeReference();
}

bool PxScene::checkResults(bool block)
{
    if (!m_Pending)
        return true;
    std::unique_lock<std::mutex> lock(m_StepMutex);
    if (block)
        m_StepDone.wait(lock, [this] { return m_StepFinished; });
    return m_StepFinished;
}

bool PxScene::fetchResults(bool block, PxU32* errorState)
{
    if (errorState != nullptr)
        *errorState = 0;
    if (!m_Pending)
        return true;
    if (!checkResults(block))
        return false;
    // The step has run; its task is free once the dispatcher released it.
    while (block && m_StepTask.IsInFlight())
        std::this_thread::yield();
    m_Pending = false;
    m_Completion = nullptr;
    collectTouches();
    sendReports();
    reportBrokenJoints();
    freeReleasedShapes();
    return true;
}

void PxScene::addJoint(PxJoint& joint)
{
    contactsChanged();
    m_Joints.push_back(&joint);
}

void PxScene::removeJoint(PxJoint& joint)
{
    contactsChanged();
    m_Joints.erase(std::remove(m_Joints.begin(), m_Joints.end(), &joint), m_Joints.end());
}

void PxScene::reportBrokenJoints()
{
    m_BrokenJoints.clear();
    for (PxJoint* joint : m_Joints)
        if (joint->collectStep(m_StepTime))
        {
            PxConstraintInfo info;
            info.constraint = joint->getConstraint();
            info.externalReference = info.constraint->getExternalReference(info.type);
            m_BrokenJoints.push_back(info);
        }
    if (!m_BrokenJoints.empty() && m_EventCallback != nullptr)
        m_EventCallback->onConstraintBreak(m_BrokenJoints.data(), (PxU32)m_BrokenJoints.size());
}

void PxScene::recordStepImpulses()
{
    // Points found again at moved poses start without impulse: the step's own go with the pair.
    m_StepImpulses.clear();
    ForEachShapeManifold(*m_Dispatcher,
        [this](const btPersistentManifold* manifold, PxShape* shape0, PxShape* shape1, bool flipped) {
            btVector3 total(0, 0, 0);
            for (int p = 0; p < manifold->getNumContacts(); ++p)
                total += manifold->getContactPoint(p).m_normalWorldOnB * manifold->getContactPoint(p).getAppliedImpulse();
            m_StepImpulses[flipped ? PairKey(shape1, shape0) : PairKey(shape0, shape1)] =
                FromBullet(flipped ? -total : total);
        });
}

void PxScene::collectTouches()
{
    for (TouchMap::iterator it = m_Touches.begin(); it != m_Touches.end(); ++it)
        it->second.seen = false;
    ForEachShapeManifold(*m_Dispatcher,
        [this](const btPersistentManifold* manifold, PxShape* shape0, PxShape* shape1, bool flipped) {
            const PairKey key = flipped ? PairKey(shape1, shape0) : PairKey(shape0, shape1);
            const PairMap::const_iterator pair = m_Pairs.find(key);
            if (pair == m_Pairs.end() || !pair->second.allowed)
                return;
            // Looked up before a node is made: most touches persist.
            std::pair<TouchMap::iterator, bool> inserted = m_Touches.try_emplace(key);
            Touch& touch = inserted.first->second;
            if (inserted.second)
            {
                touch.shapes[0] = const_cast<PxShape*>(key.first);
                touch.shapes[1] = const_cast<PxShape*>(key.second);
                touch.actors[0] = touch.shapes[0]->getActor();
                touch.actors[1] = touch.shapes[1]->getActor();
                const bool trigger0 = (touch.shapes[0]->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0;
                const bool trigger1 = (touch.shapes[1]->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0;
                touch.triggerIndex = trigger0 ? 0 : (trigger1 ? 1 : 2);
                touch.removedShapes = 0;
                touch.removedActors = 0;
                touch.fresh = true;
            }
            else
                touch.fresh = false;
            touch.pairFlags = pair->second.pairFlags;
            touch.solve = pair->second.solve;
            touch.seen = true;
            touch.manifold = manifold;
            touch.flipped = flipped;
        });
}

void PxScene::appendPoints(const Touch& touch)
{
    const btPersistentManifold& manifold = *touch.manifold;
    PxVec3 share(0.0f);
    if (touch.solve && manifold.getNumContacts() > 0)
    {
        const auto found = m_StepImpulses.find(PairKey(touch.shapes[0], touch.shapes[1]));
        if (found != m_StepImpulses.end())
            share = found->second * (1.0f / (PxReal)manifold.getNumContacts());
    }
    for (int i = 0; i < manifold.getNumContacts(); ++i)
    {
        const btManifoldPoint& point = manifold.getContactPoint(i);
        // Bullet's normal points from body 1 towards body 0.
        const PxVec3 normal = FromBullet(touch.flipped ? -point.m_normalWorldOnB : point.m_normalWorldOnB);
        PxContactPairPoint out;
        out.position = FromBullet((point.m_positionWorldOnA + point.m_positionWorldOnB) * 0.5f);
        out.separation = point.getDistance();
        out.normal = normal;
        out.impulse = share;
        m_Points.push_back(out);
    }
}

void PxScene::sendReports()
{
    m_TriggerReports.clear();
    m_Points.clear();
    m_LostKeys.clear();
    if (m_EventCallback == nullptr)
    {
        // Nothing is told: the touches that ended are only let go.
        for (TouchMap::iterator it = m_Touches.begin(); it != m_Touches.end(); ++it)
            if (!it->second.seen)
                m_LostKeys.push_back(it->first);
        for (const PairKey& key : m_LostKeys)
            m_Touches.erase(key);
        return;
    }
    struct Report
    {
        PxContactPairHeader header;
        PxContactPair pair;
        size_t firstPoint;
    };
    std::vector<Report, PxStlAllocator<Report>> contacts;
    for (TouchMap::iterator it = m_Touches.begin(); it != m_Touches.end(); ++it)
    {
        Touch& touch = it->second;
        const PxPairFlags event = !touch.seen ? PxPairFlag::eNOTIFY_TOUCH_LOST
            : touch.fresh ? PxPairFlag::eNOTIFY_TOUCH_FOUND : PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
        if (!touch.seen)
            m_LostKeys.push_back(it->first);
        if ((touch.pairFlags & event) == 0)
            continue;
        if (touch.triggerIndex < 2)
        {
            if (event == PxPairFlag::eNOTIFY_TOUCH_PERSISTS)
                continue;
            const int other = 1 - touch.triggerIndex;
            PxTriggerPair report;
            report.triggerShape = touch.shapes[touch.triggerIndex];
            report.triggerActor = touch.actors[touch.triggerIndex];
            report.otherShape = touch.shapes[other];
            report.otherActor = touch.actors[other];
            report.status = (PxPairFlag::Enum)event;
            report.flags = (PxTriggerPairFlags)(((touch.removedShapes >> touch.triggerIndex) & 1) * PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER |
                ((touch.removedShapes >> other) & 1) * PxTriggerPairFlag::eREMOVED_SHAPE_OTHER);
            m_TriggerReports.push_back(report);
            continue;
        }
        Report report;
        report.header.actors[0] = touch.actors[0];
        report.header.actors[1] = touch.actors[1];
        report.header.flags = touch.removedActors;
        report.pair.shapes[0] = touch.shapes[0];
        report.pair.shapes[1] = touch.shapes[1];
        report.pair.flags = (PxContactPairFlags)(touch.removedShapes | (touch.solve ? PxContactPairFlag::eINTERNAL_HAS_IMPULSES : 0));
        report.pair.events = event;
        report.firstPoint = m_Points.size();
        if (touch.seen && (touch.pairFlags & PxPairFlag::eNOTIFY_CONTACT_POINTS) != 0)
            appendPoints(touch);
        report.pair.contactCount = (PxU32)(m_Points.size() - report.firstPoint);
        contacts.push_back(report);
    }
    for (const PairKey& key : m_LostKeys)
        m_Touches.erase(key);
    if (!m_TriggerReports.empty())
        m_EventCallback->onTrigger(m_TriggerReports.data(), (PxU32)m_TriggerReports.size());
    for (Report& report : contacts)
    {
        // The point buffer no longer grows: its addresses hold.
        report.pair.contactPoints = m_Points.data() + report.firstPoint;
        m_EventCallback->onContact(report.header, &report.pair, 1);
    }
}

void PxScene::release()
{
    fetchResults(true);
    while (m_StepTask.IsInFlight())
        std::this_thread::yield();
    while (!m_Cloths.empty())
        m_Cloths.back()->release();
    // No report follows a released scene: its pairs and touches go at once,
    // not searched shape by shape as each actor leaves.
    m_Pairs.clear();
    m_Touches.clear();
    const btCollisionObjectArray& objects = m_World->getCollisionObjectArray();
    while (objects.size() > 0)
    {
        PxRigidActor* actor = ActorOf(objects[objects.size() - 1]);
        if (actor == nullptr)
        {
            m_World->removeCollisionObject(objects[objects.size() - 1]);
            continue;
        }
        actor->release();
    }
    freeReleasedShapes();
    PxDelete(this);
}
}
