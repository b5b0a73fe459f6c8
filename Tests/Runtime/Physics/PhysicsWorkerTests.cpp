/*
 * Steps physics scenes with job workers present and checks that the results stay sensible: bodies
 * stay above the ground and a cloth sags. The object model and the three workers are started once
 * for the whole test program by a global environment, while PhysicsSceneTest supplies a fresh
 * manager and cleans up the objects for each test. Test bodies therefore neither start nor stop
 * the kit themselves.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/JobQueue.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsStep.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"

namespace
{
// The object model with the kit up and a job system whose workers run the kit's step.
class WorkerStartup : public testing::Environment
{
public:
    void SetUp() override
    {
        StartObjectModel(&RegisterPhysicsTestClasses);
        CreateJobSystem(3);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the workers end before the kit whose steps they run is taken down.
        DestroyJobSystem();
        StopObjectModel();
    }
};
// Registered during static initialisation, because googletest needs it before the tests run;
// googletest then owns and deletes the object. The environment covers each test in the program, so
// tests that start the object model themselves, or expect no job queue, cannot share a binary with
// this one.
testing::Environment* const s_WorkerStartup = testing::AddGlobalTestEnvironment(new WorkerStartup());
}

class PhysicsWorkerTests : public PhysicsSceneTest
{
};

// 200 bodies falling onto a ground and onto each other for 100 steps, the
// kit's step on the job workers while the main thread helps.
TEST_F(PhysicsWorkerTests, TwoHundredBodiesStepOnTheWorkers)
{
    // Without workers the steps could still succeed on the main thread, and the test would pass
    // without testing what it is for.
    ASSERT_GT(GetJobQueueThreadCount(), 0);
    // Centre at -0.5 with a height of 1 puts the top face at y = 0, the level the checks compare
    // with.
    Kemra::GameObject& ground = MakeObject("Ground", Vector3f(0.0f, -0.5f, 0.0f));
    AddBox(ground, Vector3f(100.0f, 1.0f, 100.0f));
    std::vector<Rigidbody*> bodies;
    for (int i = 0; i < 200; ++i)
    {
        // Twenty layers of ten unit boxes. Neighbours are 0.5 apart and layers 0.2 apart, so none
        // overlap at the start; box 199 sits at x = 13.5, y = 23.8.
        Kemra::GameObject& box = MakeObject("Box", Vector3f((float)(i % 10) * 1.5f, 1.0f + (float)(i / 10) * 1.2f, 0.0f));
        AddBox(box, Vector3f(1.0f, 1.0f, 1.0f));
        bodies.push_back(&Add<Rigidbody>(box));
    }
    for (int step = 0; step < 100; ++step)
        SimulateStep();
    for (Rigidbody* body : bodies)
    {
        const Vector3f position = PositionOf(body->GetGameObject());
        // A unit box resting on the ground has its centre near 0.5, so a centre at or below 0
        // means that it sank in or fell through.
        EXPECT_GT(position.y, 0.0f);
        // The transform must have received the pose that the body reached on the workers.
        EXPECT_NEAR(body->GetPosition().y, position.y, 1e-4f);
    }
}

// A cloth in the cloth scene steps on the workers beside the main scene's
// bodies for 100 steps: both scenes' steps run as engine jobs.
TEST_F(PhysicsWorkerTests, TheClothSceneStepsOnTheWorkersBesideTheMainScene)
{
    ASSERT_GT(GetJobQueueThreadCount(), 0);
    Kemra::GameObject& ground = MakeObject("Ground", Vector3f(0.0f, -0.5f, 0.0f));
    AddBox(ground, Vector3f(100.0f, 1.0f, 100.0f));
    Kemra::GameObject& box = MakeObject("Box", Vector3f(0.0f, 2.0f, 0.0f));
    AddBox(box, Vector3f(1.0f, 1.0f, 1.0f));
    Add<Rigidbody>(box);
    physx::PxScene* clothScene = GetClothScene(*GetPhysicsManagerPtr());
    ASSERT_NE(nullptr, clothScene);
    std::vector<physx::PxClothParticle> particles;
    std::vector<physx::PxU16> triangles;
    const int n = 8;
    // An 8 by 8 sheet with a spacing of 1/8. Row 0 has an inverse weight of 0, which pins it; the
    // other rows are free to fall.
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column)
            particles.push_back({physx::PxVec3((float)column / n, 0.0f, (float)row / n), row == 0 ? 0.0f : 1.0f});
    for (int row = 0; row + 1 < n; ++row)
        for (int column = 0; column + 1 < n; ++column)
        {
            // Each cell becomes two triangles: the first has a = 0 and gives (0, 8, 1) and (1, 8,
            // 9). The 49 cells make 98 triangles.
            const physx::PxU16 a = (physx::PxU16)(row * n + column);
            triangles.insert(triangles.end(), {a, (physx::PxU16)(a + n), (physx::PxU16)(a + 1), (physx::PxU16)(a + 1),
                (physx::PxU16)(a + n), (physx::PxU16)(a + n + 1)});
        }
    physx::PxClothMeshDesc desc;
    // Positions and inverse weights are strided views into the same particle array, so the array
    // must not grow or move while the description is in use.
    desc.points = {&particles[0].pos, sizeof(physx::PxClothParticle), (physx::PxU32)particles.size()};
    desc.invMasses = {&particles[0].invWeight, sizeof(physx::PxClothParticle), (physx::PxU32)particles.size()};
    // One stride covers three 16-bit indices, which has to agree with the index flag set below.
    desc.triangles = {triangles.data(), sizeof(physx::PxU16) * 3, (physx::PxU32)(triangles.size() / 3)};
    desc.flags = physx::PxMeshFlag::e16_BIT_INDICES;
    physx::PxClothFabric* fabric = physx::PxClothFabricCreate(*gPhysicsSDK, desc, physx::PxVec3(0, -1, 0), true);
    ASSERT_NE(nullptr, fabric);
    physx::PxCloth* cloth = gPhysicsSDK->createCloth(physx::PxTransform(physx::PxVec3(0, 3, 0)), *fabric, particles.data(), 0);
    // The cloth keeps its own reference to the fabric, so the one from creation can be given up at
    // once.
    fabric->release();
    clothScene->addActor(*cloth);
    for (int step = 0; step < 100; ++step)
    {
        SimulateStep();
        StepClothScene(*clothScene, 1.0f / 60.0f);
    }
    // The sheet starts flat at y = 3 and reaches 0.875 away from its pinned row, so hanging down
    // it gets to about 2.1. Below 2.5 shows that it really swung.
    EXPECT_LT(cloth->getWorldBounds(1.0f).minimum.y, 2.5f);
    EXPECT_GT(PositionOf(box).y, 0.0f);
    // Nothing in the fixture knows about the cloth, so it is released here, before the manager
    // goes.
    cloth->release();
}
