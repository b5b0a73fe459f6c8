/*
 * Reads joint rotations back as angles and muscles and uses that to move twist along a limb
 * without changing where the limb's end points. The two chain walkers turn local rotations into
 * global ones and back, and the twist operations run them on a scratch pose whose base is set to
 * the identity, so the globals they see are relative to the bone's parent. Both twist operations
 * share one order: record the child's relative rotation, change the bone, realign its main axis,
 * then solve the child's local rotation again. The scratch pose carries state between those steps,
 * so it must not be touched in between.
 */
#include "Runtime/Animator/kinetra/ChainRotation.h"

#include <cmath>

#include "Runtime/Animator/kinetra/Float4Math.h"
#include "Runtime/Animator/kinetra/HumanPoseToSkeleton.h"
#include "Runtime/Animator/kinetra/SolverMath.h"

namespace kinetra
{
namespace
{
constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.57079637f;
constexpr float kDegreesPerRadian = 57.29578f;
// Where the type-3 pitch is taken as a quarter turn.
constexpr float kPitchSingularity = 0.99999595f;

// Solves rotation = pre * r * conj(post) for r, so a joint at its neutral pose gives the identity
// and zero angles.
float4 AxesFrame(const SkeletonAxes& axes, const float4& rotation)
{
    return Normalize(QuatMul(QuatMul(QuatConj(axes.m_PreQ), rotation), axes.m_PostQ));
}

// atan(x) for |x| <= 1 to about 0.0015 rad.
float ApproximateAtanUnit(float x)
{
    // The correction term vanishes at 0 and at 1, so the curve meets pi/4 at x = 1, where the two
    // octant branches of the caller join.
    return x * (0.78539816f + 0.273f * (1.0f - std::fabs(x)));
}

// atan2 by octant reduction of the polynomial above (about 0.01 rad).
float ApproximateAtan2(float y, float x)
{
    const float ax = std::fabs(x), ay = std::fabs(y);
    if (ax == 0.0f && ay == 0.0f)
        return 0.0f;
    // Dividing the smaller magnitude by the larger keeps the argument within 1. For y = 1, x = -1
    // the ratio gives pi/4, and the negative x then mirrors it to 3 pi/4.
    float angle = ax >= ay ? ApproximateAtanUnit(ay / ax) : kHalfPi - ApproximateAtanUnit(ax / ay);
    if (x < 0.0f)
        angle = kPi - angle;
    return y < 0.0f ? -angle : angle;
}

// The angles of r = qz(z) qy(y) qx(x), the inverse of the type-3 rule.
float4 EulerAngles(const float4& r)
{
    // The sine of the pitch. Near 1 or -1 the cosine that scales both arguments of the x and z
    // formulas below goes to zero, so they would return noise. Leaving early also keeps the square
    // root's argument positive.
    const float s = 2.0f * (r.w * r.y - r.x * r.z);
    if (s * s >= kPitchSingularity)
    {
        // At a quarter-turn pitch only x - z (or x + z) is defined: x takes it.
        return float4{2.0f * ApproximateAtan2(r.x, r.w), s > 0.0f ? kHalfPi : -kHalfPi, 0.0f, 0.0f};
    }
    const float x = ApproximateAtan2(2.0f * (r.w * r.x + r.y * r.z), 1.0f - 2.0f * (r.x * r.x + r.y * r.y));
    const float y = ApproximateAtan2(s, std::sqrt(1.0f - s * s));
    const float z = ApproximateAtan2(2.0f * (r.w * r.z + r.x * r.y), 1.0f - 2.0f * (r.y * r.y + r.z * r.z));
    return float4{x, y, z, 0.0f};
}

// The type rule's tangents (before the axes' signs).
float4 TypeTangents(int32_t type, const float4& r)
{
    // Dividing by w turns the quaternion into half-angle tangents and makes r and -r, which are
    // the same rotation, give the same result. A w of exactly 0 is replaced by a small value to
    // avoid dividing by zero.
    const float k = 1.0f / (r.w == 0.0f ? 0.000001f : r.w);
    const float4 t = {r.x * k, r.y * k, r.z * k, 0.0f};
    const float d = 1.0f / (1.0f + t.x * t.x);
    // Types 1 and 2 separate the twist from the swing: type 1 takes it off the right of r, type 2
    // off the left, hence the opposite signs. For type 1, t = (1, 1, 0) has d = 0.5 and gives (1,
    // 0.5, 0.5).
    if (type == 1)
        return float4{t.x, (t.y - t.x * t.z) * d, (t.z + t.x * t.y) * d, 0.0f};
    if (type == 2)
        return float4{t.x, (t.y + t.x * t.z) * d, (t.z - t.x * t.y) * d, 0.0f};
    return t;
}

// Each side is divided by its own limit, so lo maps to -1 and hi to 1: an angle of -0.25 with lo =
// -0.5 gives -0.5. Nothing is clamped. A limit of 0 gives 0, and a limit of the wrong sign passes
// the angle through undivided.
float MuscleOfAngle(float angle, float lo, float hi)
{
    if (angle < 0.0f)
        return lo < 0.0f ? -angle / lo : (lo > 0.0f ? angle : 0.0f);
    return hi > 0.0f ? angle / hi : (hi < 0.0f ? angle : 0.0f);
}

// Global rotations from the child up to the bone with the bone's parent at
// the identity: the child's rotation relative to that parent.
void RotationsBelowParent(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& scratch, int32_t boneNode, int32_t childNode)
{
    // The identity in the parent's slot stays there for the later RestoreChildOrientation, which
    // relies on it to compare rotations in the same frame. A root bone has no such slot and needs
    // none.
    const int32_t parent = skeleton.Parent(boneNode);
    if (parent != -1)
        scratch[parent].q = float4{0, 0, 0, 1};
    SkeletonPoseToGlobalRotationChain(skeleton, local, scratch, childNode, boneNode);
}

// After the bone's rotation changed: the child gets `childRelative` back.
void RestoreChildOrientation(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& scratch, int32_t boneNode, int32_t childNode,
    const float4& childRelative)
{
    // The walk refreshes the globals between bone and child from the bone's new rotation. Only
    // then can the child's old orientation be put in and converted against its up-to-date parent;
    // only the child's local rotation is written.
    SkeletonPoseToGlobalRotationChain(skeleton, local, scratch, childNode, boneNode);
    scratch[childNode].q = childRelative;
    SkeletonPoseToLocalRotationChain(skeleton, scratch, local, childNode, childNode);
}

// The middle joint's part of the combined upper twist limits: 1.5 and 0.5 give 0.75. Limits that
// do not add up to a positive sum split the twist in half.
float TwistShare(const SkeletonAxes& middle, const SkeletonAxes& end)
{
    const float total = middle.m_LimitMax.x + end.m_LimitMax.x;
    return total > 0.0f ? middle.m_LimitMax.x / total : 0.5f;
}
}

void SkeletonPoseToGlobalRotationChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stopNode)
{
    const int32_t parent = skeleton.Parent(node);
    if (parent == -1)
    {
        global[node].q = local[node].q;
        return;
    }
    // The ancestors are done first, because the product below reads the parent's finished global
    // rotation.
    if (node != stopNode)
        SkeletonPoseToGlobalRotationChain(skeleton, local, global, parent, stopNode);
    global[node].q = Normalize(QuatMul(global[parent].q, local[node].q));
}

void SkeletonPoseToLocalRotationChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stopNode)
{
    for (;;)
    {
        const int32_t parent = skeleton.Parent(node);
        if (parent == -1)
        {
            local[node].q = global[node].q;
            return;
        }
        // Going from child to parent means the parent's global rotation is read before its local
        // one is written, so this step also holds when both arguments are the same pose.
        local[node].q = Normalize(QuatMul(QuatConj(global[parent].q), global[node].q));
        if (node == stopNode)
            return;
        node = parent;
    }
}

float4 LocalRotationToAngles(const SkeletonAxes& axes, const float4& rotation)
{
    const float4 r = AxesFrame(axes, rotation);
    if (axes.m_Type == 3)
        return EulerAngles(r);
    // The tangents are of half angles, hence the doubled arctangent. The signs apply here but not
    // to type 3 above, and SettleEndBoneTwist undoes them by the same distinction.
    const float4 u = TypeTangents(axes.m_Type, r) * axes.m_Sgn;
    return float4{2.0f * atanf(u.x), 2.0f * atanf(u.y), 2.0f * atanf(u.z), 0.0f};
}

float4 LocalRotationToMuscles(const Skeleton& skeleton, const SkeletonPose& local, int32_t node)
{
    const SkeletonAxes* axes = skeleton.Axes(node);
    if (axes == nullptr)
        return float4{0, 0, 0, 0};
    const float4 a = LocalRotationToAngles(*axes, local[node].q);
    return float4{MuscleOfAngle(a.x, axes->m_LimitMin.x, axes->m_LimitMax.x), MuscleOfAngle(a.y, axes->m_LimitMin.y, axes->m_LimitMax.y),
        MuscleOfAngle(a.z, axes->m_LimitMin.z, axes->m_LimitMax.z), 0.0f};
}

void RealignBoneAxis(const Skeleton& skeleton, const float4& reference, float4& rotation, int32_t node)
{
    const SkeletonAxes* axes = skeleton.Axes(node);
    if (axes == nullptr)
        return;
    const float4 unitX = {1, 0, 0, 0};
    const float4 ax = QuatRotate(Normalize(QuatMul(reference, axes->m_PostQ)), unitX);
    const float4 bx = QuatRotate(Normalize(QuatMul(rotation, axes->m_PostQ)), unitX);
    // The correction is multiplied on the left because both axes are expressed in the parent's
    // space. The shortest arc turns only as far as needed to bring bx onto ax.
    rotation = Normalize(QuatMul(ShortestArc(bx, ax), rotation));
}

void ScaleBoneTwist(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int bone, int childBone, const float4& factor)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const int32_t boneNode = human.Node(bone);
    const int32_t childNode = human.Node(childBone);
    RotationsBelowParent(skeleton, local, scratch, boneNode, childNode);
    // Both values are copied before anything changes: the scratch slot and the bone's local
    // rotation are overwritten further down.
    const float4 childRelative = scratch[childNode].q;
    const float4 before = local[boneNode].q;
    float4 muscles = LocalRotationToMuscles(skeleton, local, boneNode);
    muscles.x *= factor.x;
    MusclesToLocalRotation(skeleton, local, muscles, boneNode);
    // Rebuilding from muscles can shift the main axis, so it is aligned with the old one. This
    // must come before the child is restored, which depends on the bone's final rotation.
    RealignBoneAxis(skeleton, before, local[boneNode].q, boneNode);
    RestoreChildOrientation(skeleton, local, scratch, boneNode, childNode, childRelative);
}

void SettleEndBoneTwist(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int middleBone, int endBone, float toleranceDegrees,
    int iterations)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const int32_t middleNode = human.Node(middleBone);
    const int32_t endNode = human.Node(endBone);
    const SkeletonAxes* middleAxes = skeleton.Axes(middleNode);
    const SkeletonAxes* endAxes = skeleton.Axes(endNode);
    if (middleAxes == nullptr || endAxes == nullptr)
        return;
    RotationsBelowParent(skeleton, local, scratch, middleNode, endNode);
    const float4 endRelative = scratch[endNode].q;
    const float4 before = local[middleNode].q;
    const float share = TwistShare(*middleAxes, *endAxes);
    // Starts above any twist that can be measured, so the first comparison never counts as growth.
    float previous = 360.0f;
    for (int i = 0; i < iterations; ++i)
    {
        // The end bone's twist as a rotation about its own x axis (signs undone).
        const float twist = LocalRotationToAngles(*endAxes, local[endNode].q).x * (endAxes->m_Type == 3 ? 1.0f : endAxes->m_Sgn.x);
        const float remaining = std::fabs(twist) * kDegreesPerRadian;
        // Growth ends the loop only from the third pass on, so two turns are made before a rise
        // can stop it. With a share of 0.75, a twist of 40 degrees turns the middle bone by 30.
        if (remaining < toleranceDegrees || (i >= 2 && remaining > previous))
            return;
        previous = remaining;
        // Turning the middle bone about its main axis carries the share over.
        const float4 turn = AxisAngleRotation(float4{1, 0, 0, 0}, share * twist);
        float4& middle = local[middleNode].q;
        middle = Normalize(QuatMul(QuatMul(QuatMul(middle, middleAxes->m_PostQ), turn), QuatConj(middleAxes->m_PostQ)));
        // `before` and `endRelative` are taken once, ahead of the loop, so each pass corrects
        // against the original pose and errors do not add up.
        RealignBoneAxis(skeleton, before, middle, middleNode);
        RestoreChildOrientation(skeleton, local, scratch, middleNode, endNode, endRelative);
    }
}
}
