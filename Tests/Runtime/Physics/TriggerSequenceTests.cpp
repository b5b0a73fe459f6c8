/*
 * Sends a sphere through a trigger box step by step and checks which trigger messages go out in
 * which step, and in what order. Most tests place the trigger and the ball with a recorder
 * component each, then let Run simulate and turn the shared message record into one list of names
 * per step, so step n is found at index n - 1. Expected lists come from Both, which puts the
 * trigger's message before the ball's. The test with two static colliders reads the record
 * directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Physics/PhysicsStep.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"

// A sphere (r 0.5) from x = -3 at 50 m/s, no gravity, through a trigger box of
// size 2 at the origin: it overlaps after steps 2, 3 and 4.
class TriggerSequenceTests : public PhysicsSceneTest
{
protected:
    // The static collider test reads the record without Run's clearing, so nothing from an earlier
    // test may be left in it.
    void SetUp() override { RecordedMessages().clear(); }
    template<class Recorder>
    Collider& MakeTrigger()
    {
        Kemra::GameObject& gameObject = MakeObject("Trigger");
        BoxCollider& box = AddBox(gameObject, Vector3f(2.0f, 2.0f, 2.0f));
        box.SetIsTrigger(true);
        Add<Recorder>(gameObject);
        return box;
    }
    // At 0.02 s a step, 50 m/s is 1 m: x = -2, -1, 0, 1, 2 after steps 1 to 5. Box and sphere
    // overlap while |x| is below 1 + 0.5, hence at -1, 0 and 1. A kinematic ball gets no velocity
    // here and has to be moved by Run's callback.
    template<class Recorder>
    Rigidbody& MakeBall(bool kinematic = false)
    {
        Kemra::GameObject& gameObject = MakeObject("Ball", Vector3f(-3.0f, 0.0f, 0.0f));
        m_Ball = &AddSphere(gameObject, 0.5f);
        Add<Recorder>(gameObject);
        Rigidbody& body = Add<Rigidbody>(gameObject);
        body.SetUseGravity(false);
        body.SetIsKinematic(kinematic);
        if (!kinematic)
            body.SetVelocity(Vector3f(50.0f, 0.0f, 0.0f));
        return body;
    }
    // The messages of each of steps 1 to 6, "Message@Receiver" in order.
    std::vector<std::vector<std::string>> Run(int steps, void (*beforeStep)(TriggerSequenceTests&, int, Rigidbody&), Rigidbody& ball)
    {
        std::vector<std::vector<std::string>> perStep;
        for (int step = 1; step <= steps; ++step)
        {
            if (beforeStep != nullptr)
                beforeStep(*this, step, ball);
            // Cleared after the callback, so that a message caused by the callback itself would
            // not be counted as one of the step.
            RecordedMessages().clear();
            SimulateStep();
            std::vector<std::string> names;
            for (const RecordedMessage& m : RecordedMessages())
                names.push_back(m.message + "@" + m.receiver);
            perStep.push_back(names);
        }
        return perStep;
    }
    static std::vector<std::string> Both(const char* message)
    {
        return {std::string(message) + "@Trigger", std::string(message) + "@Ball"};
    }
    // Gives a kinematic ball the path of the moving one: the target is x = -2 in step 1 and x =
    // -1, the first overlap, in step 2.
    static void MoveKinematic(TriggerSequenceTests&, int step, Rigidbody& ball)
    {
        ball.MovePositionKinematic(Vector3f(-3.0f + (float)step, 0.0f, 0.0f));
    }

public:
    // Public because the toggle lambda reaches it through a reference to the fixture; a test's
    // derived class may not use a protected member that way.
    SphereCollider* m_Ball = nullptr;
};

TEST_F(TriggerSequenceTests, EnterStayAndExitReachBothGameObjects)
{
    MakeTrigger<ContactRecorder>();
    Rigidbody& ball = MakeBall<ContactRecorder>();
    const std::vector<std::vector<std::string>> steps = Run(6, nullptr, ball);
    EXPECT_TRUE(steps[0].empty());
    EXPECT_EQ(Both("OnTriggerEnter"), steps[1]);
    EXPECT_TRUE(steps[2].empty()) << "no game object handles OnTriggerStay";
    EXPECT_EQ(Both("OnTriggerExit"), steps[4]);
    EXPECT_TRUE(steps[5].empty());
}

// Just the trigger carries a StayRecorder, yet the stay is expected at both receivers: one handler
// in the pair is enough.
TEST_F(TriggerSequenceTests, StayArrivesWhenAGameObjectHandlesIt)
{
    MakeTrigger<StayRecorder>();
    Rigidbody& ball = MakeBall<ContactRecorder>();
    const std::vector<std::vector<std::string>> steps = Run(6, nullptr, ball);
    // The step of entry already brings a stay, after both enters, which makes four names.
    std::vector<std::string> enterAndStay = Both("OnTriggerEnter");
    for (const std::string& stay : Both("OnTriggerStay"))
        enterAndStay.push_back(stay);
    EXPECT_TRUE(steps[0].empty());
    EXPECT_EQ(enterAndStay, steps[1]);
    EXPECT_EQ(Both("OnTriggerStay"), steps[2]);
    EXPECT_EQ(Both("OnTriggerStay"), steps[3]);
    EXPECT_EQ(Both("OnTriggerExit"), steps[4]) << "the exit marks the pair removed before the stay pass";
    EXPECT_TRUE(steps[5].empty());
}

TEST_F(TriggerSequenceTests, KinematicBodyEntersAndExits)
{
    MakeTrigger<ContactRecorder>();
    Rigidbody& ball = MakeBall<ContactRecorder>(true);
    const std::vector<std::vector<std::string>> steps = Run(6, &MoveKinematic, ball);
    EXPECT_TRUE(steps[0].empty());
    EXPECT_EQ(Both("OnTriggerEnter"), steps[1]);
    EXPECT_TRUE(steps[2].empty());
    EXPECT_EQ(Both("OnTriggerExit"), steps[4]);
}

// Box and sphere overlap from the start, but neither object has a Rigidbody. The record is not
// cleared between the three steps, so a message in any of them fails the test.
TEST_F(TriggerSequenceTests, StaticColliderInAStaticTriggerGetsNothing)
{
    MakeTrigger<StayRecorder>();
    Kemra::GameObject& rock = MakeObject("Rock");
    AddSphere(rock, 0.5f);
    Add<StayRecorder>(rock);
    for (int i = 0; i < 3; ++i)
        SimulateStep();
    EXPECT_TRUE(RecordedMessages().empty());
}

// The body moves on while its collider is off. It is at x = 1 when the collider is back in step 4,
// still inside, so the pair counts as new; at x = 2 in step 5 it leaves normally.
TEST_F(TriggerSequenceTests, DisabledColliderLeavesWithoutExitAndReentersWhenEnabled)
{
    MakeTrigger<ContactRecorder>();
    Rigidbody& ball = MakeBall<ContactRecorder>();
    auto toggle = [](TriggerSequenceTests& test, int step, Rigidbody&) {
        if (step == 3)
            test.m_Ball->SetEnabled(false);
        if (step == 4)
            test.m_Ball->SetEnabled(true);
    };
    const std::vector<std::vector<std::string>> steps = Run(6, toggle, ball);
    EXPECT_EQ(Both("OnTriggerEnter"), steps[1]);
    EXPECT_TRUE(steps[2].empty()) << "disabling drops the pair without an exit";
    EXPECT_EQ(Both("OnTriggerEnter"), steps[3]);
    EXPECT_EQ(Both("OnTriggerExit"), steps[4]);
}

TEST_F(TriggerSequenceTests, PairLostInTheNextStepGetsNoStayWithItsExit)
{
    MakeTrigger<StayRecorder>();
    Rigidbody& ball = MakeBall<ContactRecorder>();
    // Three metres a step: overlapping only after step 1 (x = 0).
    ball.SetVelocity(Vector3f(150.0f, 0.0f, 0.0f));
    const std::vector<std::vector<std::string>> steps = Run(3, nullptr, ball);
    std::vector<std::string> enterAndStay = Both("OnTriggerEnter");
    for (const std::string& stay : Both("OnTriggerStay"))
        enterAndStay.push_back(stay);
    EXPECT_EQ(enterAndStay, steps[0]);
    // At x = 3 the sphere is clear of the box. The handler for stays is present, so this list
    // shows that a lost pair gets the exit alone.
    EXPECT_EQ(Both("OnTriggerExit"), steps[1]);
    EXPECT_TRUE(steps[2].empty());
}
