#include <gtest/gtest.h>

#include "Runtime/Core/JobQueue.h"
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
        DestroyJobSystem();
        StopObjectModel();
    }
};
testing::Environment* const s_WorkerStartup = testing::AddGlobalTestEnvironment(new WorkerStartup());
}

class PhysicsWorkerTests : public PhysicsSceneTest
{
};

// 200 bodies falling onto a ground and onto each other for 100 steps, the
// kit's step on the job workers while the main thread helps.
TEST_F(PhysicsWorkerTests, TwoHundredBodiesStepOnTheWorkers)
{
    ASSERT_GT(GetJobQueueThreadCount(), 0);
    Kemra::GameObject& ground = MakeObject("Ground", Vector3f(0.0f, -0.5f, 0.0f));
    AddBox(ground, Vector3f(100.0f, 1.0f, 100.0f));
    std::vector<Rigidbody*> bodies;
    for (int i = 0; i < 200; ++i)
    {
        Kemra::GameObject& box = MakeObject("Box", Vector3f((float)(i % 10) * 1.5f, 1.0f + (float)(i / 10) * 1.2f, 0.0f));
        AddBox(box, Vector3f(1.0f, 1.0f, 1.0f));
        bodies.push_back(&Add<Rigidbody>(box));
    }
    for (int step = 0; step < 100; ++step)
        SimulateStep();
    for (Rigidbody* body : bodies)
    {
        const Vector3f position = PositionOf(body->GetGameObject());
        EXPECT_GT(position.y, 0.0f);
        EXPECT_NEAR(body->GetPosition().y, position.y, 1e-4f);
    }
}
