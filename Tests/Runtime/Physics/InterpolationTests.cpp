/*
 * Rigidbody interpolation is tested with a clock the test controls. SetUp brings the frame clock
 * and the fixed clock together; a test then runs one physics step, moves the frame clock part of a
 * step on with FrameAt, and calls InterpolateRigidbodies. That writes a drawn pose to the
 * transform while the body keeps its simulated one, so the checks compare the two. A fixed step is
 * 0.02 s, and 0.01 is therefore halfway.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Runtime/Physics/PhysicsStep.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"

namespace
{
// The time TestPlatformTime reports; it moves when a test sets it.
double s_PlatformTime = 0.0;
double TestPlatformTime()
{
    return s_PlatformTime;
}
}

class InterpolationTests : public PhysicsSceneTest
{
protected:
    // The clock function is installed before the time manager first reads the time, and the
    // manager is in the context before it is reset.
    void SetUp() override
    {
        s_PlatformTime = 0.0;
        SetPlatformTimeFunction(&TestPlatformTime);
        m_Time = NewObject<TimeManager>();
        m_Time->AwakeFromLoad(kDefaultAwakeFromLoad);
        SetManagerInContext(kTimeManager, m_Time);
        m_Time->ResetTime(true);
        // The first frames after a reset: then the frame clock and the fixed clock meet at 0.02.
        m_Time->Update();
        m_Time->Update();
        // Uses up the fixed steps that are due, so that a test starts with none pending.
        while (m_Time->StepFixedTime())
        {
        }
        ASSERT_NEAR(m_Time->GetFixedTime(), m_Time->GetCurTime(), 1e-6);
    }
    // The bodies go first, while a time manager is still in the context. The context entry is
    // cleared before the manager it points to is deleted.
    void TearDown() override
    {
        PhysicsSceneTest::TearDown();
        SetManagerInContext(kTimeManager, nullptr);
        DeleteObject(m_Time);
        SetPlatformTimeFunction(nullptr);
    }
    // The frame clock `seconds` after the last fixed step.
    void FrameAt(double seconds)
    {
        s_PlatformTime = seconds;
        m_Time->Update();
    }
    // Mode 1 interpolates and mode 2 extrapolates. Gravity is off, so a body moves by exactly its
    // velocity times the step.
    Rigidbody& MakeBody(int mode, const Vector3f& position)
    {
        Kemra::GameObject& gameObject = MakeObject("Body", position);
        AddBox(gameObject, Vector3f(1.0f, 1.0f, 1.0f));
        Rigidbody& body = Add<Rigidbody>(gameObject);
        body.SetUseGravity(false);
        body.SetInterpolation(mode);
        return body;
    }
    TimeManager* m_Time = nullptr;
};

TEST_F(InterpolationTests, BlendFactorIsTheShareOfTheFixedStep)
{
    // The factor is elapsed / fixed held between 0 and 1, while elapsed itself is left as it is:
    // 0.05 / 0.02 = 2.5 becomes 1 and -0.01 becomes 0. Near 100000 neighbouring floats are about
    // 0.008 apart, too coarse for a difference of 0.01.
    struct Case
    {
        double current, lastFixed;
        float fixed, t, elapsed;
    } cases[] = {
        {0.01, 0.0, 0.02f, 0.5f, 0.01f},
        {0.0, 0.0, 0.02f, 0.0f, 0.0f},
        {0.0, 0.01, 0.02f, 0.0f, -0.01f},
        {0.05, 0.0, 0.02f, 1.0f, 0.05f},
        // After a long run the difference is taken in double before it becomes a float.
        {100000.01, 100000.0, 0.02f, 0.5f, 0.01f},
    };
    for (const Case& c : cases)
    {
        float elapsed = 0.0f;
        EXPECT_NEAR(c.t, RigidbodyInterpolationFactor(c.current, c.lastFixed, c.fixed, elapsed), 1e-4f) << c.current;
        EXPECT_NEAR(c.elapsed, elapsed, 1e-6f) << c.current;
    }
}

TEST_F(InterpolationTests, InterpolatingBodyIsDrawnAtTheMidpoint)
{
    Rigidbody& body = MakeBody(1, Vector3f(0.0f, 0.0f, 0.0f));
    // 50 m/s over 0.02 s is 1 unit, so halfway between the old and new pose is 0.5.
    body.SetVelocity(Vector3f(0.0f, 50.0f, 0.0f));
    SimulateStep();
    ASSERT_NEAR(1.0f, body.GetPosition().y, 1e-4f);
    FrameAt(0.01);
    InterpolateRigidbodies();
    EXPECT_NEAR(0.5f, PositionOf(body.GetGameObject()).y, 1e-4f);
    // The kit pose stays where the step put it, and restoring shows it again.
    EXPECT_NEAR(1.0f, body.GetPosition().y, 1e-4f);
    RestoreRigidbodyPoses();
    EXPECT_NEAR(1.0f, PositionOf(body.GetGameObject()).y, 1e-4f);
}

TEST_F(InterpolationTests, AtTheFixedStepInterpolationShowsThePreviousPoseAndExtrapolationTheCurrent)
{
    Rigidbody& interpolated = MakeBody(1, Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody& extrapolated = MakeBody(2, Vector3f(5.0f, 0.0f, 0.0f));
    interpolated.SetVelocity(Vector3f(0.0f, 50.0f, 0.0f));
    extrapolated.SetVelocity(Vector3f(0.0f, 50.0f, 0.0f));
    SimulateStep();
    // The frame clock hasn't moved since the step, so the factor is 0. Interpolation then shows
    // the pose before the step, and extrapolation adds no time to the pose after it.
    InterpolateRigidbodies();
    EXPECT_NEAR(0.0f, PositionOf(interpolated.GetGameObject()).y, 1e-4f);
    EXPECT_NEAR(1.0f, PositionOf(extrapolated.GetGameObject()).y, 1e-4f);
}

TEST_F(InterpolationTests, ExtrapolationTurnsByTheAngularVelocity)
{
    Rigidbody& body = MakeBody(2, Vector3f(0.0f, 0.0f, 0.0f));
    const float pi = 3.14159265f;
    SimulateStep();
    // Set on the actor after the step, so the body is still unturned when the frame is drawn.
    body.GetActor()->setAngularVelocity(physx::PxVec3(0.0f, pi, 0.0f), true);
    FrameAt(0.01);
    InterpolateRigidbodies();
    const Quaternionf rotation = body.GetGameObject().GetTransformComponent()->GetRotation();
    EXPECT_NEAR(0.0f, rotation.x, 1e-6f);
    // The angle is pi * 0.01 = 0.0314159 rad. A quaternion holds the half angle: sin(0.015708) =
    // 0.0157073 for y, and its cosine 0.9998766 for w.
    EXPECT_NEAR(0.0157073f, rotation.y, 1e-6f);
    EXPECT_NEAR(0.0f, rotation.z, 1e-6f);
    EXPECT_NEAR(0.9998766f, rotation.w, 1e-6f);
}

TEST_F(InterpolationTests, SlowSpinIsOnlyTranslated)
{
    Rigidbody& body = MakeBody(2, Vector3f(0.0f, 0.0f, 0.0f));
    SimulateStep();
    body.GetActor()->setLinearVelocity(physx::PxVec3(1.0f, 0.0f, 0.0f), true);
    // A spin this slow is treated as none, which is why the rotation can be compared exactly
    // below, while the position still moves by 1 * 0.01.
    body.GetActor()->setAngularVelocity(physx::PxVec3(0.0f, 1e-6f, 0.0f), true);
    FrameAt(0.01);
    InterpolateRigidbodies();
    Transform& transform = *body.GetGameObject().GetTransformComponent();
    EXPECT_NEAR(0.01f, transform.GetPosition().x, 1e-5f);
    EXPECT_EQ(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), transform.GetRotation());
}

TEST_F(InterpolationTests, DrawnPosesReachNeitherCollidersNorBodies)
{
    Rigidbody& body = MakeBody(1, Vector3f(0.0f, 0.0f, 0.0f));
    body.SetVelocity(Vector3f(0.0f, 50.0f, 0.0f));
    SimulateStep();
    const physx::PxTransform before = body.GetActor()->getGlobalPose();
    // The mark has to be clear beforehand, or the check after the interpolation would prove
    // nothing.
    ASSERT_EQ(0, body.GetInterpolationRecord()->m_PoseReset);
    FrameAt(0.01);
    InterpolateRigidbodies();
    // A body reacting would have been teleported to the drawn pose and marked reset.
    const physx::PxTransform after = body.GetActor()->getGlobalPose();
    EXPECT_FLOAT_EQ(before.p.y, after.p.y);
    EXPECT_EQ(0, body.GetInterpolationRecord()->m_PoseReset);
    // The interpolation must leave both message switches on, or later transform writes would no
    // longer reach the physics objects.
    EXPECT_TRUE(manager->GetColliderTransformMessagesEnabled());
    EXPECT_TRUE(manager->GetRigidbodyTransformMessagesEnabled());
    // Outside the interpolation a Transform write does reach the body.
    body.GetGameObject().GetTransformComponent()->SetPosition(Vector3f(0.0f, 3.0f, 0.0f));
    EXPECT_NEAR(3.0f, body.GetPosition().y, 1e-5f);
    EXPECT_EQ(1, body.GetInterpolationRecord()->m_PoseReset);
}

TEST_F(InterpolationTests, TeleportedBodyIsNotBlended)
{
    Rigidbody& body = MakeBody(1, Vector3f(0.0f, 0.0f, 0.0f));
    SimulateStep();
    // Moving the body after the step marks its pose as reset. A halfway blend would otherwise draw
    // it somewhere between 0 and 4, where it never was.
    body.SetPosition(Vector3f(0.0f, 4.0f, 0.0f));
    FrameAt(0.01);
    InterpolateRigidbodies();
    EXPECT_NEAR(0.0f, PositionOf(body.GetGameObject()).y, 1e-5f) << "the transform keeps what it had; the reset body is skipped";
}
