/*
 * Checks how velocities, foot motion and remembered state become an avatar placement for the
 * frame, and how the feet are then held back, spread apart and given goal weights. Records creates
 * one fresh set of input, memory, output and workspace; a test changes a few fields, calls the
 * kinetra function and reads the result out of the same records. Previous feet, velocities and
 * foot speeds go in through the motion record, while the pivot, the avatar placement and the
 * remembered feet live in the memory record. Since the functions write back into these records,
 * the table-driven tests build new Records inside the loop.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animator/kinetra/Float4Math.h"
#include "Runtime/Animator/kinetra/RootMotion.h"
#include "KinetraExpect.h"
#include "TestHuman.h"

using namespace kinetra;
using kinetra::fixture::ExpectNear4;
using kinetra::fixture::Position;
using kinetra::fixture::TestHuman;
using kinetra::fixture::TestHumanOptions;

namespace
{
// The per-Animator records of the test humanoid, feet goals half a unit apart.
struct Records
{
    explicit Records(const TestHumanOptions& options = TestHumanOptions()) : fixture(options)
    {
        memory::Allocator& allocator = fixture.Allocator();
        input = CreateAvatarInput(fixture.Avatar(), allocator);
        memory = CreateAvatarMemory(fixture.Avatar(), allocator);
        output = CreateAvatarOutput(fixture.Avatar(), allocator);
        workspace = CreateAvatarWorkspace(fixture.Avatar(), 1, 0, allocator);
        // motion and b point into the workspace, so a write through them changes what a function
        // reads when it is handed *r.workspace.
        motion = workspace->m_MotionRecord;
        b = workspace->m_HumanPoseB;
        b->m_GoalArray[0].m_X.t = {-0.25f, 0, 0, 0};
        b->m_GoalArray[1].m_X.t = {0.25f, 0, 0, 0};
        // The previous feet start on the current goals, so neither foot has moved until a test
        // shifts one of these values.
        motion->m_PrevLeftFootX.t = b->m_GoalArray[0].m_X.t;
        motion->m_PrevRightFootX.t = b->m_GoalArray[1].m_X.t;
        // One second makes a velocity and the displacement over the frame the same number, which
        // keeps the expected values below readable.
        motion->m_DeltaTime = 1.0f;
        motion->m_RootPlanarWeight = 1.0f;
    }

    // Declared first so that it is constructed before the records, which are created with its
    // allocator in the constructor body.
    TestHuman fixture;
    AvatarInput* input;
    AvatarMemory* memory;
    AvatarOutput* output;
    AvatarWorkspace* workspace;
    MotionOutput* motion;
    HumanPose* b;
};

// With zero spacing the sideways push adds nothing, so the speed limit alone decides where the
// foot ends up.
TestHumanOptions NoSpacing()
{
    TestHumanOptions options;
    options.feetSpacing = 0.0f;
    return options;
}

// Stabilisation with limits on, after the first frame.
void Limit(Records& r, float dt)
{
    r.memory->m_FirstEval = false;
    r.input->m_FootMotionLimit = true;
    // This is the delta time of the input record; the one in the motion record stays at 1.
    r.input->m_DeltaTime = dt;
}
}

TEST(RootMotionTests, AngularVelocityBecomesARotationOverTheDeltaTime)
{
    MotionOutput motion;
    motion.m_DeltaTime = 1.0f;
    motion.m_AngularVelocity = {0, 1.57079633f, 0, 0};
    // The exact value would be sin(pi/4) = 0.7071068. The expected 0.7070874 is about 2e-5 lower,
    // far beyond the tolerance, so this pins the approximation in use and an exact sine would fail
    // here.
    ExpectNear4({0, 0.7070874f, 0, 0.7070874f}, AngularVelocityToRotation(motion), 2e-7f, "quarter turn");
    motion.m_AngularVelocity = {0, 0, 0, 0};
    ExpectNear4({0, 0, 0, 1}, AngularVelocityToRotation(motion), 0, "no rotation");

    motion.m_Velocity = {1, 2, 3, 0};
    motion.m_DeltaTime = 0.5f;
    xform delta;
    VelocityToDeltaX(delta, motion);
    ExpectNear4({0.5f, 1, 1.5f, 0}, delta.t, 0, "translation");
    ExpectNear4({1, 1, 1, 1}, delta.s, 0, "scale");
}

TEST(RootMotionTests, DeltaRotationGivesAngularVelocityByTheArcSinePolynomial)
{
    MotionOutput motion;
    motion.m_DeltaTime = 1.0f;
    SetAngularVelocityFromDelta(motion, {0, 0.7071068f, 0, 0.7071068f});
    // Half of pi is 1.5707963, about 1.2e-4 more than the expected value, so a library arc sine
    // would miss the 2e-6 tolerance.
    ExpectNear4({0, 1.5706716f, 0, 0}, Position(motion.m_AngularVelocity), 2e-6f, "quarter turn");
    SetAngularVelocityFromDelta(motion, {0, 0, 0, 1});
    ExpectNear4({0, 0, 0, 0}, Position(motion.m_AngularVelocity), 0, "identity");
    // No shortest-arc correction: the long way round stays long.
    SetAngularVelocityFromDelta(motion, {0, 0.7071068f, 0, -0.7071068f});
    // The expected number is the one of the first case, where w was positive: flipping the sign of
    // w alone leaves the y velocity as it was.
    EXPECT_NEAR(1.5706716f, motion.m_AngularVelocity.y, 2e-6f);

    xform delta;
    delta.t = {2, 0, -4, 0};
    delta.q = {0, 0.7071068f, 0, 0.7071068f};
    motion.m_DeltaTime = 2.0f;
    SetVelocitiesFromDeltaX(motion, delta);
    // Translation is divided by the delta time: 2 / 2 = 1 and -4 / 2 = -2. The angular velocity
    // below is halved in the same way.
    ExpectNear4({1, 0, -2, 0}, Position(motion.m_Velocity), 0, "velocity");
    EXPECT_NEAR(1.5706716f / 2, motion.m_AngularVelocity.y, 2e-6f);
    // A zero delta time must give zero velocities instead of a division by zero, and must
    // overwrite the values left by the call above.
    motion.m_DeltaTime = 0.0f;
    SetVelocitiesFromDeltaX(motion, delta);
    ExpectNear4({0, 0, 0, 0}, motion.m_Velocity, 0, "dt 0 velocity");
    ExpectNear4({0, 0, 0, 0}, motion.m_AngularVelocity, 0, "dt 0 angular velocity");
}

TEST(RootMotionTests, PivotSitsBetweenTheFeetByTheirSpeeds)
{
    const struct
    {
        const char* name;
        float leftMoved;
        float rightMoved;
        float planarWeight;
        // Weight 0 puts the pivot on the left foot and 1 on the right, so it leans towards the
        // slower foot. With moves of 0.2 and 0.1 the left share is 0.2 / 0.3 = 2/3, and the pivot
        // lands at x = -0.25 + 0.5 * 2/3 = 0.083. The planar weight fades this back to the middle,
        // 0.5.
        float pivotWeight;
    } cases[] = {
        {"both feet still", 0, 0, 0.3f, 0.5f},
        {"left foot only", 0.2f, 0, 1, 1.0f},
        {"right foot only", 0, 0.2f, 1, 0.0f},
        {"left twice as fast", 0.2f, 0.1f, 1, 0.5f + (2.0f / 3.0f - 0.5f)},
        {"planar weight 0", 0.2f, 0, 0, 0.5f},
    };
    for (const auto& c : cases)
    {
        Records r;
        // Moving the previous position back along z makes the foot appear to have travelled
        // forward by that amount in this frame.
        r.motion->m_PrevLeftFootX.t.z -= c.leftMoved;
        r.motion->m_PrevRightFootX.t.z -= c.rightMoved;
        r.motion->m_RootPlanarWeight = c.planarWeight;
        EvaluateRootMotion(r.fixture.Avatar(), *r.input, *r.memory, *r.output, *r.workspace);
        EXPECT_NEAR(c.pivotWeight, r.memory->m_PivotWeight, 1e-6f) << c.name;
        EXPECT_NEAR(-0.25f + 0.5f * c.pivotWeight, r.memory->m_Pivot.x, 1e-6f) << c.name;
    }
}

TEST(RootMotionTests, DriftIsCorrectedOnTheHorizontalPlaneOnly)
{
    const struct
    {
        const char* name;
        float planarWeight;
        float correction;
        // Both feet are still, so the current pivot is the origin and the drift is the remembered
        // pivot itself. Its y of 0.5 is dropped and the rest is scaled by the correction weight:
        // 0.3 * 0.5 = 0.15 in the second row. A planar weight of 0 switches the correction off.
        float4 expected;
    } cases[] = {
        {"full correction", 1, 1, {0.3f, 0, -0.2f, 0}},
        {"half correction weight", 1, 0.5f, {0.15f, 0, -0.1f, 0}},
        {"planar weight 0", 0, 1, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        Records r;
        r.memory->m_FirstEval = false;
        // The remembered pivot lies off the current one, up and sideways.
        r.memory->m_Pivot = {0.3f, 0.5f, -0.2f, 0};
        r.motion->m_RootPlanarWeight = c.planarWeight;
        r.input->m_PivotCorrectionWeight = c.correction;
        EvaluateRootMotion(r.fixture.Avatar(), *r.input, *r.memory, *r.output, *r.workspace);
        ExpectNear4(c.expected, Position(r.motion->m_Velocity), 1e-6f, c.name);
        ExpectNear4(c.expected, Position(r.output->m_FrameX.t), 1e-6f, c.name);
    }
}

TEST(RootMotionTests, FramePlacementScalesTheDeltaByTheHumanScale)
{
    TestHumanOptions options;
    options.scale = 2.0f;
    Records r(options);
    r.memory->m_AvatarX.t = {10, 0, 0, 0};
    r.motion->m_Velocity = {0, 0, 1.5f, 0};
    // Both feet get the same offset of 1.4, so neither outpaces the other and the pivot has no
    // reason to lean to one side.
    r.motion->m_PrevLeftFootX.t.z = 1.5f - 0.1f;
    r.motion->m_PrevRightFootX.t.z = 1.5f - 0.1f;
    EvaluateRootMotion(r.fixture.Avatar(), *r.input, *r.memory, *r.output, *r.workspace);
    // The step is 1.5 units/s * 1 s * scale 2 = 3 along z, added to the avatar's own position at x
    // = 10, which is not scaled.
    ExpectNear4({10, 0, 3, 0}, Position(r.output->m_FrameX.t), 1e-6f, "placement");

    xform placement;
    AccumulateRootDelta(r.fixture.Avatar(), *r.input, *r.workspace, placement);
    // Only the delta of this frame comes back here; the avatar's x of 10 is not part of it.
    ExpectNear4({0, 0, 3, 0}, Position(placement.t), 1e-6f, "accumulated");
}

TEST(RootMotionTests, FootMovesNoFasterThanRootAndAnimatedFoot)
{
    const struct
    {
        const char* name;
        float dt;
        float footSpeed;
        float goalZ;
        // The foot may cover its allowed speed times dt, starting from z = 0, but never passes the
        // goal. Row two allows 3.0 * 1 = 3 of the 5 asked for, row three 0.5 * 0.5 = 0.25, and in
        // row four the goal at 0.5 lies within the allowance of 0.8.
        float expectedZ;
    } cases[] = {
        {"speeds summing to 0.08 hold the foot", 1, 0.08f, 5, 0},
        {"1.5 units/s is doubled to 3.0", 1, 1.5f, 5, 3.0f},
        {"0.5 units/s over half a second", 0.5f, 0.5f, 5, 0.25f},
        {"a slow goal is reached", 1, 0.8f, 0.5f, 0.5f},
    };
    for (const auto& c : cases)
    {
        Records r(NoSpacing());
        Limit(r, c.dt);
        r.b->m_GoalArray[0].m_X.t = {0, 0, c.goalZ, 0};
        r.motion->m_LeftFootSpeed = c.footSpeed;
        StabilizeFoot(true, r.fixture.Avatar(), *r.input, *r.memory, *r.output, *r.workspace);
        EXPECT_NEAR(c.expectedZ, r.b->m_GoalArray[0].m_X.t.z, 1e-5f) << c.name;
        // The limited position is also what is remembered, so the next frame goes on from where
        // the foot really is and not from the goal it missed.
        EXPECT_NEAR(c.expectedZ, r.memory->m_LeftFootX.t.z, 1e-5f) << c.name;
        EXPECT_EQ(1.0f, r.b->m_GoalArray[0].m_WeightT) << c.name;
        EXPECT_EQ(1.0f, r.b->m_GoalArray[0].m_WeightR) << c.name;
    }
}

TEST(RootMotionTests, FootTurnsNoFasterThanRootAndAnimatedFoot)
{
    const struct
    {
        const char* name;
        float angularSpeed;
        // The allowed angle is the speed times half a second: 4.0 * 0.5 = 2 and 1.0 * 0.5 = 0.5,
        // both short of the three radians asked for. The slowest row is held at zero.
        float expectedAngle;
    } cases[] = {
        {"2.0 rad/s is doubled to 4.0", 2.0f, 2.0f},
        {"0.15 rad/s holds the foot", 0.15f, 0.0f},
        {"1.0 rad/s", 1.0f, 0.5f},
    };
    for (const auto& c : cases)
    {
        // Three radians about y asked for in half a second.
        Records r(NoSpacing());
        Limit(r, 0.5f);
        // A quaternion stores the half angle, hence 1.5 for three radians; the check below doubles
        // the atan2 result to undo this.
        r.b->m_GoalArray[1].m_X.q = {0, std::sin(1.5f), 0, std::cos(1.5f)};
        r.motion->m_RightFootAngularSpeed = c.angularSpeed;
        StabilizeFoot(false, r.fixture.Avatar(), *r.input, *r.memory, *r.output, *r.workspace);
        const float4 q = r.b->m_GoalArray[1].m_X.q;
        EXPECT_NEAR(c.expectedAngle, 2.0f * std::atan2(q.y, q.w), 2e-4f) << c.name;
        ExpectNear4(q, r.memory->m_RightFootX.q, 0, c.name);
    }
}

TEST(RootMotionTests, PausedFrameKeepsTheRememberedFootAndStaysFinite)
{
    Records r(NoSpacing());
    Limit(r, 0.0f);
    r.memory->m_LeftFootX.t = {0.1f, 0, 0.2f, 0};
    r.b->m_GoalArray[0].m_X.t = {3, 0, 3, 0};
    r.b->m_GoalArray[0].m_X.q = Normalize(float4{0, 1, 0, 1});
    // The frame placement is moved as well, to show that a paused frame carries none of it into
    // the foot: the expected x is still the remembered 0.1.
    r.output->m_FrameX.t = {1, 0, 0, 0};
    StabilizeFoot(true, r.fixture.Avatar(), *r.input, *r.memory, *r.output, *r.workspace);
    ExpectNear4({0.1f, 0, 0.2f, 0}, Position(r.b->m_GoalArray[0].m_X.t), 0, "position");
    ExpectNear4({0, 0, 0, 1}, r.b->m_GoalArray[0].m_X.q, 1e-6f, "rotation");
}

TEST(RootMotionTests, FeetArePushedApartOnTheHorizontalPlane)
{
    TestHumanOptions options;
    options.scale = 1.2f;
    options.feetSpacing = 0.05f;
    Records r(options);
    // Goals pitched 30 degrees about x: their z axis points down and forward.
    const float4 pitch = {std::sin(0.2617994f), 0, 0, std::cos(0.2617994f)};
    r.b->m_GoalArray[0].m_X.q = pitch;
    r.b->m_GoalArray[1].m_X.q = pitch;
    r.memory->m_AvatarX.s = {2, 2, 2, 1};
    StabilizeFoot(true, r.fixture.Avatar(), *r.input, *r.memory, *r.output, *r.workspace);
    StabilizeFoot(false, r.fixture.Avatar(), *r.input, *r.memory, *r.output, *r.workspace);
    // Avatar scale, human scale and spacing multiply to 0.12. The cosine is the horizontal length
    // of the pitched z axis, which is flattened but not stretched back to unit length, giving
    // about 0.104. The left foot moves back and the right foot forward by this much.
    const float push = 2.0f * 1.2f * 0.05f * std::cos(0.5235988f);
    ExpectNear4({-0.25f, 0, -push, 0}, Position(r.b->m_GoalArray[0].m_X.t), 1e-6f, "left");
    ExpectNear4({0.25f, 0, push, 0}, Position(r.b->m_GoalArray[1].m_X.t), 1e-6f, "right");
}

TEST(RootMotionTests, HumanStepPosesTheSkeletonAndClearsTheWeights)
{
    Records r;
    HumanPose& a = *r.workspace->m_HumanPoseA;
    a.m_RootX.t = {0, 1, 0, 0};
    r.b->m_RootX.t = {4, 1, 0, 0};
    r.b->m_DoFArray[18] = 0.5f;
    for (HumanGoal& goal : r.b->m_GoalArray)
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0.7f;
    r.b->m_LookAtWeight = {1, 1, 1, 1};
    // With false as the last argument, pose B starts at x = 4 but must come back at the x = 0 of
    // pose A, while its muscle value stays.
    EvaluateHumanSkeleton(r.fixture.Avatar(), *r.input, *r.workspace, *r.memory, *r.output, false);
    // The body placement comes from pose A, the muscles from pose B.
    EXPECT_NEAR(0.0f, r.b->m_RootX.t.x, 1e-6f);
    EXPECT_EQ(0.5f, r.b->m_DoFArray[18]);
    EXPECT_NEAR(0.0f, (*r.output->m_HumanSkeletonLocalPose)[0].t.x, 1e-6f);
    for (const HumanGoal& goal : r.b->m_GoalArray)
        EXPECT_EQ(0.0f, goal.m_WeightT + goal.m_WeightR + goal.m_HintWeightT);
    ExpectNear4({0, 0, 0, 0}, r.b->m_LookAtWeight, 0, "look-at weights");

    // With the evaluated body the placement follows pose B; stabilised feet
    // get full goal weights.
    r.b->m_RootX.t = {4, 1, 0, 0};
    // Unlike the call above, this one leaves weights of 1 on goals 0 and 1 when it returns. Goal 2
    // is no foot goal here and stays at 0.
    r.input->m_StabilizeFeet = true;
    EvaluateHumanSkeleton(r.fixture.Avatar(), *r.input, *r.workspace, *r.memory, *r.output, true);
    EXPECT_NEAR(4.0f, r.b->m_RootX.t.x, 1e-6f);
    EXPECT_NEAR(4.0f, a.m_RootX.t.x, 1e-6f);
    EXPECT_EQ(1.0f, r.b->m_GoalArray[0].m_WeightT);
    EXPECT_EQ(1.0f, r.b->m_GoalArray[1].m_WeightR);
    EXPECT_EQ(0.0f, r.b->m_GoalArray[2].m_WeightT);
}

TEST(RootMotionTests, GenericAvatarsAreLeftUntouched)
{
    TestHuman fixture;
    memory::Allocator& allocator = fixture.Allocator();
    // Only a skeleton is supplied, with no human, so the humanoid steps below have nothing to work
    // on.
    AvatarConstant* plain = CreateAvatarConstant(&fixture.AvatarSkeleton(), nullptr, nullptr, nullptr, nullptr, -1, xform(), allocator);
    AvatarInput* input = CreateAvatarInput(*plain, allocator);
    AvatarMemory* memory = CreateAvatarMemory(*plain, allocator);
    AvatarOutput* output = CreateAvatarOutput(*plain, allocator);
    AvatarWorkspace* workspace = CreateAvatarWorkspace(*plain, 0, 1, allocator);
    // A moving root makes the check meaningful: had the velocity been integrated into the frame
    // placement, its x would be 1 and not 0.
    workspace->m_MotionRecord->m_DeltaTime = 1;
    workspace->m_MotionRecord->m_Velocity = {1, 0, 0, 0};
    EvaluateRootMotion(*plain, *input, *memory, *output, *workspace);
    EvaluateHumanSkeleton(*plain, *input, *workspace, *memory, *output, true);
    EXPECT_EQ(0.5f, memory->m_PivotWeight);
    EXPECT_EQ(0.0f, output->m_FrameX.t.x);
    xform placement;
    AccumulateRootDelta(*plain, *input, *workspace, placement);
    EXPECT_EQ(1.0f, placement.t.x) << "generic root motion is not scaled";
}

TEST(RootMotionTests, AxisQuaternionsComeFromTheTable)
{
    ExpectNear4({0.5f, -0.5f, 0.5f, 0.5f}, GetAxisQuaternion(0), 0, "0");
    ExpectNear4({0.5f, -0.5f, 0.5f, 0.5f}, GetAxisQuaternion(1), 0, "1");
    // Tolerance 0 compares the stored digits themselves. 0.7071070 is not the nearest float to the
    // square root of one half, so a computed quaternion would not pass.
    ExpectNear4({0.7071070f, 0, 0.7071070f, 0}, GetAxisQuaternion(2), 0, "2");
    ExpectNear4({0, 0.7071070f, 0, 0.7071070f}, GetAxisQuaternion(3), 0, "3");
}
