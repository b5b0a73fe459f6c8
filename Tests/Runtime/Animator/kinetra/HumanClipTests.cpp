/*
 * Runs the humanoid step on a synthetic clip with linear curves and compares its pose and motion
 * with values rebuilt from the clip samplers. WalkClip sets the curves, HumanRun sizes its buffers
 * for that clip and performs one evaluation per Run, and the tests then sample the root, feet and
 * motion again to form the expected result. The curves have to be set before a HumanRun is built,
 * while flags on the clip constant can change between runs. The tests cover motion curves and
 * their absence, height from the feet, match targets, mirroring and loop correction.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animator/kinetra/ClipRootMotion.h"
#include "Runtime/Animator/kinetra/Float4Math.h"
#include "Runtime/Animator/kinetra/HumanClip.h"
#include "Runtime/Animator/kinetra/HumanPoseCurves.h"
#include "Runtime/Core/MemoryLabels.h"
#include "KinetraExpect.h"
#include "TestClip.h"

using namespace kinetra;
using kinetra::fixture::ExpectNear4;
using kinetra::fixture::Position;
using kinetra::fixture::TestClip;

namespace
{
// Compares translation and rotation only; scale is left out.
void ExpectXformNear(const xform& expected, const xform& actual, float tolerance, const std::string& what)
{
    ExpectNear4(Position(expected.t), Position(actual.t), tolerance, what + " t");
    ExpectNear4(expected.q, actual.q, tolerance, what + " q");
}

// One evaluation as the clip playable runs it: previous placements, the
// whole clip at the current time, then the humanoid step.
struct HumanRun
{
    // Keeps a reference to the clip, which must outlive the run. The buffers are sized from the
    // curves the clip has at this moment.
    explicit HumanRun(TestClip& clip) : clip(clip)
    {
        memory = CreateClipMemory(clip.GetClip(), GetClipCurveCount(clip.Constant()), allocator);
        output = CreateClipOutput(clip.GetClip(), allocator);
    }
    ~HumanRun()
    {
        DestroyClipOutput(output, allocator);
        DestroyClipMemory(memory, allocator);
    }
    void Run(const ClipInput& input)
    {
        // The motion record filled here is handed on to EvaluateHumanClip, which needs the earlier
        // placements for speeds, so the same record and memory go through both calls.
        SamplePreviousPlacements(clip.Constant(), input, motion, *memory);
        SampleClip(clip.GetClip(), ComputeClipTimes(clip.Constant(), input).current, *memory, *output);
        ResetHumanPose(pose);
        EvaluateHumanClip(clip.Constant(), input, output->values, motion, pose, *memory);
    }
    // Samples with the run's own memory. In Goal, index 0 is the left foot and 1 the right; both
    // are relative to the body root.
    xform Root(float time) { return SampleRootX(clip.Constant(), *memory, time); }
    xform Goal(float time, int goal) { return SampleGoalX(clip.Constant(), *memory, time, goal); }

    TestClip& clip;
    memory::KinetraAllocator allocator{kMemAnimation};
    ClipMemory* memory;
    ClipOutput* output;
    MotionOutput motion;
    HumanPose pose;
};

ClipInput Input(float previous, float time)
{
    ClipInput input;
    input.previousTime = previous;
    input.time = time;
    return input;
}

// A walking humanoid: motion +2 along x, the body root at hip height
// turning, the left foot moving forward, the right foot still.
void WalkClip(TestClip& clip, bool withMotion)
{
    // Each entry is a curve slot with its values at the start and the end. Slot 7, the root's x,
    // goes from 0 to 2, so it is 1 at time 0.5. Slots 14 and 15 place the left foot and 21 and 22
    // the right foot, relative to the root. Slot 42 + 3 drives entry 3 of the pose's m_DoFArray.
    std::vector<fixture::LinearSlot> slots = {{7, 0.0f, 2.0f}, {8, 1.0f, 1.0f}, {11, 0.0f, 0.2f}, {13, 1.0f, 0.98f},
        {14, -0.1f, 0.3f}, {15, -0.9f, -0.9f}, {21, 0.1f, 0.1f}, {22, -0.95f, -0.95f}, {42 + 3, 0.1f, 0.1f}};
    // Adds the motion's x and its turn about the vertical. Without these slots the placement has
    // to be derived from the body root.
    if (withMotion)
        for (fixture::LinearSlot slot : {fixture::LinearSlot{0, 0.0f, 2.0f}, fixture::LinearSlot{4, 0.0f, 0.1f}, fixture::LinearSlot{6, 1.0f, 0.99f}})
            slots.push_back(slot);
    clip.SetLinearSlots(slots, false);
}

TEST(HumanClip, PoseRootIsRelativeToTheMotionAndGoalsFollow)
{
    TestClip clip;
    WalkClip(clip, true);
    HumanRun run(clip);
    run.Run(Input(0.25f, 0.5f));
    const xform x = SampleMotionX(clip.Constant(), *run.memory, 0.5f);
    // The expected pose root is the body root seen from the motion. A foot is stored relative to
    // the root, so multiplying the two puts it in the same frame.
    const xform root = XformInvMul(x, run.Root(0.5f));
    ExpectXformNear(root, run.pose.m_RootX, 1e-5f, "root");
    ExpectXformNear(XformMul(root, run.Goal(0.5f, 0)), run.pose.m_GoalArray[0].m_X, 1e-5f, "left foot");
    ExpectXformNear(x, run.motion.m_MotionX, 1e-6f, "motion");
    EXPECT_NEAR(0.25f, run.motion.m_DeltaTime, 1e-6f);
    // The displacement is taken in the frame of the earlier motion and divided by the step of
    // 0.25.
    EXPECT_NEAR(XformInvMul(SampleMotionX(clip.Constant(), *run.memory, 0.25f), x).t.x / 0.25f, run.motion.m_Velocity.x, 1e-4f);
    // Foot speeds in curve space: the root carries the feet.
    for (int foot = 0; foot < 2; ++foot)
    {
        const xform now = XformMul(run.Root(0.5f), run.Goal(0.5f, foot));
        const xform before = XformMul(run.Root(0.25f), run.Goal(0.25f, foot));
        const float speed = foot == 0 ? run.motion.m_LeftFootSpeed : run.motion.m_RightFootSpeed;
        EXPECT_NEAR(Length3(now.t - before.t) / 0.25f, speed, 1e-4f) << "foot " << foot;
        EXPECT_LT(0.0f, foot == 0 ? run.motion.m_LeftFootAngularSpeed : run.motion.m_RightFootAngularSpeed) << "the root turns";
        // The earlier foot is expressed relative to the motion at the earlier time, 0.25, not at
        // the current one.
        ExpectXformNear(XformInvMul(SampleMotionX(clip.Constant(), *run.memory, 0.25f), before),
            foot == 0 ? run.motion.m_PrevLeftFootX : run.motion.m_PrevRightFootX, 1e-5f, "previous foot");
    }
}

TEST(HumanClip, WithoutMotionCurvesTheRootIsProjected)
{
    TestClip clip;
    WalkClip(clip, false);
    HumanRun run(clip);
    run.Run(Input(0.25f, 0.5f));
    const xform root = run.Root(0.5f);
    ExpectNear4({1.0f, 1.0f, 0.0f, 0}, Position(run.motion.m_MotionX.t), 1e-5f, "motion position is the root's");
    ExpectNear4({0, 0, 0, 0}, Position(run.pose.m_RootX.t), 1e-5f, "pose root at the placement");
    // Keeping only y and w and normalising gives the turn about the vertical. Undoing it on the
    // left leaves the rotation that should remain in the pose.
    const float4 turn = Normalize({0, root.q.y, 0, root.q.w});
    ExpectNear4(Normalize(QuatMul(QuatConj(turn), root.q)), run.pose.m_RootX.q, 1e-5f, "the non-vertical part");
    EXPECT_EQ(1.0f, run.motion.m_RootPlanarWeight);
    // The flag is read during Run, so the same HumanRun can be used again; the planar weight drops
    // from 1 to 0.
    clip.Constant().m_LoopBlendPositionXZ = true;
    run.Run(Input(0.25f, 0.5f));
    EXPECT_EQ(0.0f, run.motion.m_RootPlanarWeight);
}

TEST(HumanClip, HeightFromFeet)
{
    TestClip clip;
    WalkClip(clip, false);
    ClipMuscleConstant& c = clip.Constant();
    c.m_HeightFromFeet = true;
    // With the root at height 1.0, the stored start feet stand at 0.02 and 0.03. The curves at
    // time 0 put the feet at 0.1 and 0.05, so the height is 0.05, and keeping the original height
    // subtracts the lower start foot: 0.05 - 0.02 = 0.03.
    c.m_StartX.t = {0, 1.0f, 0, 0};
    c.m_LeftFootStartX.t = {-0.1f, -0.98f, 0, 0};
    c.m_RightFootStartX.t = {0.1f, -0.97f, 0, 0};
    HumanRun run(clip);
    run.Run(Input(0.0f, 0.0f));
    EXPECT_NEAR(0.05f, run.motion.m_MotionX.t.y, 1e-5f) << "the lower foot";
    c.m_KeepOriginalPositionY = true;
    run.Run(Input(0.0f, 0.0f));
    EXPECT_NEAR(0.03f, run.motion.m_MotionX.t.y, 1e-5f) << "less the lower start foot";
}

TEST(HumanClip, MatchTargets)
{
    TestClip clip;
    WalkClip(clip, true);
    clip.Constant().m_DeltaPose.m_RootX.t = {-2.0f, 0, 0, 0};
    clip.Constant().m_StartX.t = {0.5f, 1.0f, 0, 0};
    HumanRun run(clip);
    ClipInput input = Input(0.0f, 0.25f);
    input.targetIndex = kTargetLeftFoot;
    input.targetTime = 0.5f;
    run.Run(input);
    const xform x = SampleMotionX(clip.Constant(), *run.memory, 0.25f);
    // The inverse of the current motion, because targets are reported relative to the placement at
    // the current time, 0.25, even when the target time is later.
    const xform inverse = XformInvMul(x, xform());
    ExpectXformNear(XformMul(XformMul(inverse, run.Root(0.5f)), run.Goal(0.5f, 0)), run.motion.m_TargetX, 1e-5f, "left foot at half");

    input.mirror = 1;
    run.Run(input);
    // With mirroring on, a left foot target is taken from the right foot's curves, goal 1, and
    // then mirrored.
    ExpectXformNear(MirrorFootX(XformMul(XformMul(inverse, run.Root(0.5f)), run.Goal(0.5f, 1))), run.motion.m_TargetX, 1e-5f,
        "mirrored: the right foot, mirrored");

    input.mirror = 0;
    input.targetIndex = kTargetRoot;
    input.targetTime = 1.0f;
    run.Run(input);
    xform end;
    // The stored end is the start less the delta: 0.5 - (-2) = 2.5. The root curve ends at 2, so
    // the two sources cannot be confused.
    end.t = {2.5f, 1.0f, 0, 0};
    ExpectXformNear(XformMul(inverse, end), run.motion.m_TargetX, 1e-5f, "exactly 1: the stored end");
    // Values just beside 1 go through ordinary sampling instead, which shows that the stored end
    // is used only on exact equality.
    for (float near : {0.9999f, 1.0001f})
    {
        input.targetTime = near;
        run.Run(input);
        const float time = ComputeInputClipTime(clip.Constant(), input, near);
        ExpectXformNear(XformMul(inverse, run.Root(time)), run.motion.m_TargetX, 1e-5f, "sampled at " + std::to_string(near));
    }
}

TEST(HumanClip, MirroringTwiceCancels)
{
    TestClip clip;
    WalkClip(clip, true);
    HumanRun plain(clip);
    plain.Run(Input(0.25f, 0.5f));
    // The flag on the clip and the one in the input cancel each other. Changing the shared clip
    // here leaves the first result alone, as it is already held in plain.
    clip.Constant().m_Mirror = true;
    ClipInput input = Input(0.25f, 0.5f);
    input.mirror = 1;
    HumanRun twice(clip);
    twice.Run(input);
    ExpectXformNear(plain.pose.m_RootX, twice.pose.m_RootX, 0, "root");
    ExpectXformNear(plain.pose.m_GoalArray[0].m_X, twice.pose.m_GoalArray[0].m_X, 0, "left foot");
    ExpectNear4(plain.motion.m_Velocity, twice.motion.m_Velocity, 0, "velocity");

    // Now the clip's flag acts alone: x changes sign, and left and right foot results trade
    // places.
    input.mirror = 0;
    HumanRun once(clip);
    once.Run(input);
    EXPECT_FLOAT_EQ(-plain.motion.m_Velocity.x, once.motion.m_Velocity.x);
    EXPECT_FLOAT_EQ(plain.motion.m_LeftFootSpeed, once.motion.m_RightFootSpeed);
    EXPECT_FLOAT_EQ(-plain.pose.m_GoalArray[0].m_X.t.x, once.pose.m_GoalArray[1].m_X.t.x);
}

TEST(HumanClip, LoopPoseAddsAFractionOfTheDelta)
{
    TestClip clip;
    WalkClip(clip, false);
    clip.Constant().m_LoopTime = true;
    clip.Constant().m_LoopBlend = true;
    // Starts from a delta pose that corrects nothing, so the first run gives the uncorrected
    // muscle and root for comparison.
    ResetHumanPose(clip.Constant().m_DeltaPose);
    HumanRun run(clip);
    run.Run(Input(0.5f, 0.6f));
    const float plainMuscle = run.pose.m_DoFArray[3];
    const xform plainRoot = run.pose.m_RootX;
    EXPECT_NEAR(0.1f, plainMuscle, 1e-6f) << "an identity delta pose corrects nothing";
    // At time 0.6 the correction is 0.5 * 0.6 = 0.3, added to the curve's 0.1. The root part of
    // the delta is left as reset, so the root must not move.
    clip.Constant().m_DeltaPose.m_DoFArray[3] = 0.5f;
    run.Run(Input(0.5f, 0.6f));
    EXPECT_NEAR(0.1f + 0.3f, run.pose.m_DoFArray[3], 1e-5f) << "0.5 at fraction 0.6";
    ExpectXformNear(plainRoot, run.pose.m_RootX, 1e-6f, "root unchanged");
}
}
