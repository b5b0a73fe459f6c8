/*
 * Checks how joint rotations convert to muscle values and back, and how twist is scaled on a bone
 * or moved between bones without turning the bone below. The conversion tests use a single joint
 * or bare axes; the chain and twist tests pose a whole test human, run one operation on its local
 * pose and compare rotations before and after. The twist operations write into the local pose they
 * are given, so each test copies what it needs beforehand. Orientations that must survive are
 * measured relative to the parent of the upper bone, which stays fixed while the two bones below
 * it change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animator/kinetra/ChainRotation.h"
#include "Runtime/Animator/kinetra/HumanPoseToSkeleton.h"
#include "KinetraExpect.h"
#include "TestHuman.h"

using namespace kinetra;
using kinetra::fixture::ExpectNear4;
using kinetra::fixture::MakePose;
using kinetra::fixture::MakeSkeleton;
using kinetra::fixture::TestHuman;

namespace
{
using namespace HumanNames;

const double kPi = 3.14159265358979;

// A one-node skeleton with the given axes, for the conversions alone.
struct OneJoint
{
    std::vector<uint8_t> bytes = std::vector<uint8_t>(4096);
    memory::InPlaceAllocator allocator{bytes.data(), bytes.size()};
    Skeleton* skeleton;
    SkeletonPose* pose;

    explicit OneJoint(const SkeletonAxes& axes)
    {
        skeleton = MakeSkeleton(allocator, {-1}, {1}, {0}, {axes});
        pose = MakePose(allocator, 1);
    }
    // The pose's rotation is overwritten on the way there and read on the way back, so one joint
    // can serve several round trips.
    float4 RoundTrip(const float4& muscles)
    {
        MusclesToLocalRotation(*skeleton, *pose, muscles, 0);
        return LocalRotationToMuscles(*skeleton, *pose, 0);
    }
};

// Axes with frames and signs like the fixture's joints.
SkeletonAxes FramedAxes(int type, float4 lo, float4 hi)
{
    SkeletonAxes axes;
    axes.m_PreQ = Normalize(float4{0.1f, 0.1f, 0.0f, 1.0f});
    axes.m_PostQ = Normalize(float4{0.0f, -0.15f, 0.05f, 1.0f});
    // Mixed signs, together with pre- and post-rotations that differ from identity, make a dropped
    // sign or a swapped multiplication order show up in the result.
    axes.m_Sgn = {-1, 1, -1, 1};
    axes.m_LimitMin = lo;
    axes.m_LimitMax = hi;
    axes.m_Type = type;
    return axes;
}

// The axis is 0, 1 or 2 for x, y or z. The lane is picked by indexing from x, which relies on
// float4 storing its lanes in a row.
float4 AxisQuat(int axis, double angle)
{
    float4 q = {0, 0, 0, (float)std::cos(angle / 2)};
    (&q.x)[axis] = (float)std::sin(angle / 2);
    return q;
}

// Equal rotations up to the quaternion's sign.
void ExpectSameRotation(const float4& expected, const float4& actual, float tolerance, const std::string& what)
{
    // q and -q turn a vector alike, so the expected value is negated when the two point to
    // opposite sides.
    ExpectNear4(Dot4(expected, actual) < 0.0f ? -expected : expected, actual, tolerance, what);
}

void SetMuscles(TestHuman& fixture, SkeletonPose& local, int bone, const float4& muscles)
{
    MusclesToLocalRotation(fixture.HumanSkeleton(), local, muscles, fixture.NodeOf(bone));
}

// A default pose with the limbs bent and twisted.
SkeletonPose* PosedLocal(TestHuman& fixture)
{
    SkeletonPose* local = MakePose(fixture.Allocator(), fixture.HumanSkeleton().m_NodeCount);
    CopySkeletonPose(fixture.DefaultPose(), *local);
    const int bones[] = {kLeftShoulder, kLeftUpperArm, kLeftLowerArm, kLeftHand, kLeftUpperLeg, kLeftLowerLeg, kLeftFoot, kNeck, kHead, kJaw};
    // The offset grows by 0.05 per bone, so no two bones get the same muscles: the first gets
    // {0.4, 0.2, -0.3}, and the tenth, at k = 0.45, gets {-0.05, 0.65, 0.15}. A mix-up between
    // bones then becomes visible.
    float k = 0.0f;
    for (int bone : bones)
    {
        SetMuscles(fixture, *local, bone, float4{0.4f - k, 0.2f + k, -0.3f + k, 0});
        k += 0.05f;
    }
    return local;
}

// The child's rotation relative to the bone's parent, from the local pose.
float4 RelativeToParent(TestHuman& fixture, const SkeletonPose& local, int bone, int child)
{
    SkeletonPose* global = MakePose(fixture.Allocator(), fixture.HumanSkeleton().m_NodeCount);
    SkeletonPoseToGlobal(fixture.HumanSkeleton(), local, *global);
    const int32_t parent = fixture.HumanSkeleton().Parent(fixture.NodeOf(bone));
    // Dividing out the parent's global rotation leaves the bone's and the child's local turns
    // combined. This product stays the same when twist moves from one to the other.
    return Normalize(QuatMul(QuatConj((*global)[parent].q), (*global)[fixture.NodeOf(child)].q));
}

float4 MainAxis(const Skeleton& skeleton, const float4& rotation, int32_t node)
{
    // The main axis is the x axis of the frame after the post-rotation, so a turn about x inserted
    // between the rotation and its post-rotation leaves it in place.
    return QuatRotate(Normalize(QuatMul(rotation, skeleton.Axes(node)->m_PostQ)), float4{1, 0, 0, 0});
}
}

TEST(LimbTwistTests, MusclesComeBackThroughEveryAxesType)
{
    const float4 lo = {-0.6f, -0.4f, -0.8f, 0};
    // The limits differ on the two sides, so both directions must pick the same one: a muscle of
    // 0.5 scaled by 0.8 but divided by 0.6 would come back as 0.67.
    const float4 hi = {0.8f, 0.5f, 1.2f, 0};
    const struct
    {
        const char* name;
        SkeletonAxes axes;
        float4 muscles;
        float tolerance;
    } cases[] = {
        // The way there takes half-angle tangents from the sine and cosine
        // polynomial (about 2e-4 rad off), the way back the exact arc tangent.
        {"type 1", FramedAxes(1, lo, hi), {0.5f, 0, 0.5f, 0}, 4e-4f},
        {"type 2", FramedAxes(2, lo, hi), {0.5f, 0, 0.5f, 0}, 4e-4f},
        {"plain type", FramedAxes(0, lo, hi), {0.5f, 0, 0.5f, 0}, 4e-4f},
        {"type 1 negative side", FramedAxes(1, lo, hi), {-0.7f, 0.3f, -0.2f, 0}, 4e-4f},
        // The type-3 rule reads the muscles as radians, so only limits of
        // +-1 give them back; its arc functions are polynomials.
        {"type 3", FramedAxes(3, {-1, -1, -1, 0}, {1, 1, 1, 0}), {0.5f, 0, 0.5f, 0}, 0.02f},
        {"type 3 all axes", FramedAxes(3, {-1, -1, -1, 0}, {1, 1, 1, 0}), {0.3f, -0.4f, 0.6f, 0}, 0.02f},
    };
    for (const auto& c : cases)
    {
        OneJoint joint(c.axes);
        ExpectNear4(c.muscles, joint.RoundTrip(c.muscles), c.tolerance, c.name);
    }
}

TEST(LimbTwistTests, TypeThreeMusclesAreDividedByTheLimitsOnTheWayBack)
{
    OneJoint joint(FramedAxes(3, {-0.6f, -0.4f, -0.8f, 0}, {0.8f, 0.5f, 1.2f, 0}));
    ExpectNear4({0.5f / 0.8f, 0, 0.5f / 1.2f, 0}, joint.RoundTrip({0.5f, 0, 0.5f, 0}), 0.02f, "angles over the maxima");
}

TEST(LimbTwistTests, AHalfTurnGivesPlusOrMinusPi)
{
    SkeletonAxes axes;
    axes.m_Type = 0;
    const struct
    {
        // With w = 0 the half-angle tangent is infinite, and twice its arc tangent is pi with the
        // lane's sign. Thus -0.6 and 0.8 give -pi and +pi whatever their size, while a zero lane
        // has to give 0 and not the NaN of 0 / 0.
        float4 rotation;
        float4 angles;
    } cases[] = {
        {{1, 0, 0, 0}, {(float)kPi, 0, 0, 0}},
        {{-0.6f, 0.8f, 0, 0}, {-(float)kPi, (float)kPi, 0, 0}},
    };
    for (const auto& c : cases)
        ExpectNear4(c.angles, LocalRotationToAngles(axes, c.rotation), 1e-5f, "w exactly 0");
    axes.m_LimitMin = {-(float)kPi, -1, -1, 0};
    axes.m_LimitMax = {(float)kPi, 1, 1, 0};
    OneJoint joint(axes);
    (*joint.pose)[0].q = {1, 0, 0, 0};
    ExpectNear4({1, 0, 0, 0}, LocalRotationToMuscles(*joint.skeleton, *joint.pose, 0), 1e-5f, "a full limit");
}

TEST(LimbTwistTests, TypeThreePitchSingularityGivesTheRemainingTurnToX)
{
    SkeletonAxes axes;
    axes.m_Type = 3;
    const struct
    {
        // At a quarter turn of pitch the x and z turns share one axis, so just their difference or
        // sum can be recovered: 0.7 - 0.3 = 0.4 at +pi / 2 and 0.7 + 0.3 = 1.0 at -pi / 2. The
        // whole of it goes to x and z becomes 0.
        double pitch;
        double expectedX;
    } cases[] = {{kPi / 2, 0.7 - 0.3}, {-kPi / 2, 0.7 + 0.3}};
    for (const auto& c : cases)
    {
        const float4 r = Normalize(QuatMul(QuatMul(AxisQuat(2, 0.3), AxisQuat(1, c.pitch)), AxisQuat(0, 0.7)));
        const float4 angles = LocalRotationToAngles(axes, r);
        EXPECT_NEAR(c.expectedX, angles.x, 0.02) << c.pitch;
        EXPECT_FLOAT_EQ((float)c.pitch, angles.y);
        EXPECT_EQ(0.0f, angles.z);
        // The decomposition is the same rotation.
        const float4 back = Normalize(QuatMul(QuatMul(AxisQuat(2, angles.z), AxisQuat(1, angles.y)), AxisQuat(0, angles.x)));
        ExpectSameRotation(r, back, 0.02f, "the same rotation");
    }
}

TEST(LimbTwistTests, ANodeWithoutAxesGivesZeroMuscles)
{
    std::vector<uint8_t> bytes(4096);
    memory::InPlaceAllocator allocator(bytes.data(), bytes.size());
    const Skeleton* bare = MakeSkeleton(allocator, {-1}, {1});
    SkeletonPose* pose = MakePose(allocator, 1);
    (*pose)[0].q = Normalize(float4{0.3f, 0.2f, 0.1f, 1});
    // The pose holds a real turn, so the zeros come from the lack of axes and not from an identity
    // rotation.
    ExpectNear4({0, 0, 0, 0}, LocalRotationToMuscles(*bare, *pose, 0), 0, "no axes");
}

TEST(LimbTwistTests, RotationChainsStopAtTheStopNodeOrTheRoot)
{
    TestHuman fixture;
    const Skeleton& skeleton = fixture.HumanSkeleton();
    SkeletonPose* local = PosedLocal(fixture);
    SkeletonPose* full = MakePose(fixture.Allocator(), skeleton.m_NodeCount);
    SkeletonPoseToGlobal(skeleton, *local, *full);
    // Values that the posed skeleton would not produce mark the nodes a chain has not written.
    xform sentinel;
    sentinel.t = {9, 9, 9, 9};
    sentinel.q = Normalize(float4{0.5f, -0.5f, 0.5f, 0.5f});
    const int32_t hand = fixture.NodeOf(kLeftHand);
    const int32_t lowerArm = fixture.NodeOf(kLeftLowerArm);

    SkeletonPose* global = MakePose(fixture.Allocator(), skeleton.m_NodeCount, sentinel);
    // With the same node as start and stop, only the hand is computed, from whatever its parent
    // holds. A caller must therefore have the parent's global rotation up to date first.
    SkeletonPoseToGlobalRotationChain(skeleton, *local, *global, hand, hand);
    ExpectNear4(Normalize(QuatMul(sentinel.q, (*local)[hand].q)), (*global)[hand].q, 1e-6f, "n = e reads the parent as it stands");
    ExpectNear4(sentinel.q, (*global)[lowerArm].q, 0, "n = e writes only n");

    // The right foot is no ancestor of the hand: the chain runs to the root.
    global = MakePose(fixture.Allocator(), skeleton.m_NodeCount, sentinel);
    SkeletonPoseToGlobalRotationChain(skeleton, *local, *global, hand, fixture.NodeOf(kRightFoot));
    ExpectNear4((*full)[hand].q, (*global)[hand].q, 1e-5f, "to the root");
    // The chain updates rotations alone; positions in the global pose need a full conversion.
    ExpectNear4(sentinel.t, (*global)[hand].t, 0, "translations untouched");

    // Back to local in place from the full global pose.
    SkeletonPose* inPlace = MakePose(fixture.Allocator(), skeleton.m_NodeCount);
    CopySkeletonPose(*full, *inPlace);
    // Source and target are the same pose, so a node has to be converted while its parent still
    // holds a global rotation. Working from the parent down would divide by a value that is
    // already local.
    SkeletonPoseToLocalRotationChain(skeleton, *inPlace, *inPlace, hand, fixture.NodeOf(kChest));
    for (int bone : {kLeftHand, kLeftLowerArm, kLeftUpperArm, kLeftShoulder})
        ExpectSameRotation((*local)[fixture.NodeOf(bone)].q, (*inPlace)[fixture.NodeOf(bone)].q, 1e-5f, HumanNames::Bone(bone));
    ExpectNear4((*full)[fixture.NodeOf(kChest)].q, (*inPlace)[fixture.NodeOf(kSpine)].q, 1e-6f, "above the stop node untouched");
}

TEST(LimbTwistTests, RealignKeepsTheTwistAndRestoresTheMainAxis)
{
    TestHuman fixture;
    const Skeleton& skeleton = fixture.HumanSkeleton();
    const int32_t node = fixture.NodeOf(kLeftLowerArm);
    const SkeletonAxes& axes = *skeleton.Axes(node);
    const float4 reference = Normalize(float4{0.2f, -0.1f, 0.3f, 1});
    // The reference twisted about its own main axis, then swung off it about
    // a perpendicular axis.
    const float4 twisted = Normalize(QuatMul(QuatMul(QuatMul(reference, axes.m_PostQ), AxisQuat(0, 0.6)), QuatConj(axes.m_PostQ)));
    // The twist was inserted between the reference and its post-rotation, so the reference and the
    // twisted rotation share this main axis.
    const float4 mainAxis = MainAxis(skeleton, reference, node);
    float4 perpendicular = Normalize(Cross(mainAxis, float4{0, 0, 1, 0}));
    // The half angle is 0.2, so the swing is 0.4 radians. It is multiplied from the left below and
    // so tilts the main axis itself.
    const float4 swing = {perpendicular.x * (float)std::sin(0.2), perpendicular.y * (float)std::sin(0.2), perpendicular.z * (float)std::sin(0.2),
        (float)std::cos(0.2)};
    float4 rotation = Normalize(QuatMul(swing, twisted));
    RealignBoneAxis(skeleton, reference, rotation, node);
    ExpectSameRotation(twisted, rotation, 1e-5f, "the twist kept, the swing undone");

    // A node without axes is left alone.
    float4 rootRotation = swing;
    RealignBoneAxis(skeleton, reference, rootRotation, 0);
    ExpectNear4(swing, rootRotation, 0, "root without axes");
}

TEST(LimbTwistTests, TwistScalingKeepsTheChildAndMovesTheTwist)
{
    const struct
    {
        const char* name;
        int bone, child;
        float factor;
        // A factor of 1 leaves the bone alone only if its muscles survive the round trip. The
        // type-3 rule divides by limits on the way back that it did not apply on the way there, so
        // with limits other than 1 the bone moves even at factor 1.
        bool bonePreserved;
    } cases[] = {
        {"type 1 factor 1", kLeftShoulder, kLeftUpperArm, 1.0f, true},
        {"type 2 factor 1", kLeftUpperLeg, kLeftLowerLeg, 1.0f, true},
        {"plain type factor 1", kNeck, kHead, 1.0f, true},
        {"type 1 factor 0.5", kLeftShoulder, kLeftUpperArm, 0.5f, false},
        {"type 2 factor 0", kLeftUpperArm, kLeftLowerArm, 0.0f, false},
        {"type 3 factor 1 with limits other than 1", kLeftLowerLeg, kLeftFoot, 1.0f, false},
    };
    for (const auto& c : cases)
    {
        TestHuman fixture;
        SkeletonPose* local = PosedLocal(fixture);
        SkeletonPose* scratch = MakePose(fixture.Allocator(), fixture.HumanSkeleton().m_NodeCount);
        const float4 before = (*local)[fixture.NodeOf(c.bone)].q;
        const float4 childBefore = RelativeToParent(fixture, *local, c.bone, c.child);
        ScaleBoneTwist(fixture.GetHuman(), *local, *scratch, c.bone, c.child, float4{c.factor, 0, 0, 0});
        ExpectSameRotation(childBefore, RelativeToParent(fixture, *local, c.bone, c.child), 1e-5f, std::string(c.name) + ": child");
        // This is 1 - cos of half the angle between the two rotations, with the sign of the
        // quaternion removed. The bound 1e-6 allows a turn of about 0.003 radians, and 1e-4 asks
        // for more than about 0.028.
        const float change = 1.0f - std::fabs(Dot4(before, (*local)[fixture.NodeOf(c.bone)].q));
        if (c.bonePreserved)
            EXPECT_LT(change, 1e-6f) << c.name;
        else
            EXPECT_GT(change, 1e-4f) << c.name;
    }
}

TEST(LimbTwistTests, TwistFactorScalesAPureTwistMuscle)
{
    const struct
    {
        int bone, child;
        float factor;
    } cases[] = {{kLeftShoulder, kLeftUpperArm, 0.0f}, {kLeftUpperLeg, kLeftLowerLeg, 0.5f}, {kNeck, kHead, 0.0f}};
    for (const auto& c : cases)
    {
        TestHuman fixture;
        SkeletonPose* local = PosedLocal(fixture);
        SkeletonPose* scratch = MakePose(fixture.Allocator(), fixture.HumanSkeleton().m_NodeCount);
        // This replaces the muscles set by the shared pose. With y and z at 0, scaling the twist
        // must give 0.4 * factor in x, such as 0.2 for a factor of 0.5, and nothing in the other
        // lanes.
        SetMuscles(fixture, *local, c.bone, float4{0.4f, 0, 0, 0});
        ScaleBoneTwist(fixture.GetHuman(), *local, *scratch, c.bone, c.child, float4{c.factor, 0, 0, 0});
        ExpectNear4({0.4f * c.factor, 0, 0, 0}, LocalRotationToMuscles(fixture.HumanSkeleton(), *local, fixture.NodeOf(c.bone)), 4e-4f,
            HumanNames::Bone(c.bone));
    }
}

TEST(LimbTwistTests, SettlingBelowTheToleranceChangesNothing)
{
    TestHuman fixture;
    SkeletonPose* local = PosedLocal(fixture);
    SkeletonPose* scratch = MakePose(fixture.Allocator(), fixture.HumanSkeleton().m_NodeCount);
    // The hand is bent but has no twist muscle, which keeps it under the 0.05 passed below however
    // large the bend is.
    SetMuscles(fixture, *local, kLeftHand, float4{0, 0.3f, 0.2f, 0});
    std::vector<xform> before((*local).m_X.Get(), (*local).m_X.Get() + local->m_Count);
    SettleEndBoneTwist(fixture.GetHuman(), *local, *scratch, kLeftLowerArm, kLeftHand, 0.05f, 1);
    for (uint32_t i = 0; i < local->m_Count; ++i)
        ExpectNear4(before[i].q, (*local)[i].q, 0, "node " + std::to_string(i));
}

TEST(LimbTwistTests, SettlingMovesTwistOntoTheMiddleBoneAboutItsAxis)
{
    TestHuman fixture;
    const Skeleton& skeleton = fixture.HumanSkeleton();
    SkeletonPose* local = PosedLocal(fixture);
    SkeletonPose* scratch = MakePose(fixture.Allocator(), skeleton.m_NodeCount);
    SetMuscles(fixture, *local, kLeftHand, float4{0.6f, 0.1f, 0.2f, 0});
    const int32_t middle = fixture.NodeOf(kLeftLowerArm), end = fixture.NodeOf(kLeftHand);
    const float4 endBefore = RelativeToParent(fixture, *local, kLeftLowerArm, kLeftHand);
    const float4 axisBefore = MainAxis(skeleton, (*local)[middle].q, middle);
    // The x angle is the twist. Its size is enough here, since the test asks how much is left and
    // not which way it turns.
    const float twistBefore = std::fabs(LocalRotationToAngles(*skeleton.Axes(end), (*local)[end].q).x);

    // The middle bone takes up twist about its own main axis and the hand's local rotation gives
    // up the same turn. The hand's orientation and the direction of the lower arm are therefore
    // both kept.
    SettleEndBoneTwist(fixture.GetHuman(), *local, *scratch, kLeftLowerArm, kLeftHand, 0.05f, 1);
    ExpectSameRotation(endBefore, RelativeToParent(fixture, *local, kLeftLowerArm, kLeftHand), 1e-5f, "end bone kept");
    ExpectNear4(axisBefore, MainAxis(skeleton, (*local)[middle].q, middle), 1e-5f, "middle bone's main axis kept");
    // The margin of a tenth accepts between 0.4 and 0.6 of the starting twist.
    const float twistAfter = std::fabs(LocalRotationToAngles(*skeleton.Axes(end), (*local)[end].q).x);
    // Equal upper twist limits: about half the twist moves.
    EXPECT_NEAR(0.5f * twistBefore, twistAfter, 0.1f * twistBefore);
}
