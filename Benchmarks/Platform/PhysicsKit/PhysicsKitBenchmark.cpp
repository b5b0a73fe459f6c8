#include <benchmark/benchmark.h>

#include <cstdlib>

#include <btBulletDynamicsCommon.h>

#include "Platform/PhysicsKit/PxExtensions.h"
#include "Platform/PhysicsKit/PxPhysics.h"

// One world, built and stepped through the kit's layer and directly in
// Bullet: 400 static boxes on a 20 x 20 grid, 200 spheres falling onto them,
// 100 steps of 0.02 s. Both sides allocate from the C library.
namespace
{
constexpr int kGrid = 20;
constexpr int kSpheres = 200;
constexpr int kSteps = 100;
constexpr float kDt = 0.02f;
constexpr float kSpacing = 1.5f;

float BoxX(int i) { return (float)(i % kGrid) * kSpacing; }
float BoxZ(int i) { return (float)(i / kGrid) * kSpacing; }
float SphereX(int i) { return (float)(i % kGrid) * kSpacing + 0.3f; }
float SphereY(int i) { return 2.0f + (float)(i / kGrid) * 1.2f; }
float SphereZ(int i) { return (float)((i * 7) % kGrid) * kSpacing - 0.2f; }

class MallocAllocator : public physx::PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* ptr) override { std::free(ptr); }
};

class QuietErrors : public physx::PxErrorCallback
{
public:
    void reportError(physx::PxErrorCode::Enum, const char*, const char*, int) override {}
};

// Runs each task at once: the layer's cost, not a job system's.
class InlineDispatcher : public physx::PxCpuDispatcher
{
public:
    void submitTask(physx::PxBaseTask& task) override
    {
        task.run();
        task.release();
    }
    physx::PxU32 getWorkerCount() const override { return 0; }
};

void BM_PhysicsKitBoxesAndSpheres(benchmark::State& state)
{
    MallocAllocator allocator;
    QuietErrors errors;
    InlineDispatcher dispatcher;
    physx::PxFoundation* foundation = physx::PxCreateFoundation(physx::PX_PHYSICS_VERSION, allocator, errors);
    physx::PxPhysics* physics = physx::PxCreatePhysics(physx::PX_PHYSICS_VERSION, *foundation, physx::PxTolerancesScale());
    physx::PxMaterial* material = physics->createMaterial(0.5f, 0.5f, 0.1f);
    int awake = 0;
    for (auto _ : state)
    {
        physx::PxSceneDesc desc(physics->getTolerancesScale());
        desc.gravity = physx::PxVec3(0.0f, -9.81f, 0.0f);
        desc.cpuDispatcher = &dispatcher;
        desc.filterShader = &physx::PxDefaultSimulationFilterShader;
        physx::PxScene* scene = physics->createScene(desc);
        for (int i = 0; i < kGrid * kGrid; ++i)
        {
            physx::PxRigidStatic* box = physics->createRigidStatic(physx::PxTransform(physx::PxVec3(BoxX(i), -0.5f, BoxZ(i))));
            box->createShape(physx::PxBoxGeometry(physx::PxVec3(0.5f)), *material);
            scene->addActor(*box);
        }
        physx::PxRigidDynamic* spheres[kSpheres];
        for (int i = 0; i < kSpheres; ++i)
        {
            spheres[i] = physics->createRigidDynamic(physx::PxTransform(physx::PxVec3(SphereX(i), SphereY(i), SphereZ(i))));
            spheres[i]->createShape(physx::PxSphereGeometry(0.5f), *material);
            scene->addActor(*spheres[i]);
        }
        for (int step = 0; step < kSteps; ++step)
        {
            scene->simulate(kDt);
            scene->fetchResults(true);
        }
        awake = 0;
        for (physx::PxRigidDynamic* sphere : spheres)
            awake += !sphere->isSleeping();
        benchmark::DoNotOptimize(spheres[kSpheres - 1]->getGlobalPose().p.y);
        scene->release();
    }
    state.counters["awake at the end"] = awake;
    physics->release();
    foundation->release();
}
BENCHMARK(BM_PhysicsKitBoxesAndSpheres)->Unit(benchmark::kMillisecond);

// What the kit's bodies are made with when nothing else is said, so that the
// two worlds simulate alike: unit mass and inertia, a sleep speed of 0.1 m/s
// after 0.4 s, angular damping of 0.05 and a bounce threshold of 2 m/s
// (0.2 of the default scale's speed). The kit averages the two materials'
// friction and restitution where Bullet multiplies the objects' own: the
// boxes carry 1, the spheres the material's values.
constexpr float kKitSleepSpeed = 0.1f;
constexpr float kKitAngularDamping = 0.05f;
constexpr float kKitBounceThreshold = 2.0f;
constexpr float kKitDeactivationTime = 0.4f;

void BulletBoxesAndSpheres(benchmark::State& state, bool contactsAtEndPoses)
{
    gDeactivationTime = kKitDeactivationTime;
    int awake = 0;
    for (auto _ : state)
    {
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
        world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
        world.getSolverInfo().m_restitutionVelocityThreshold = kKitBounceThreshold;
        btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
        btSphereShape sphere(0.5f);
        btAlignedObjectArray<btCollisionObject*> objects;
        for (int i = 0; i < kGrid * kGrid; ++i)
        {
            btCollisionObject* object = new btCollisionObject();
            object->setCollisionShape(&box);
            object->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(BoxX(i), -0.5f, BoxZ(i))));
            object->setFriction(1.0f);
            object->setRestitution(1.0f);
            world.addCollisionObject(object, btBroadphaseProxy::StaticFilter,
                btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
            objects.push_back(object);
        }
        const btVector3 inertia(1.0f, 1.0f, 1.0f);
        btRigidBody* last = nullptr;
        for (int i = 0; i < kSpheres; ++i)
        {
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &sphere, inertia);
            info.m_startWorldTransform.setOrigin(btVector3(SphereX(i), SphereY(i), SphereZ(i)));
            info.m_friction = 0.5f;
            info.m_restitution = 0.1f;
            info.m_angularDamping = kKitAngularDamping;
            info.m_linearSleepingThreshold = kKitSleepSpeed;
            info.m_angularSleepingThreshold = kKitSleepSpeed;
            last = new btRigidBody(info);
            world.addRigidBody(last);
            objects.push_back(last);
        }
        for (int step = 0; step < kSteps; ++step)
        {
            world.stepSimulation(kDt, 0);
            if (contactsAtEndPoses)
                world.performDiscreteCollisionDetection();
        }
        awake = 0;
        for (int i = kGrid * kGrid; i < objects.size(); ++i)
            awake += objects[i]->isActive();
        benchmark::DoNotOptimize(last->getWorldTransform().getOrigin().y());
        for (int i = objects.size() - 1; i >= 0; --i)
        {
            world.removeCollisionObject(objects[i]);
            delete objects[i];
        }
    }
    state.counters["awake at the end"] = awake;
}

void BM_PhysicsKitBoxesAndSpheresReferenceBullet(benchmark::State& state)
{
    BulletBoxesAndSpheres(state, false);
}
BENCHMARK(BM_PhysicsKitBoxesAndSpheresReferenceBullet)->Unit(benchmark::kMillisecond);

// The same world, each step followed by a second contact search at the
// poses it ends with, as the kit does to report what touches after a step.
void BM_PhysicsKitBoxesAndSpheresReferenceBulletEndPoseContacts(benchmark::State& state)
{
    BulletBoxesAndSpheres(state, true);
}
BENCHMARK(BM_PhysicsKitBoxesAndSpheresReferenceBulletEndPoseContacts)->Unit(benchmark::kMillisecond);
}
