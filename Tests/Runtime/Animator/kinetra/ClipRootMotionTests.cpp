/*
 * Checks how root motion is taken from a clip between two times: the delta time, velocity, turn
 * and placement. Each test fills a TestClip with linear curves, wraps it in an Evaluation that
 * owns the clip's working memory, and calls Run with a previous and a current time. Clips with
 * motion curves cover looping and reversed play, and clips with only root curves cover the
 * projection to the ground. The last test compares repeated composition of a transform with a
 * plain loop.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animator/kinetra/ClipRootMotion.h"
#include "Runtime/Animator/kinetra/Float4Math.h"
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
// Each slot is a curve index with its value at the start and at the stop of the clip, so {0, 0, 1}
// moves x from 0 to 1.
void LinearClip(TestClip& clip, const std::vector<fixture::LinearSlot>& slots, bool loop)
{
    clip.SetLinearSlots(slots, loop);
}

// Keeps a reference, so the clip must outlive it.
struct Evaluation
{
    explicit Evaluation(TestClip& clip) : clip(clip)
    {
        // The memory is sized from the clip's curve count, so the curves must be set before an
        // Evaluation is made.
        memory = CreateClipMemory(clip.GetClip(), GetClipCurveCount(clip.Constant()), allocator);
    }
    ~Evaluation() { DestroyClipMemory(memory, allocator); }
    // Input and output are new for each call; only the clip memory carries over.
    MotionOutput Run(float previous, float time, float direction = 1.0f)
    {
        ClipInput input;
        input.previousTime = previous;
        input.time = time;
        input.direction = direction;
        MotionOutput motion;
        EvaluateClipRootMotion(clip.Constant(), input, motion, *memory);
        return motion;
    }

    TestClip& clip;
    memory::KinetraAllocator allocator{kMemAnimation};
    ClipMemory* memory;
};

TEST(ClipRootMotion, LoopingDeltaAcrossBoundaries)
{
    TestClip clip;
    LinearClip(clip, {{0, 0.0f, 1.0f}}, true);
    Evaluation run(clip);
    struct Row
    {
        float previous, time, direction, velocityX;
    } rows[] = {
        {0.9f, 1.2f, 1.0f, 1.0f},
        {0.9f, 1.2f, -1.0f, -1.0f},
        {0.5f, 2.5f, 1.0f, 1.0f},
        {0.5f, 10.5f, 1.0f, 1.0f},
        {0.5f, 0.6f, 2.0f, 2.0f},
        {1.2f, 0.9f, 1.0f, 1.0f},
    };
    for (const Row& row : rows)
    {
        const MotionOutput motion = run.Run(row.previous, row.time, row.direction);
        const std::string what = std::to_string(row.previous) + " -> " + std::to_string(row.time) + " at " + std::to_string(row.direction);
        EXPECT_NEAR((row.time - row.previous) / std::fabs(row.direction), motion.m_DeltaTime, 1e-6f) << what;
        EXPECT_NEAR(row.velocityX, motion.m_Velocity.x, 1e-4f) << what;
    }
    // The far jump's delta is the distance of ten cycles.
    const MotionOutput far = run.Run(0.5f, 10.5f);
    EXPECT_NEAR(10.0f, far.m_Velocity.x * far.m_DeltaTime, 1e-4f);
    // The delta time is divided by the direction, so 0 needs a case of its own: no time and no
    // velocity.
    EXPECT_EQ(0.0f, run.Run(0.2f, 0.4f, 0.0f).m_DeltaTime);
    ExpectNear4({0, 0, 0, 0}, run.Run(0.2f, 0.4f, 0.0f).m_Velocity, 0, "direction 0");
}

TEST(ClipRootMotion, OneBoundaryComposesThroughStopAndStart)
{
    TestClip clip;
    // The sine of 22.5 degrees, with its cosine in the w curve: half angles of a 45 degree turn
    // about y. With a turn in the clip the order of composition matters, which a pure translation
    // would hide.
    const float turn = 0.38268343f;
    LinearClip(clip, {{0, 0.0f, 2.0f}, {2, 0.0f, 1.0f}, {4, 0.0f, turn}, {6, 1.0f, 0.9238795f}}, true);
    Evaluation run(clip);
    for (float direction : {1.0f, -1.0f})
    {
        ClipInput input;
        input.previousTime = 0.9f;
        input.time = 1.2f;
        input.direction = direction;
        const ClipTimes times = ComputeClipTimes(clip.Constant(), input);
        const xform p = SampleMotionX(clip.Constant(), *run.memory, times.previous);
        const xform x = SampleMotionX(clip.Constant(), *run.memory, times.current);
        xform s = GetMotionStartX(clip.Constant());
        xform e = GetMotionStopX(clip.Constant());
        // Played backwards, the clip leaves through its start and comes in again at its stop.
        if (direction < 0)
            std::swap(s, e);
        // The way from the previous pose to the exit, followed by the way from the entry to the
        // current pose.
        const xform expected = XformMul(XformInvMul(p, e), XformInvMul(s, x));
        // Gets start and stop unswapped, as the function handles the direction itself.
        const xform delta = ComputeClipDelta(clip.Constant(), input, times, x, p, GetMotionStartX(clip.Constant()), GetMotionStopX(clip.Constant()));
        ExpectNear4(Position(expected.t), Position(delta.t), 1e-5f, "delta t");
        ExpectNear4(expected.q, delta.q, 1e-5f, "delta q");
        const MotionOutput motion = run.Run(0.9f, 1.2f, direction);
        // The input times are 0.3 s apart in both directions, so the velocity is the delta over
        // 0.3.
        ExpectNear4(Position(expected.t * (1.0f / 0.3f)), Position(motion.m_Velocity), 1e-4f, "velocity");
        ExpectNear4(Position(x.t), Position(motion.m_MotionX.t), 1e-6f, "motion placement");
    }
}

TEST(ClipRootMotion, EqualTimesOnAStillClipAreIdentity)
{
    TestClip clip;
    LinearClip(clip, {{0, 0.0f, 1.0f}}, false);
    Evaluation run(clip);
    // Equal times give a delta time of 0. The velocity must be exactly 0 and not the result of a
    // division by it, while the placement is still sampled at 0.4.
    const MotionOutput motion = run.Run(0.4f, 0.4f);
    EXPECT_EQ(0.0f, motion.m_DeltaTime);
    ExpectNear4({0, 0, 0, 0}, motion.m_Velocity, 0, "velocity");
    ExpectNear4({0.4f, 0, 0, 0}, Position(motion.m_MotionX.t), 1e-6f, "placement");
    MotionOutput none;
    // A value no evaluation here would produce, to show that the field is not touched.
    none.m_DeltaTime = 5.0f;
    TestClip still;
    Evaluation nothing(still);
    ClipInput input;
    input.time = 0.5f;
    EvaluateClipRootMotion(still.Constant(), input, none, *nothing.memory);
    EXPECT_EQ(5.0f, none.m_DeltaTime) << "a clip without motion or root curves leaves the delta time";
}

// Root curves only: position (1, 0.9, 2) moving +1 in z, tilted about x and
// turning about y.
void RootOnlyClip(TestClip& clip)
{
    LinearClip(clip,
        {{7, 1.0f, 1.0f}, {8, 0.9f, 0.9f}, {9, 2.0f, 3.0f}, {10, 0.2f, 0.2f}, {11, 0.0f, 0.3f}, {13, 0.98f, 0.93f}}, false);
}

TEST(ClipRootMotion, RootOnlyClipsProjectToTheGround)
{
    TestClip clip;
    RootOnlyClip(clip);
    // The level is added to the height: 0.9 + 0.5 = 1.4.
    clip.Constant().m_Level = 0.5f;
    Evaluation run(clip);
    const MotionOutput motion = run.Run(0.0f, 0.5f);
    const xform root = SampleRootX(clip.Constant(), *run.memory, 0.5f);
    ExpectNear4({1.0f, 1.4f, 2.5f, 0}, Position(motion.m_MotionX.t), 1e-5f, "root position plus the level");
    // Dropping x and z and normalising again removes the tilt and keeps the turn about y.
    ExpectNear4(Normalize({0, root.q.y, 0, root.q.w}), motion.m_MotionX.q, 1e-6f, "only the vertical turn");
    ExpectNear4({1.0f, 1.4f, 2.0f, 0}, Position(motion.m_MotionStartX.t), 1e-5f, "start");

    TestClip keep;
    RootOnlyClip(keep);
    keep.Constant().m_KeepOriginalPositionXZ = true;
    keep.Constant().m_KeepOriginalOrientation = true;
    Evaluation kept(keep);
    const MotionOutput relative = kept.Run(0.0f, 0.5f);
    ExpectNear4({0, 0.9f, 0, 0}, Position(relative.m_MotionStartX.t), 1e-6f, "start at x = z = 0");
    ExpectNear4({0, 0, 0, 1}, relative.m_MotionStartX.q, 1e-6f, "start faces forward");
    // Halfway through, z has gone from 2.0 to 2.5, which leaves 0.5 relative to the start. The
    // height is not part of the XZ setting and stays 0.9.
    ExpectNear4({0, 0.9f, 0.5f, 0}, Position(relative.m_MotionX.t), 1e-5f, "offset from the start");

    TestClip blend;
    RootOnlyClip(blend);
    // The turn is taken out of the motion: current and stop rotation equal the start's exactly,
    // hence the tolerance of 0.
    blend.Constant().m_LoopBlendOrientation = true;
    Evaluation blended(blend);
    const MotionOutput still = blended.Run(0.0f, 0.5f);
    ExpectNear4({0, 0, 0, 0}, still.m_AngularVelocity, 1e-6f, "no turn");
    ExpectNear4(still.m_MotionStartX.q, still.m_MotionX.q, 0, "rotation of the start");
    ExpectNear4(still.m_MotionStartX.q, still.m_MotionStopX.q, 0, "stop rotation of the start");
}

TEST(ClipRootMotion, OrientationOffsetTurnsThePlacement)
{
    TestClip clip;
    RootOnlyClip(clip);
    clip.Constant().m_OrientationOffsetY = 90.0f;
    // Keeping the original orientation makes the start face forward, so the offset is the only
    // turn left. 90 degrees about y has a half angle of 45, which makes y and w equal.
    clip.Constant().m_KeepOriginalOrientation = true;
    Evaluation run(clip);
    const MotionOutput motion = run.Run(0.0f, 0.0f);
    ExpectNear4({0, 0.7070874f, 0, 0.7070874f}, motion.m_MotionStartX.q, 1e-6f, "start turned by the offset");
}

TEST(ClipRootMotion, RepeatXformBySquaring)
{
    xform step;
    step.t = {1, 0, 0, 0};
    // With a turn in each step the translations don't simply add up, so a wrong order or count
    // shows.
    step.q = Normalize({0, 0.1f, 0, 1});
    xform slow;
    for (int i = 0; i < 13; ++i)
        slow = XformMul(slow, step);
    // 13 is 8 + 4 + 1, so the squaring meets both set and clear bits. The loop above is the
    // reference.
    const xform fast = RepeatXform(step, 13);
    ExpectNear4(Position(slow.t), Position(fast.t), 1e-4f, "t");
    ExpectNear4(slow.q, fast.q, 1e-5f, "q");
    ExpectNear4({0, 0, 0, 0}, Position(RepeatXform(step, 0).t), 0, "none");
    // A negative count is treated like 0 and does not step backwards.
    ExpectNear4({0, 0, 0, 0}, Position(RepeatXform(step, -3).t), 0, "negative");
}
}
