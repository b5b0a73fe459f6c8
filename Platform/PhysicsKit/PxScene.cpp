#include "Platform/PhysicsKit/PxScene.h"

#include <thread>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

#include "Platform/PhysicsKit/BulletConversions.h"
#include "Platform/PhysicsKit/PxMaterial.h"
#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxShape.h"

namespace physx
{
namespace
{
constexpr btScalar kPrimingStep = 1e-6f;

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
    gCompoundCompoundChildShapePairCallback = install ? &ChildShapePairCallback : nullptr;
    gCompoundChildShapePairCallback = install ? &ChildShapePairCallback : nullptr;
    gContactAddedCallback = install ? &ContactAddedCallback : nullptr;
}

PxScene::PxScene(const PxSceneDesc& desc)
    : m_Configuration(new btDefaultCollisionConfiguration()),
      m_Dispatcher(new btCollisionDispatcher(m_Configuration)),
      m_Broadphase(new btDbvtBroadphase()),
      m_Solver(new btSequentialImpulseConstraintSolver()),
      m_World(new btDiscreteDynamicsWorld(m_Dispatcher, m_Broadphase, m_Solver, m_Configuration)),
      m_OverlapFilter(new ActorPairFilter()),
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
    m_World->setGravity(ToBullet(desc.gravity));
    m_World->getSolverInfo().m_restitutionVelocityThreshold = desc.bounceThresholdVelocity;
    // Bullet sizes its per-step storage in the first step: an empty one now
    // keeps that allocation out of the steps of an unchanged scene.
    m_World->stepSimulation(kPrimingStep, 0);
}

PxScene::~PxScene()
{
    delete m_World;
    delete m_OverlapFilter;
    delete m_Solver;
    delete m_Broadphase;
    delete m_Dispatcher;
    delete m_Configuration;
}

void PxScene::setGravity(const PxVec3& gravity)
{
    if (m_Pending)
        return PX_REPORT(PxErrorCode::eINVALID_OPERATION, "PxScene::setGravity: not allowed while the simulation is running.");
    if (!gravity.isFinite())
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxScene::setGravity: invalid float");
    m_Gravity = gravity;
    m_World->setGravity(ToBullet(gravity));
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
    PxRigidActor& rigid = static_cast<PxRigidActor&>(actor);
    if (rigid.getType() == PxActorType::eRIGID_DYNAMIC)
        m_World->addRigidBody(static_cast<PxRigidDynamic&>(rigid).getBulletBody());
    else
        m_World->addCollisionObject(rigid.getBulletObject(), btBroadphaseProxy::StaticFilter,
            btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    actor.m_Scene = this;
}

void PxScene::removeActor(PxActor& actor, bool wakeOnLostTouch)
{
    (void)wakeOnLostTouch;
    if (m_Pending)
        return PX_REPORT(PxErrorCode::eINVALID_OPERATION, "PxScene::removeActor: not allowed while the simulation is running.");
    if (actor.m_Scene != this)
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxScene::removeActor: Actor is not in this scene.");
    PxRigidActor& rigid = static_cast<PxRigidActor&>(actor);
    PxShape* shapes[1];
    for (PxU32 i = 0; rigid.getShapes(shapes, 1, i) == 1; ++i)
        forgetShape(*shapes[0]);
    if (rigid.getType() == PxActorType::eRIGID_DYNAMIC)
        m_World->removeRigidBody(static_cast<PxRigidDynamic&>(rigid).getBulletBody());
    else
        m_World->removeCollisionObject(rigid.getBulletObject());
    actor.m_Scene = nullptr;
}

PxU32 PxScene::getNbActors(PxActorTypeSelectionFlags types) const
{
    PxU32 count = 0;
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
    }
    // Trigger pairs are reported, never solved.
    return entry.allowed && !triggerA && !triggerB;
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
    return true;
}

void PxScene::release()
{
    fetchResults(true);
    while (m_StepTask.IsInFlight())
        std::this_thread::yield();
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
    PxDelete(this);
}
}
