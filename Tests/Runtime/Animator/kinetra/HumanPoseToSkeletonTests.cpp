/*
 * Checks the way from a human pose to skeleton transforms: muscle values become joint rotations
 * through limits and axes, and the body is then placed by its centre of mass. Small tests run one
 * joint on a skeleton of one node. Larger ones go through Convert, which runs the whole conversion
 * on a test human and rebuilds the global pose from the local result. A placement pose gives the
 * root, while an optional second pose supplies muscles and hand goals. Further tests cover absent
 * bones, longer default poses, zero mass and the copy helpers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animator/kinetra/HumanPoseToSkeleton.h"
#include "KinetraExpect.h"
#include "TestHuman.h"

using namespace kinetra;
using kinetra::fixture::ExpectNear4;
using kinetra::fixture::Position;
using kinetra::fixture::MakePose;
using kinetra::fixture::MakeSkeleton;
using kinetra::fixture::TestHuman;
using kinetra::fixture::TestHumanOptions;

namespace
{
using namespace HumanNames;

// One node with the given joint axes; the rotation the muscles give it.
float4 RotationOf(const SkeletonAxes& axes, const float4& muscles)
{
    // The skeleton and the pose live in this local buffer, so the rotation is returned by value.
    std::vector<uint8_t> bytes(4096);
    memory::InPlaceAllocator allocator(bytes.data(), bytes.size());
    const Skeleton* skeleton = MakeSkeleton(allocator, {-1}, {1}, {0}, {axes});
    SkeletonPose* pose = MakePose(allocator, 1);
    MusclesToLocalRotation(*skeleton, *pose, muscles, 0);
    return (*pose)[0].q;
}

// Signs and frames keep their defaults, so a joint made here shows the effect of its type and
// limits alone.
SkeletonAxes Limits(int type, float4 lo, float4 hi)
{
    SkeletonAxes axes;
    axes.m_Type = type;
    axes.m_LimitMin = lo;
    axes.m_LimitMax = hi;
    return axes;
}

// A placement pose: root and goals somewhere off the origin.
HumanPose PlacementPose()
{
    // Goals 0 to 3 get different positions and rotations. The x scale of 1.5 is there so that a
    // shift along a goal's own axis shows whether the scale is applied.
    HumanPose pose;
    ResetHumanPose(pose);
    pose.m_RootX.t = {0.2f, 0.9f, -0.1f, 0};
    pose.m_RootX.q = Normalize(float4{0, 0.3f, 0, 1});
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        pose.m_GoalArray[g].m_X.t = {0.1f * (float)g, 0.05f, 0.3f, 0};
        pose.m_GoalArray[g].m_X.q = Normalize(float4{0, 0, 0.2f * (float)g, 1});
        pose.m_GoalArray[g].m_X.s = {1.5f, 1, 1, 1};
    }
    return pose;
}

// Both turned and moved, so multiplying the transforms in the wrong order gives a different place.
xform AvatarPlacement()
{
    xform x;
    x.t = {1, 0, 2, 0};
    x.q = Normalize(float4{0, -0.5f, 0, 1});
    return x;
}

// The conversion with every muscle at `muscles` and its local and global
// poses; the global pose recomputed from the local one.
struct Converted
{
    HumanPose output;
    SkeletonPose* local;
    SkeletonPose* global;
};

// The poses in the result belong to the fixture's allocator and must not be used after the fixture
// is gone. Without a muscle pose, the placement pose drives the limbs as well.
Converted Convert(TestHuman& fixture, const HumanPose& placement, const HumanPose* muscles = nullptr, const xform& avatarX = AvatarPlacement())
{
    Converted result;
    ResetHumanPose(result.output);
    const uint32_t count = fixture.HumanSkeleton().m_NodeCount;
    result.local = MakePose(fixture.Allocator(), count);
    result.global = MakePose(fixture.Allocator(), count);
    HumanPoseToSkeleton(fixture.GetHuman(), placement, muscles, avatarX, result.output, *result.local, *result.global);
    SkeletonPoseToGlobal(fixture.HumanSkeleton(), *result.local, *result.global);
    return result;
}
}

TEST(HumanPoseToSkeletonTests, MusclesBecomeRotationsThroughTheLimits)
{
    // The four joints differ in type alone. Types 1 and 2 add a y part equal to the product of the
    // x and z half-angle tangents, positive for 1 and negative for 2. Type 0 has no such part.
    const SkeletonAxes limited[4] = {Limits(1, {-0.5f, -0.5f, -0.5f, 0}, {0.8f, 0.7f, 1.2f, 0}), Limits(2, {-0.5f, -0.5f, -0.5f, 0}, {0.8f, 0.7f, 1.2f, 0}),
        Limits(0, {-0.5f, -0.5f, -0.5f, 0}, {0.8f, 0.7f, 1.2f, 0}), Limits(3, {-0.5f, -0.5f, -0.5f, 0}, {0.8f, 0.7f, 1.2f, 0})};
    // Muscle 0.5 on a maximum of 0.8 is 0.4 radians, with a half-angle tangent near 0.203. On a
    // maximum of 1.2 it is 0.6 radians, with a tangent near 0.309. Normalising (0.203, 0, 0.309,
    // 1) gives the plain case. Type 3 gets 0.4 and 0.6 directly and so lands on the type 1 result.
    // With limits of the wrong sign, the muscle -0.4 is itself the angle, and sin(-0.2) is about
    // -0.199.
    const struct
    {
        const char* name;
        SkeletonAxes axes;
        float4 muscles;
        float4 expected;
        float tolerance;
    } cases[] = {
        // Expected values: the half-angle tangents from the runtime's sine
        // and cosine polynomial, worked out in double precision.
        {"type 1", limited[0], {0.5f, 0, 0.5f, 0}, {0.1898631f, 0.0587548f, 0.2897297f, 0.9362460f}, 3e-6f},
        {"type 2", limited[1], {0.5f, 0, 0.5f, 0}, {0.1898631f, -0.0587548f, 0.2897297f, 0.9362460f}, 3e-6f},
        {"plain type", limited[2], {0.5f, 0, 0.5f, 0}, {0.1901916f, 0, 0.2902311f, 0.9378662f}, 3e-6f},
        {"type 3 takes raw radians", limited[3], {0.4f, 0, 0.6f, 0}, {0.18986f, 0.05875f, 0.28973f, 0.93625f}, 1e-4f},
        {"+1 gives the maximum", limited[2], {1, 0, 0, 0}, {0.3895289f, 0, 0, 0.9210142f}, 3e-6f},
        {"-1 gives the minimum", limited[2], {-1, 0, 0, 0}, {-0.2474991f, 0, 0, 0.9688881f}, 3e-6f},
        {"a zero limit gives 0", Limits(0, {0, 0, 0, 0}, {0, 0, 0, 0}), {0.7f, -0.3f, 1, 0}, {0, 0, 0, 1}, 0},
        {"a limit of the other sign takes the muscle", Limits(0, {0.25f, 0, 0, 0}, {-0.25f, 0, 0, 0}), {-0.4f, 0, 0, 0},
            {-0.1987463f, 0, 0, 0.9800510f}, 3e-6f},
    };
    for (const auto& c : cases)
        ExpectNear4(c.expected, RotationOf(c.axes, c.muscles), c.tolerance, c.name);
}

TEST(HumanPoseToSkeletonTests, AxesSignsAndFramesApplyAroundTheMuscleRotation)
{
    SkeletonAxes axes = Limits(0, {-1, -1, -1, 0}, {0.8f, 0.7f, 1.2f, 0});
    const float4 plain = RotationOf(axes, {1, 0, 0, 0});
    // The sign acts on the angle, so the x part flips while w stays the same.
    axes.m_Sgn = {-1, 1, 1, 1};
    ExpectNear4({-plain.x, 0, 0, plain.w}, RotationOf(axes, {1, 0, 0, 0}), 1e-6f, "negative sign");
    axes.m_Sgn = {1, 1, 1, 1};
    axes.m_PreQ = Normalize(float4{0, 0.2f, 0, 1});
    axes.m_PostQ = Normalize(float4{0.1f, 0, 0.3f, 1});
    // The order is PreQ, then the muscle rotation, then the inverse of PostQ. Swapping the frames
    // or leaving out the inverse gives another rotation.
    ExpectNear4(Normalize(QuatMul(QuatMul(axes.m_PreQ, plain), QuatConj(axes.m_PostQ))), RotationOf(axes, {1, 0, 0, 0}), 1e-6f, "frames");

    // A node without axes takes the muscles as a quaternion's vector part.
    std::vector<uint8_t> bytes(4096);
    memory::InPlaceAllocator allocator(bytes.data(), bytes.size());
    const Skeleton* bare = MakeSkeleton(allocator, {-1}, {1});
    SkeletonPose* pose = MakePose(allocator, 1);
    // The missing w is taken as 1 before normalising.
    MusclesToLocalRotation(*bare, *pose, {0.1f, 0.2f, 0.3f, 0}, 0);
    ExpectNear4(Normalize(float4{0.1f, 0.2f, 0.3f, 1}), (*pose)[0].q, 1e-6f, "no axes");
}

TEST(HumanPoseToSkeletonTests, ZeroMusclesGiveTheJointFramesAndPlaceTheMassCentreOnTheRoot)
{
    TestHuman fixture;
    const HumanPose placement = PlacementPose();
    const Converted converted = Convert(fixture, placement);
    const Skeleton& skeleton = fixture.HumanSkeleton();
    const int32_t hips = fixture.NodeOf(kHips);
    // Node 0 and the hips are left out; the hips carry the body's placement and not a plain joint
    // frame. For the other nodes zero muscles mean an identity rotation in the middle, which
    // leaves PreQ * conj(PostQ). The axes pointer is used unchecked, so these nodes must have
    // axes.
    for (uint32_t node = 1; node < skeleton.m_NodeCount; ++node)
    {
        if ((int32_t)node == hips)
            continue;
        const SkeletonAxes& axes = *skeleton.Axes((int32_t)node);
        ExpectNear4(Normalize(QuatMul(axes.m_PreQ, QuatConj(axes.m_PostQ))), (*converted.local)[node].q, 1e-6f, "node " + std::to_string(node));
        ExpectNear4(fixture.DefaultPose()[node].t, (*converted.local)[node].t, 0, "translation kept");
    }
    const xform root = XformMul(AvatarPlacement(), placement.m_RootX);
    ExpectNear4(Position(root.t), Position(converted.output.m_RootX.t), 1e-6f, "root placed by the avatar");
    // The body frame is computed again from the finished skeleton. If it lands on the placed root,
    // the hips were moved and turned by the right amount.
    const xform body = ComputeBodyX(fixture.GetHuman(), *converted.global);
    ExpectNear4(Position(root.t), Position(body.t), 1e-5f, "mass centre on the root");
    ExpectNear4(root.q, body.q, 1e-5f, "body frame on the root");
}

TEST(HumanPoseToSkeletonTests, FootGoalsMoveBackAlongTheirOwnAxis)
{
    TestHumanOptions options;
    options.scale = 1.25f;
    TestHuman fixture(options);
    const HumanPose placement = PlacementPose();
    const Converted converted = Convert(fixture, placement);
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        xform goal = placement.m_GoalArray[g].m_X;
        // The human's scale is applied to the goal's position before the avatar placement. Scaling
        // afterwards would stretch the avatar's own offset too.
        goal.t = goal.t * 1.25f;
        goal = XformMul(AvatarPlacement(), goal);
        // Feet are shifted last, by 0.08 times the goal's x scale along -x of the placed goal's
        // own frame.
        if (g < 2)
            goal.t = goal.t + QuatRotate(goal.q, float4{-0.08f * goal.s.x, 0, 0, 0});
        ExpectNear4(Position(goal.t), Position(converted.output.m_GoalArray[g].m_X.t), 1e-5f, "goal " + std::to_string(g));
    }
    // The hands keep their placed position: the shift is the feet's alone.
    const float4 moved = converted.output.m_GoalArray[0].m_X.t - XformMul(AvatarPlacement(), [&] {
        xform goal = placement.m_GoalArray[0].m_X;
        goal.t = goal.t * 1.25f;
        return goal;
    }()).t;
    // The shift is 0.08 * 1.5 = 0.12. The goal's x scale enters it, the human's scale of 1.25 does
    // not.
    EXPECT_NEAR(0.08f * 1.5f, Length3(moved), 1e-5f);
}

TEST(HumanPoseToSkeletonTests, MusclesOfAbsentBonesFoldOntoTheirNeighbours)
{
    // Neck and chest muscles pass on in full, shoulder muscles in part. With no left shoulder,
    // muscle 35 at 1 adds 0.28125 to muscle 37, which goes from 0.25 to 0.53125.
    const struct
    {
        const char* name;
        TestHumanOptions options;
        std::vector<int> from;
        std::vector<int> onto;
        std::vector<float> share;
    } cases[] = {
        {"no neck", [] { TestHumanOptions o; o.withNeck = false; return o; }(), {6, 7, 8}, {9, 10, 11}, {1, 1, 1}},
        {"no chest", [] { TestHumanOptions o; o.withChest = false; return o; }(), {3, 4, 5}, {0, 1, 2}, {1, 1, 1}},
        {"no left shoulder", [] { TestHumanOptions o; o.withLeftShoulder = false; return o; }(), {34, 35}, {36, 37}, {0.15f, 0.28125f}},
    };
    for (const auto& c : cases)
    {
        TestHuman fixture(c.options);
        HumanPose pose;
        ResetHumanPose(pose);
        for (size_t i = 0; i < c.from.size(); ++i)
        {
            pose.m_DoFArray[c.from[i]] = 1.0f;
            // The receiving muscle starts away from zero, so adding to it can be told from
            // overwriting it.
            pose.m_DoFArray[c.onto[i]] = 0.25f;
        }
        pose.m_DoFArray[43] = 0.5f;
        FoldMissingBoneMuscles(fixture.GetHuman(), pose);
        for (size_t i = 0; i < c.from.size(); ++i)
        {
            // The source must be cleared, or folding the same pose again would add its share a
            // second time.
            EXPECT_EQ(0.0f, pose.m_DoFArray[c.from[i]]) << c.name;
            EXPECT_FLOAT_EQ(0.25f + c.share[i], pose.m_DoFArray[c.onto[i]]) << c.name;
        }
        EXPECT_EQ(0.5f, pose.m_DoFArray[43]) << c.name << ": present bones keep their muscles";
    }
}

TEST(HumanPoseToSkeletonTests, BodyMusclesDriveTheirBonesAndHipsStayUnrotated)
{
    TestHuman fixture;
    HumanPose pose = PlacementPose();
    pose.m_DoFArray[36] = 0.5f;  // Left Arm Down-Up: z of the left upper arm
    // A hand has four values per finger, so finger 1 and value 2 give index 6.
    pose.m_LeftHandPose.m_DoFArray[1 * 4 + 2] = 0.5f;  // Index 2 Stretched
    const Skeleton& skeleton = fixture.HumanSkeleton();
    SkeletonPose* local = MakePose(fixture.Allocator(), skeleton.m_NodeCount);
    MusclesToSkeleton(fixture.GetHuman(), pose, *local);
    ExpectNear4({0, 0, 0, 1}, (*local)[fixture.NodeOf(kHips)].q, 0, "hips");
    // This pose is filled at one node at a time and compared at that node alone; its other nodes
    // carry no expectation.
    SkeletonPose* expected = MakePose(fixture.Allocator(), skeleton.m_NodeCount);
    MusclesToLocalRotation(skeleton, *expected, {0, 0, 0.5f, 0}, fixture.NodeOf(kLeftUpperArm));
    ExpectNear4((*expected)[fixture.NodeOf(kLeftUpperArm)].q, (*local)[fixture.NodeOf(kLeftUpperArm)].q, 0, "upper arm");
    // A hand has three bones per finger, so the middle bone of finger 1 is at index 4. Muscles
    // count in fours and bones in threes, and the two must not be mixed.
    const int32_t intermediate = fixture.GetHuman().m_LeftHand.Get()->m_HandBoneIndex[1 * 3 + 1];
    MusclesToLocalRotation(skeleton, *expected, {0, 0, 0.5f, 0}, intermediate);
    ExpectNear4((*expected)[intermediate].q, (*local)[intermediate].q, 0, "index intermediate");
}

TEST(HumanPoseToSkeletonTests, TranslationValuesMoveBonesInTheirReferenceFrame)
{
    TestHuman fixture;
    HumanPose pose = PlacementPose();
    const Converted still = Convert(fixture, pose);
    // The flag is set after the first conversion, so that the still pose serves as the base
    // without translation values.
    fixture.GetHuman().m_HasTDoF = true;
    pose.m_TDoFArray[0] = {0, 0.1f, 0.05f, 0};  // Spine against the hips
    const Converted moved = Convert(fixture, pose);
    const int32_t spine = fixture.NodeOf(kSpine);
    // The value is given in the axes frame of the hips, the bone the spine hangs from. PostQ of
    // the hips turns it into their local space, where the spine's translation is stored.
    const float4 post = fixture.HumanSkeleton().Axes(fixture.NodeOf(kHips))->m_PostQ;
    ExpectNear4(Position(QuatRotate(post, pose.m_TDoFArray[0])), Position((*moved.local)[spine].t - (*still.local)[spine].t), 1e-5f, "spine");
    const int32_t head = fixture.NodeOf(kHead);
    ExpectNear4(Position((*still.local)[head].t), Position((*moved.local)[head].t), 0, "other bones");
}

TEST(HumanPoseToSkeletonTests, MusclePoseTakesLimbsWhileThePlacementPoseTakesTheBody)
{
    TestHuman fixture;
    const HumanPose placement = PlacementPose();
    HumanPose muscles = PlacementPose();
    // A root far away from the placement makes it obvious if the root were taken from the muscle
    // pose.
    muscles.m_RootX.t = {5, 5, 5, 0};
    muscles.m_DoFArray[18] = 0.6f;
    muscles.m_GoalArray[3].m_X.t = {0, 2, 0, 0};
    const Converted converted = Convert(fixture, placement, &muscles);
    const xform root = XformMul(AvatarPlacement(), placement.m_RootX);
    ExpectNear4(Position(root.t), Position(converted.output.m_RootX.t), 1e-6f, "root of the placement pose");
    EXPECT_EQ(0.6f, converted.output.m_DoFArray[18]);
    const Converted plain = Convert(fixture, placement);
    // The vector part of the relative rotation has the length of the sine of half the angle
    // between the two legs, so a value above 0.01 shows that muscle 18 reached the leg.
    EXPECT_GT(Length3(QuatMul(QuatConj((*plain.local)[fixture.NodeOf(kLeftUpperLeg)].q), (*converted.local)[fixture.NodeOf(kLeftUpperLeg)].q)), 0.01f);
    ExpectNear4(Position((*plain.local)[fixture.NodeOf(kHips)].t), Position((*converted.local)[fixture.NodeOf(kHips)].t), 1e-6f, "hips from the placement");
    // Goal 3 is a hand, so no foot shift is added to the expected position.
    ExpectNear4(Position(XformMul(AvatarPlacement(), muscles.m_GoalArray[3].m_X).t), Position(converted.output.m_GoalArray[3].m_X.t), 1e-5f, "goal from the muscles");
}

TEST(HumanPoseToSkeletonTests, ShorterSkeletonCopiesOnlyItsNodesOfTheDefaultPose)
{
    TestHuman fixture;
    const uint32_t count = fixture.HumanSkeleton().m_NodeCount;
    // The default pose becomes three nodes longer than the skeleton, so a copy that went by the
    // source's length would run past the target's nodes.
    SkeletonPose* longer = MakePose(fixture.Allocator(), count + 3);
    CopySkeletonPose(fixture.DefaultPose(), *longer);
    fixture.GetHuman().m_SkeletonPose.Set(longer);
    // Room for one node more than needed: the extra one holds a marker of 42 and is then cut off
    // by lowering the count. The final check reads it through the raw pointer, as it now lies
    // outside the pose.
    SkeletonPose* local = MakePose(fixture.Allocator(), count + 1);
    (*local)[count].t = {42, 0, 0, 0};
    local->m_Count = count;
    SkeletonPose* global = MakePose(fixture.Allocator(), count);
    HumanPose output;
    HumanPoseToSkeleton(fixture.GetHuman(), PlacementPose(), nullptr, xform(), output, *local, *global);
    EXPECT_EQ(42.0f, local->m_X.Get()[count].t.x);
}

TEST(HumanPoseToSkeletonTests, MasslessHumanHasAnIdentityBody)
{
    TestHuman fixture;
    // With a total mass of zero a weighted mean would be 0 / 0. The body has to fall back to the
    // identity transform instead.
    for (float& mass : fixture.GetHuman().m_HumanBoneMass)
        mass = 0.0f;
    SkeletonPose* global = MakePose(fixture.Allocator(), fixture.HumanSkeleton().m_NodeCount);
    SkeletonPoseToGlobal(fixture.HumanSkeleton(), fixture.DefaultPose(), *global);
    const xform body = ComputeBodyX(fixture.GetHuman(), *global);
    ExpectNear4({0, 0, 0, 0}, body.t, 0, "t");
    ExpectNear4({0, 0, 0, 1}, body.q, 0, "q");
    const Converted converted = Convert(fixture, PlacementPose());
    const xform& hips = (*converted.local)[fixture.NodeOf(kHips)];
    // A NaN or an infinity from the mass centre would spread into the hips, which are placed from
    // it.
    EXPECT_TRUE(std::isfinite(hips.t.x) && std::isfinite(hips.q.w));
}

TEST(HumanPoseToSkeletonTests, PoseHelpersResetAndCopyTheirParts)
{
    HumanPose source = PlacementPose();
    source.m_GoalArray[1].m_WeightT = 0.5f;
    source.m_LookAtWeight = {1, 1, 1, 1};
    source.m_DoFArray[51] = 0.3f;
    source.m_RightHandPose.m_DoFArray[19] = 0.7f;
    source.m_TDoFArray[6] = {1, 2, 3, 0};
    HumanPose copy;
    ResetHumanPose(copy);
    // With true, body muscles, fingers and translation values are copied. With false, the root and
    // the goal transforms come along as well, but goal weights and the look-at part stay as they
    // were.
    CopyHumanPose(copy, source, true);
    EXPECT_EQ(0.3f, copy.m_DoFArray[51]);
    EXPECT_EQ(0.7f, copy.m_RightHandPose.m_DoFArray[19]);
    EXPECT_EQ(3.0f, copy.m_TDoFArray[6].z);
    EXPECT_EQ(0.0f, copy.m_RootX.t.x) << "muscles only";
    CopyHumanPose(copy, source, false);
    EXPECT_EQ(0.2f, copy.m_RootX.t.x);
    EXPECT_EQ(0.3f, copy.m_GoalArray[2].m_X.t.z);
    EXPECT_EQ(0.0f, copy.m_GoalArray[1].m_WeightT) << "weights are not copied";
    EXPECT_EQ(0.0f, copy.m_LookAtWeight.x);
    HumanPoseMask mask;
    SetFullHumanPoseMask(mask);
    // The mask has 32 + 32 + 2 = 66 bits set. The last word is 3 because only its two lowest bits
    // are in use.
    EXPECT_EQ((std::vector<uint32_t>{0xffffffffu, 0xffffffffu, 3u}), std::vector<uint32_t>(mask.m_Words, mask.m_Words + 3));
}
