/*
 * Checks how clip curves become a human pose and how such poses are subtracted, added, weighted
 * and mirrored. Curve reading goes from a slot in the clip's index array to a position in the
 * value array, and a slot without a curve gets a rest value. The arithmetic tests start from a
 * pose with varied values and compare against it or against the identity pose. Goal and look-at
 * weights lie outside the shared pose comparison, so tests that care about goal weights check them
 * separately.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animator/kinetra/Float4Math.h"
#include "Runtime/Animator/kinetra/HumanPoseCurves.h"
#include "KinetraExpect.h"
#include "TestClip.h"

using namespace kinetra;
using kinetra::fixture::ExpectNear4;
using kinetra::fixture::TestClip;

namespace
{
const xform kIdentity;

// Rotations are compared by component, so a result of -q fails against q although both describe
// the same rotation.
void ExpectXformNear(const xform& expected, const xform& actual, float tolerance, const std::string& what)
{
    ExpectNear4(fixture::Position(expected.t), fixture::Position(actual.t), tolerance, what + " t");
    ExpectNear4(expected.q, actual.q, tolerance, what + " q");
    ExpectNear4(expected.s, actual.s, tolerance, what + " s");
}

// A pose with every touched part away from identity and zero.
HumanPose SomePose()
{
    // Values differ from index to index and the two hands have opposite signs, so a swapped or
    // shifted entry shows up. Muscle i holds 0.01 * (i + 1), and goal g has the position weight
    // 0.25 * g.
    HumanPose pose;
    ResetHumanPose(pose);
    pose.m_RootX.t = {0.1f, 0.9f, -0.3f, 0};
    pose.m_RootX.q = Normalize({0.1f, 0.2f, -0.1f, 0.95f});
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        pose.m_GoalArray[g].m_X.t = {0.2f * (g + 1), -0.1f * g, 0.05f, 0};
        pose.m_GoalArray[g].m_X.q = Normalize({0.05f * g, 0.3f, 0.1f, 0.9f});
        pose.m_GoalArray[g].m_WeightT = 0.25f * g;
    }
    for (int i = 0; i < HumanPose::kDoFCount; ++i)
        pose.m_DoFArray[i] = 0.01f * (i + 1);
    for (int i = 0; i < HandPose::kDoFCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = 0.5f + 0.01f * i;
        pose.m_RightHandPose.m_DoFArray[i] = -0.5f - 0.01f * i;
    }
    for (int j = 0; j < HumanPose::kTDoFCount; ++j)
        pose.m_TDoFArray[j] = {0.1f * (j + 1), 0.2f, -0.1f * j, 0};
    return pose;
}

// Goal weights, hints and the look-at part are not compared here.
void ExpectPoseNear(const HumanPose& expected, const HumanPose& actual, float tolerance, const std::string& what)
{
    ExpectXformNear(expected.m_RootX, actual.m_RootX, tolerance, what + " root");
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
        ExpectXformNear(expected.m_GoalArray[g].m_X, actual.m_GoalArray[g].m_X, tolerance, what + " goal " + std::to_string(g));
    for (int i = 0; i < HumanPose::kDoFCount; ++i)
        EXPECT_NEAR(expected.m_DoFArray[i], actual.m_DoFArray[i], tolerance) << what << " muscle " << i;
    for (int i = 0; i < HandPose::kDoFCount; ++i)
    {
        EXPECT_NEAR(expected.m_LeftHandPose.m_DoFArray[i], actual.m_LeftHandPose.m_DoFArray[i], tolerance) << what << " left finger " << i;
        EXPECT_NEAR(expected.m_RightHandPose.m_DoFArray[i], actual.m_RightHandPose.m_DoFArray[i], tolerance) << what << " right finger " << i;
    }
    for (int j = 0; j < HumanPose::kTDoFCount; ++j)
        ExpectNear4(expected.m_TDoFArray[j], actual.m_TDoFArray[j], tolerance, what + " translation " + std::to_string(j));
}

HumanPose IdentityPose()
{
    HumanPose pose;
    ResetHumanPose(pose);
    return pose;
}

TEST(HumanPoseCurves, ReadsSlotsThroughTheIndexArray)
{
    TestClip clip;
    // Curves: root t (1, 2, 3), root rotation x/w unnormalised (0, 0, 0, 2),
    // muscle 5, right finger 3, translation value 6's y, left foot rotation y
    // only, and start values distinct from the curve values.
    std::vector<float> curves = {1, 2, 3, 0, 2, 0.7f, -0.4f, 0.25f, 1.0f};
    clip.SetConstants(curves);
    ClipMuscleConstant& c = clip.Constant();
    // The array index is the slot and the stored number is the position in the curve values. Slots
    // 7 to 9 are the root position and 10 to 13 its rotation. Slots 11 and 12 stay unset, so the
    // rotation reads (0, 0, 0, 2) and is normalised to (0, 0, 0, 1).
    c.m_IndexArray[7] = 0;
    c.m_IndexArray[8] = 1;
    c.m_IndexArray[9] = 2;
    c.m_IndexArray[10] = 3;
    c.m_IndexArray[13] = 4;
    c.m_IndexArray[kMuscleCurveSlot + 5] = 5;
    c.m_IndexArray[kRightFingerCurveSlot + 3] = 6;
    // Each translation value takes three slots, so y of value 6 is at 3 * 6 + 1 = 19 from the
    // start of the group.
    c.m_IndexArray[kTDoFCurveSlot + 3 * 6 + 1] = 7;
    // A goal's slots hold position first and rotation after it, so offset 4 is the y of the first
    // goal's rotation. It reads 1 and the missing w also reads 1, which normalises to (0, 0.7071,
    // 0, 0.7071).
    c.m_IndexArray[kGoalCurveSlot + 4] = 8;
    // The pose starts with other values, so a part without a curve must be overwritten with its
    // rest value and cannot pass by being left alone.
    HumanPose pose = SomePose();
    pose.m_LookAtWeight = {0.5f, 0, 0, 0};
    CurvesToHumanPose(c, curves.data(), pose);
    ExpectXformNear(xform{{1, 2, 3, 0}, {0, 0, 0, 1}, {1, 1, 1, 1}}, pose.m_RootX, 1e-6f, "root");
    ExpectNear4({0, 0.70710677f, 0, 0.70710677f}, pose.m_GoalArray[0].m_X.q, 1e-6f, "left foot rotation, w missing reads 1");
    ExpectNear4({0, 0, 0, 0}, fixture::Position(pose.m_GoalArray[1].m_X.t), 0, "missing goal position reads 0");
    EXPECT_EQ(0.7f, pose.m_DoFArray[5]);
    EXPECT_EQ(0.0f, pose.m_DoFArray[4]) << "missing muscle reads 0";
    EXPECT_EQ(-0.4f, pose.m_RightHandPose.m_DoFArray[3]);
    ExpectNear4({0, 0.25f, 0, 0}, pose.m_TDoFArray[6], 0, "translation value 6");
    EXPECT_EQ(0.5f, pose.m_LookAtWeight.x) << "look-at is not read";
    EXPECT_EQ(0.25f, pose.m_GoalArray[1].m_WeightT) << "goal weights are not read";

    std::vector<ValueDelta> deltas(curves.size());
    // The first field of a delta is the start value and holds twice the curve value. The 100 in
    // the second field would show at once if the wrong field were read.
    for (size_t i = 0; i < curves.size(); ++i)
        deltas[i] = {curves[i] * 2, 100};
    DeltaStartToHumanPose(c, deltas.data(), pose);
    ExpectNear4({2, 4, 6, 0}, fixture::Position(pose.m_RootX.t), 0, "start values");
    EXPECT_EQ(1.4f, pose.m_DoFArray[5]);

    TestClip none;
    HumanPose empty = SomePose();
    // No slot points to a curve here, so the value array may be null.
    CurvesToHumanPose(none.Constant(), nullptr, empty);
    ExpectXformNear(kIdentity, empty.m_RootX, 0, "no human curves: root");
    // The expected scale is taken from the result itself, which leaves the goal's scale out of the
    // check.
    ExpectXformNear(xform{{0, 0, 0, 0}, {0, 0, 0, 1}, empty.m_GoalArray[3].m_X.s}, empty.m_GoalArray[3].m_X, 0, "no human curves: goal");
    EXPECT_EQ(0.0f, empty.m_DoFArray[51]);
}

TEST(HumanPoseCurves, SubtractAddWeight)
{
    const HumanPose a = SomePose();
    HumanPose difference = a;
    // The output is also the first operand, so the function must cope with writing over its own
    // input.
    HumanPoseSub(difference, difference, a);
    ExpectPoseNear(IdentityPose(), difference, 1e-6f, "a - a");
    EXPECT_EQ(a.m_GoalArray[3].m_WeightT, difference.m_GoalArray[3].m_WeightT) << "weights stay";

    HumanPose sum;
    HumanPoseAdd(sum, a, difference);
    ExpectPoseNear(a, sum, 1e-6f, "a + (a - a)");

    // Composing back: b . (b^-1 . a) is a.
    HumanPose b = IdentityPose();
    b.m_RootX.t = {1, 0, 0, 0};
    b.m_RootX.q = Normalize({0, 0.4f, 0, 0.9f});
    b.m_DoFArray[3] = 0.5f;
    HumanPose relative;
    HumanPoseSub(relative, a, b);
    // Here the output is the second operand. The order counts for the root: b has to be applied on
    // the left to undo the inverse taken in the subtraction.
    HumanPoseAdd(relative, b, relative);
    ExpectPoseNear(a, relative, 1e-5f, "b + (a - b)");

    HumanPose weighted;
    HumanPoseWeight(weighted, a, 0.0f);
    ExpectPoseNear(IdentityPose(), weighted, 1e-6f, "weight 0");
    HumanPose scaled = a;
    // A scale of 2 makes it visible that weighting resets the scale to 1 even at weight 1, where
    // the rest of the pose stays the same.
    scaled.m_RootX.s = {2, 2, 2, 2};
    HumanPoseWeight(scaled, scaled, 1.0f);
    ExpectPoseNear(a, scaled, 1e-6f, "weight 1, scale reset");
    HumanPoseWeight(weighted, a, 0.5f);
    EXPECT_NEAR(0.5f * a.m_DoFArray[7], weighted.m_DoFArray[7], 1e-7f);
    ExpectNear4(QuatWeight(a.m_RootX.q, 0.5f), weighted.m_RootX.q, 1e-7f, "partial rotation");
}

TEST(HumanPoseCurves, MirrorSwapsSidesAndTwiceRestores)
{
    HumanPose pose = SomePose();
    // The feet get different distances so that swapping and negating can be told apart: 0.2 on the
    // left arrives on the right as -0.2, and -0.3 on the right arrives on the left as 0.3.
    pose.m_GoalArray[0].m_X.t = {0.2f, 0.1f, 0.0f, 0};
    pose.m_GoalArray[1].m_X.t = {-0.3f, 0.1f, 0.0f, 0};
    const HumanPose original = pose;
    HumanPoseMirror(pose);
    EXPECT_FLOAT_EQ(-0.2f, pose.m_GoalArray[1].m_X.t.x) << "the left foot becomes the right foot";
    EXPECT_FLOAT_EQ(0.3f, pose.m_GoalArray[0].m_X.t.x);
    EXPECT_EQ(original.m_GoalArray[1].m_WeightT, pose.m_GoalArray[1].m_WeightT) << "weights stay with their slot";
    EXPECT_FLOAT_EQ(-original.m_DoFArray[1], pose.m_DoFArray[1]) << "muscle 1 changes sign";
    EXPECT_FLOAT_EQ(original.m_DoFArray[0], pose.m_DoFArray[0]);
    // A sided muscle moves to its partner: 18 goes 8 places up to 26, while 42 goes 9 places up to
    // 51 and 43 goes 9 down to 34. Muscles 1 and 13 have no partner and change sign in place.
    EXPECT_FLOAT_EQ(original.m_DoFArray[18], pose.m_DoFArray[26]) << "muscle 18 moves to 26";
    EXPECT_FLOAT_EQ(original.m_DoFArray[42], pose.m_DoFArray[51]);
    EXPECT_FLOAT_EQ(original.m_DoFArray[43], pose.m_DoFArray[34]);
    EXPECT_FLOAT_EQ(-original.m_DoFArray[13], pose.m_DoFArray[13]);
    // Finger values change hands but keep their sign.
    EXPECT_EQ(original.m_LeftHandPose.m_DoFArray[2], pose.m_RightHandPose.m_DoFArray[2]);
    // Translation values 3 and 4 form a pair and trade places, while value 0 stays where it is. In
    // both cases x changes sign.
    EXPECT_FLOAT_EQ(-original.m_TDoFArray[4].x, pose.m_TDoFArray[3].x);
    EXPECT_FLOAT_EQ(-original.m_TDoFArray[0].x, pose.m_TDoFArray[0].x);
    EXPECT_FLOAT_EQ(-original.m_RootX.q.y, pose.m_RootX.q.y);
    HumanPoseMirror(pose);
    // Swaps and sign changes lose no precision, so a second mirror must restore the pose exactly
    // and the tolerance is 0.
    ExpectPoseNear(original, pose, 0, "mirrored twice");
}
}
