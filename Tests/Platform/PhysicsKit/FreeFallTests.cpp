/*
 * Checks the basic contract of a scene step: how far a body falls, how tasks and completion
 * references are counted, what is refused while a step runs, and what is allocated. Tests that
 * look inside a step set the dispatcher to deferred, so simulate returns with the work still
 * queued and RunQueued finishes it before fetchResults waits.
 */
#include <gtest/gtest.h>

#include "Tests/Platform/PhysicsKit/KitFixture.h"

using namespace physx;

class FreeFallTests : public KitTest
{
};

// Semi-implicit Euler from rest: y(n) = y0 - g dt^2 n(n+1)/2.
TEST_F(FreeFallTests, FallsExactlyOneStepOfDtPerSimulate)
{
    PxMaterial* material = physics->createMaterial(0.5f, 0.5f, 0.0f);
    PxRigidDynamic* body = AddDynamic(PxVec3(0.0f, 10.0f, 0.0f), PxSphereGeometry(0.5f), *material);
    const struct { int steps; float y; } cases[] = {{1, 9.996076f}, {10, 9.78418f}, {25, 8.7247f}, {50, 4.9969f}};
    int done = 0;
    for (const auto& c : cases)
    {
        // The step counts in the table are cumulative, so only the difference is run: 1, 9, 15 and
        // 25 steps. For n = 10 the fall is 9.81 * 0.0004 * 55 = 0.21582.
        Step(0.02f, c.steps - done);
        done = c.steps;
        EXPECT_NEAR(c.y, body->getGlobalPose().p.y, 2e-4f) << c.steps;
    }
    EXPECT_NEAR(-9.81f, body->getLinearVelocity().y, 1e-4f);
}

TEST_F(FreeFallTests, UnitBoxRestsOnAStaticBox)
{
    PxMaterial* material = physics->createMaterial(0.5f, 0.5f, 0.0f);
    AddStaticBox(PxVec3(0.0f, -0.5f, 0.0f), PxVec3(5.0f, 0.5f, 5.0f), *material);
    PxRigidDynamic* box = AddDynamic(PxVec3(0.0f, 1.0f, 0.0f), PxBoxGeometry(PxVec3(0.5f)), *material);
    Step(0.02f, 150);
    // The static box spans y from -1 to 0, so a box of half height 0.5 rests with its centre at
    // 0.5.
    EXPECT_NEAR(0.5f, box->getGlobalPose().p.y, 0.01f);
    EXPECT_NEAR(0.0f, box->getGlobalPose().p.x, 0.01f);
}

TEST_F(FreeFallTests, StepsRunAsOneTaskOfTheDispatcherAndCountTheCompletionDown)
{
    struct Completion : PxLightCpuTask
    {
        void run() override { ++runs; }
        const char* getName() const override { return "completion"; }
        int runs = 0;
    } completion;
    // Gives the completion its first reference, held by the test. simulate adds a second, and the
    // completion cannot run until both are gone.
    completion.setContinuation(*scene->getTaskManager(), nullptr);
    dispatcher.deferred = true;
    scene->simulate(0.02f, &completion);
    EXPECT_EQ(2, completion.getReference());
    completion.removeReference();
    EXPECT_EQ(1, dispatcher.submitted);
    EXPECT_FALSE(scene->fetchResults(false));
    dispatcher.RunQueued();
    // The step dropped the last reference: the completion went to the dispatcher and ran.
    EXPECT_EQ(2, dispatcher.submitted);
    EXPECT_EQ(1, completion.runs);
    EXPECT_TRUE(scene->fetchResults(true));
    // A fetch with no step outstanding also returns true.
    EXPECT_TRUE(scene->fetchResults(true));
}

TEST_F(FreeFallTests, ChangesDuringAStepAreRefusedWithCode8)
{
    PxMaterial* material = physics->createMaterial(0.5f, 0.5f, 0.0f);
    PxRigidDynamic* body = AddDynamic(PxVec3(0.0f, 10.0f, 0.0f), PxSphereGeometry(0.5f), *material);
    dispatcher.deferred = true;
    scene->simulate(0.02f);
    body->setGlobalPose(PxTransform(PxVec3(0.0f, 50.0f, 0.0f)));
    scene->setGravity(PxVec3(0.0f, 0.0f, 0.0f));
    PxShape* shape = nullptr;
    // Reading the shapes is allowed during a step; only the changes around it are counted as
    // errors.
    body->getShapes(&shape, 1);
    shape->setSimulationFilterData(PxFilterData(1, 2, 3, 4));
    scene->simulate(0.02f);
    // The four refusals are the pose, the gravity, the filter data and the second simulate.
    EXPECT_EQ(4, errors.Count(PxErrorCode::eINVALID_OPERATION));
    dispatcher.RunQueued();
    EXPECT_TRUE(scene->fetchResults(true));
    // One step of fall from the old height shows that neither the new pose nor the zero gravity
    // got in.
    EXPECT_NEAR(9.996076f, body->getGlobalPose().p.y, 1e-4f);
    EXPECT_EQ(0u, shape->getSimulationFilterData().word0);
    EXPECT_FLOAT_EQ(-9.81f, scene->getGravity().y);
}

TEST_F(FreeFallTests, BulletAllocatesThroughTheFoundationsAllocator)
{
    // Taken after SetUp, so what the foundation, physics and scene allocated is left out.
    const int before = allocator.total.load();
    PxMaterial* material = physics->createMaterial(0.5f, 0.5f, 0.0f);
    AddDynamic(PxVec3(0.0f, 10.0f, 0.0f), PxSphereGeometry(0.5f), *material);
    Step(0.02f, 2);
    // Bullet's own objects (rigid body, compound, sphere, broadphase proxy) among them.
    EXPECT_GT(allocator.total.load() - before, 4);
}

// Frames that allocate nothing stay so with a physics step in them.
TEST_F(FreeFallTests, StepsOfAnUnchangedSceneAllocateNothing)
{
    const int before = allocator.total.load();
    Step(0.02f, 5);
    // total never goes down, so even a block that was allocated and freed within a step would fail
    // this.
    EXPECT_EQ(before, allocator.total.load());
}
