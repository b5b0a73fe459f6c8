/*
 * Poses a test human with bent limbs, runs the look-at and goal solver on it and measures where
 * bones end up. A test sets targets and weights on the human pose, calls Solve, and then reads
 * bones through FreshGlobal or FrameRotation, which rebuild global transforms from the solved
 * local pose. Results are therefore judged by the local rotations and not by the global pose that
 * the solver leaves behind. The target clamp and the default hints are also tested by direct
 * calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animator/kinetra/HumanIK.h"
#include "Runtime/Animator/kinetra/HumanPoseToSkeleton.h"
#include "KinetraExpect.h"
#include "TestHuman.h"

using namespace kinetra;
using kinetra::fixture::ExpectNear4;
using kinetra::fixture::MakePose;
using kinetra::fixture::Position;
using kinetra::fixture::TestHuman;
using kinetra::fixture::TestHumanOptions;

namespace
{
using namespace HumanNames;

const double kDegree = 3.14159265358979 / 180;

// The fixture's human with bent limbs, its local and global poses and a
// scratch pose.
struct Posed
{
    // The three skeleton poses below are taken from this fixture's allocator and are not freed
    // here, so they must not be used after the fixture is gone.
    TestHuman fixture;
    SkeletonPose* local;
    SkeletonPose* global;
    SkeletonPose* scratch;
    HumanPose pose;

    // The order matters: the default pose is copied first, the bends then replace the rotations of
    // eight bones, and the global pose is computed last so that it matches the bent local pose the
    // solver starts from.
    explicit Posed(const TestHumanOptions& options = TestHumanOptions()) : fixture(options)
    {
        const uint32_t count = fixture.HumanSkeleton().m_NodeCount;
        local = MakePose(fixture.Allocator(), count);
        global = MakePose(fixture.Allocator(), count);
        scratch = MakePose(fixture.Allocator(), count);
        CopySkeletonPose(fixture.DefaultPose(), *local);
        const struct
        {
            int bone;
            float4 muscles;
        } bends[] = {
            {kLeftLowerArm, {0.1f, 0, 0.5f, 0}}, {kRightLowerArm, {-0.1f, 0, 0.4f, 0}}, {kLeftLowerLeg, {0, 0, 0.6f, 0}},
            {kRightLowerLeg, {0.1f, 0, 0.5f, 0}}, {kLeftUpperArm, {0.2f, 0.3f, -0.2f, 0}}, {kRightUpperLeg, {0, 0.2f, 0.3f, 0}},
            {kSpine, {0, 0.1f, 0.1f, 0}}, {kHead, {0.1f, -0.2f, 0, 0}},
        };
        for (const auto& bend : bends)
            MusclesToLocalRotation(fixture.HumanSkeleton(), *local, bend.muscles, fixture.NodeOf(bend.bone));
        Refresh();
        ResetHumanPose(pose);
    }
    // Must run after a direct change to the local pose, or Solve would start from a global pose
    // that no longer matches it.
    void Refresh() { SkeletonPoseToGlobal(fixture.HumanSkeleton(), *local, *global); }
    void Solve() { SolveHumanIK(fixture.GetHuman(), pose, *local, *global, *scratch); }
    // The global xform of `bone` that the local pose gives.
    xform FreshGlobal(int bone)
    {
        // A new pose is allocated on each call, so measuring a bone leaves the stored global pose
        // as it was.
        SkeletonPose* fresh = MakePose(fixture.Allocator(), local->m_Count);
        SkeletonPoseToGlobal(fixture.HumanSkeleton(), *local, *fresh);
        return (*fresh)[fixture.NodeOf(bone)];
    }
    // Gives the global rotation of the bone's axes frame. A local rotation is built as PreQ *
    // muscles * conj(PostQ), so multiplying by PostQ on the right cancels the last factor. The
    // bone must have axes, as the pointer is used unchecked.
    float4 FrameRotation(int bone)
    {
        const SkeletonAxes* axes = fixture.HumanSkeleton().Axes(fixture.NodeOf(bone));
        return Normalize(QuatMul(FreshGlobal(bone).q, axes->m_PostQ));
    }
};

// The cosine is clamped because rounding can carry it slightly past 1, where acos gives NaN. The
// vectors need not be unit length, but they should not be zero: 0 / 0 is turned into -1 by fmax
// and reads as an angle of pi.
float AngleBetween(const float4& a, const float4& b)
{
    const float c = Dot3(a, b) / std::sqrt(Dot3(a, a) * Dot3(b, b));
    return std::acos(std::fmin(1.0f, std::fmax(-1.0f, c)));
}

// Compares rotations and translations but not scales. The actual pose needs at least as many nodes
// as the expected one.
void ExpectSamePose(const SkeletonPose& expected, const SkeletonPose& actual, float tolerance, const std::string& what)
{
    for (uint32_t i = 0; i < expected.m_Count; ++i)
    {
        ExpectNear4(expected[i].q, actual[i].q, tolerance, what + " node " + std::to_string(i));
        ExpectNear4(Position(expected[i].t), Position(actual[i].t), tolerance, what + " node " + std::to_string(i));
    }
}

// Solve writes into the poses in place, so a comparison with the earlier state needs its own copy
// of the nodes.
std::vector<xform> Copy(const SkeletonPose& pose)
{
    return std::vector<xform>(pose.m_X.Get(), pose.m_X.Get() + pose.m_Count);
}
}

TEST(HumanIKTests, LookAtClampPullsTargetsIntoTheCone)
{
    // The eye frame turned and moved; targets at distance 1, `angle` off its
    // look direction (-y) towards its +x.
    const float4 eye = {0.1f, 1.5f, 0.2f, 0};
    const float4 rotation = Normalize(float4{0.2f, -0.3f, 0.1f, 1});
    // At weight 1 a target at 90 degrees lies 0 forward and 1 sideways. It comes out 0.5 forward
    // and 1 sideways, which is atan(1 / 0.5) = 63.43 degrees at distance sqrt(1.25) = 1.1180.
    // Weight 0 leaves the target alone, and a target straight behind ends on the look direction.
    const struct
    {
        float weight;
        double angle, expectedAngle, expectedDistance;
    } cases[] = {
        {0.5f, 60, 60, 1},
        {0.5f, 120, 75.56, 1.0028},
        {0.5f, 180, 0, 1},
        {1.0f, 90, 63.43, 1.1180},
        {1.0f, 180, 0, 1},
        {0.0f, 150, 150, 1},
    };
    const float4 look = QuatRotate(rotation, {0, -1, 0, 0});
    const float4 side = QuatRotate(rotation, {1, 0, 0, 0});
    for (const auto& c : cases)
    {
        const float4 offset = look * (float)std::cos(c.angle * kDegree) + side * (float)std::sin(c.angle * kDegree);
        // Taking the eye position off again leaves a vector from the eye, so its angle and length
        // can be compared directly.
        const float4 clamped = ClampLookAtTarget(eye, rotation, eye + offset, c.weight) - eye;
        const std::string what = "weight " + std::to_string(c.weight) + " angle " + std::to_string(c.angle);
        EXPECT_NEAR(c.expectedAngle * kDegree, AngleBetween(look, clamped), 1e-3) << what;
        EXPECT_NEAR(c.expectedDistance, std::sqrt(Dot3(clamped, clamped)), 1e-3) << what;
        // The pulled target stays in the plane of the look direction and the target.
        EXPECT_NEAR(0.0f, Dot3(clamped, Cross(look, side)), 1e-5f) << what;
    }
}

TEST(HumanIKTests, NoWeightsChangeNothing)
{
    Posed posed;
    posed.pose.m_LookAtPosition = {1, 2, 3, 0};
    posed.pose.m_GoalArray[2].m_X.t = {0.5f, 1, 0.5f, 0};
    // The targets above are set but no weight is, so even a tiny rounding change against these
    // copies counts as a failure: the tolerances below are 0.
    const std::vector<xform> local = Copy(*posed.local), global = Copy(*posed.global);
    posed.Solve();
    for (uint32_t i = 0; i < posed.local->m_Count; ++i)
    {
        ExpectNear4(local[i].q, (*posed.local)[i].q, 0, "local");
        ExpectNear4(global[i].q, (*posed.global)[i].q, 0, "global");
        ExpectNear4(global[i].t, (*posed.global)[i].t, 0, "global");
    }
}

TEST(HumanIKTests, WithoutAChestTheSpineTakesTheWholeBodyWeight)
{
    TestHumanOptions options;
    options.withChest = false;
    Posed posed(options);
    const float4 target = {0.8f, 1.2f, 1.5f, 0};
    posed.pose.m_LookAtPosition = target;
    // The y weight turns the body. The x weight is 0 here and the spine still has to turn, so x
    // does not scale the others.
    posed.pose.m_LookAtWeight = {0, 1, 0, 0};
    // Measured before Solve, because turning the spine moves the head and changes its distance to
    // the target.
    const float distance = Length3(Position(target - posed.FreshGlobal(kHead).t));
    posed.Solve();
    // The head's look ray at the old distance, seen from the spine, now
    // points at the target.
    const float4 spine = Position(posed.FreshGlobal(kSpine).t);
    const float4 head = Position(posed.FreshGlobal(kHead).t);
    // The head looks along -y of its axes frame, so taking away the turned +y steps forward to the
    // looked-at point. Turning the spine keeps that point's distance from the spine, so the test
    // compares directions and does not ask for the point to coincide with the target.
    const float4 ray = head - QuatRotate(posed.FrameRotation(kHead), {0, 1, 0, 0}) * distance - spine;
    EXPECT_LT(AngleBetween(ray, target - spine), 1e-4f);

    Posed withChest;
    withChest.pose.m_LookAtPosition = target;
    withChest.pose.m_LookAtWeight = {0, 1, 0, 0};
    const float4 chestBefore = (*withChest.local)[withChest.fixture.NodeOf(kChest)].q;
    withChest.Solve();
    // The absolute value is needed because q and -q are the same rotation. A value below 0.9999
    // means a turn of more than 2 * acos(0.9999), about 1.6 degrees.
    EXPECT_LT(std::fabs(Dot4(chestBefore, (*withChest.local)[withChest.fixture.NodeOf(kChest)].q)), 0.9999f) << "the chest turns too";
}

TEST(HumanIKTests, OneEyeLooksFromTheHeadAndOnlyThatEyeTurns)
{
    TestHumanOptions options;
    options.withLeftEye = false;
    const float4 target = {-0.6f, 1.9f, 1.2f, 0};
    Posed posed(options);
    posed.pose.m_LookAtPosition = target;
    // The z weight aims the head and the w weight turns the eyes.
    posed.pose.m_LookAtWeight = {0, 0, 1, 1};
    const float4 eyeBefore = (*posed.local)[posed.fixture.NodeOf(kRightEye)].q;
    posed.Solve();
    // With the head as the eye point its -y axis ends on the target.
    const float4 head = Position(posed.FreshGlobal(kHead).t);
    EXPECT_LT(AngleBetween(QuatRotate(posed.FrameRotation(kHead), {0, -1, 0, 0}), target - head), 1e-4f);
    // The eye looks along +x of its axes frame.
    const float4 eye = Position(posed.FreshGlobal(kRightEye).t);
    EXPECT_LT(AngleBetween(QuatRotate(posed.FrameRotation(kRightEye), {1, 0, 0, 0}), target - eye), 1e-4f);
    EXPECT_LT(std::fabs(Dot4(eyeBefore, (*posed.local)[posed.fixture.NodeOf(kRightEye)].q)), 0.9999f);

    // Two eyes: the head aims the eyes' midpoint, both eyes turn.
    Posed both;
    both.pose.m_LookAtPosition = target;
    both.pose.m_LookAtWeight = {0, 0, 1, 1};
    const float4 leftBefore = (*both.local)[both.fixture.NodeOf(kLeftEye)].q;
    both.Solve();
    // Here the aim starts between the eyes, so the head's own axis has to miss the target by a
    // small angle. A result near zero would mean that the head was still used as the eye point.
    EXPECT_GT(AngleBetween(QuatRotate(both.FrameRotation(kHead), {0, -1, 0, 0}), target - Position(both.FreshGlobal(kHead).t)), 1e-3f);
    EXPECT_LT(std::fabs(Dot4(leftBefore, (*both.local)[both.fixture.NodeOf(kLeftEye)].q)), 0.9999f);
}

TEST(HumanIKTests, GoalsWithinReachAreMet)
{
    Posed posed;
    const float4 offsets[HumanPose::kGoalCount] = {{0.05f, 0.08f, 0.06f, 0}, {-0.05f, 0.06f, 0.08f, 0}, {0.05f, -0.08f, 0.06f, 0}, {-0.06f, -0.05f, 0.08f, 0}};
    for (int goal = 0; goal < HumanPose::kGoalCount; ++goal)
    {
        // Moved and drawn in to 80 % of the distance from the limb's top:
        // within reach.
        const float4 top = Position(posed.FreshGlobal(GoalBones(goal).m_Top).t);
        HumanGoal& g = posed.pose.m_GoalArray[goal];
        // The goal is derived from the unsolved pose: the end bone is moved by the offset, and the
        // vector from the limb's top to it is then shortened to 0.8.
        g.m_X.t = top + (Position(posed.FreshGlobal(GoalBones(goal).m_End).t) + offsets[goal] - top) * 0.8f;
        g.m_WeightT = 1;
    }
    posed.Solve();
    for (int goal = 0; goal < HumanPose::kGoalCount; ++goal)
        ExpectNear4(posed.pose.m_GoalArray[goal].m_X.t, Position(posed.FreshGlobal(GoalBones(goal).m_End).t), 2e-3f,
            HumanNames::Bone(GoalBones(goal).m_End));
}

TEST(HumanIKTests, RotationGoalsAreTakenByTheEndBones)
{
    Posed posed;
    for (int goal = 0; goal < HumanPose::kGoalCount; ++goal)
    {
        HumanGoal& g = posed.pose.m_GoalArray[goal];
        g.m_X.q = Normalize(float4{0.3f - 0.1f * (float)goal, 0.2f, -0.4f, 1});
        g.m_WeightR = 1;
    }
    posed.Solve();
    for (int goal = 0; goal < HumanPose::kGoalCount; ++goal)
    {
        const float4 wanted = posed.pose.m_GoalArray[goal].m_X.q;
        const float4 rotation = posed.FrameRotation(GoalBones(goal).m_End);
        // The goal rotation is compared with the end bone's axes frame, not with its raw global
        // rotation. The wanted quaternion is negated when it lies in the opposite half, since the
        // comparison goes by component and q and -q would otherwise differ.
        ExpectNear4(Dot4(rotation, wanted) < 0 ? -wanted : wanted, rotation, 1e-4f, HumanNames::Bone(GoalBones(goal).m_End));
    }
}

TEST(HumanIKTests, WeightsOutsideTheUnitRangeActAsTheirLimits)
{
    const struct
    {
        float weight, clamped;
    } cases[] = {{2.0f, 1.0f}, {-1.0f, 0.0f}};
    for (const auto& c : cases)
    {
        // Two equal humans get the same targets. One takes the weight as given and the other its
        // limit, so 2 must act like 1 and -1 like 0.
        Posed outside, inside;
        for (Posed* p : {&outside, &inside})
        {
            const float weight = p == &outside ? c.weight : c.clamped;
            p->pose.m_LookAtPosition = {0.5f, 1.8f, 1.0f, 0};
            p->pose.m_LookAtWeight = {weight, weight, weight, weight};
            HumanGoal& g = p->pose.m_GoalArray[3];
            g.m_X.t = Position(p->FreshGlobal(kRightHand).t) + float4{-0.1f, -0.1f, 0.2f, 0};
            g.m_X.q = Normalize(float4{0.1f, 0.2f, 0.3f, 1});
            g.m_WeightT = g.m_WeightR = g.m_HintWeightT = weight;
            g.m_HintT = {0.4f, 1.5f, -0.5f, 0};
            p->Solve();
        }
        ExpectSamePose(*inside.local, *outside.local, 1e-6f, "weight " + std::to_string(c.weight));
    }
}

TEST(HumanIKTests, DefaultHintsAreTheElbowOrAPointBeforeTheKnee)
{
    TestHumanOptions options;
    options.scale = 2.0f;
    Posed posed(options);
    for (int goal = 0; goal < HumanPose::kGoalCount; ++goal)
    {
        // This reads the stored global pose while the joint comes from a fresh one. They agree
        // because nothing has changed the local pose since the constructor's refresh.
        const float4 hint = Position(ComputeGoalHint(posed.fixture.GetHuman(), *posed.global, goal));
        const float4 joint = Position(posed.FreshGlobal(GoalBones(goal).m_Middle).t);
        const std::string what = HumanNames::Bone(GoalBones(goal).m_End);
        // Goals 0 and 1 are the feet, 2 and 3 the hands. For a hand the hint is the elbow's own
        // position.
        if (goal >= 2)
        {
            ExpectNear4(joint, hint, 1e-5f, what);
            continue;
        }
        // Forward is -y of the foot's axes frame, not the knee's. At this scale of 2 the hint lies
        // 0.5 in front of the knee.
        const float4 forward = QuatRotate(posed.FrameRotation(GoalBones(goal).m_End), {0, -1, 0, 0});
        ExpectNear4(forward * 0.5f, hint - joint, 1e-5f, what);
    }
}
