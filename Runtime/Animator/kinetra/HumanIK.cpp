/*
 * Applies look-at and limb goals to a skeleton in a fixed order: clamp the target, turn spine and
 * chest, neck and head, then eyes, then reach with every limb, and finally rotate the end bones.
 * Turns are computed from the global pose and written back as local rotations. Changing a bone
 * leaves the global pose of its descendants out of date, so the steps rebuild the chain they are
 * about to read. Each step starts from what the earlier ones left.
 */
#include "Runtime/Animator/kinetra/HumanIK.h"

#include <algorithm>

#include "Runtime/Animator/kinetra/ChainRotation.h"
#include "Runtime/Animator/kinetra/Float4Math.h"
#include "Runtime/Animator/kinetra/LimbSolver.h"
#include "Runtime/Animator/kinetra/SolverMath.h"

namespace kinetra
{
namespace
{
using namespace HumanNames;

// The order must match the pose's goal array; the tests of a goal against 2 also rely on the feet
// coming first.
constexpr HumanGoalBones kGoalBones[HumanPose::kGoalCount] = {
    {kLeftFoot, kLeftUpperLeg, kLeftLowerLeg},
    {kRightFoot, kRightUpperLeg, kRightLowerLeg},
    {kLeftHand, kLeftUpperArm, kLeftLowerArm},
    {kRightHand, kRightUpperArm, kRightLowerArm},
};
// The look direction is the negated axis, so passing this makes the head look along -y of its axes
// frame.
constexpr float4 kUnitY = {0, 1, 0, 0};
constexpr float kHintMargin = 0.05f;
constexpr int kHeadIterations = 3;

float Saturate(float x)
{
    return std::clamp(x, 0.0f, 1.0f);
}

// Clears w so that a leftover fourth component cannot enter later vector arithmetic.
float4 Vector(const float4& v)
{
    return float4{v.x, v.y, v.z, 0.0f};
}

float4 PostRotation(const Skeleton& skeleton, int32_t node)
{
    const SkeletonAxes* axes = skeleton.Axes(node);
    // A node without axes gets the identity, so its frame rotation is just its global rotation.
    return axes == nullptr ? float4{0, 0, 0, 1} : axes->m_PostQ;
}

// The node's global rotation in its axes frame.
float4 FrameRotation(const Skeleton& skeleton, const SkeletonPose& global, int32_t node)
{
    return Normalize(QuatMul(global[node].q, PostRotation(skeleton, node)));
}

// The midpoint of the eyes' default positions on the head, or the head.
float4 EyePoint(const Human& human, const SkeletonPose& global)
{
    const xform& head = global[human.Node(kHead)];
    if (!human.HasBone(kLeftEye) || !human.HasBone(kRightEye))
        return Vector(head.t);
    // Default eye positions are used, so turning the eyes does not move this point.
    const SkeletonPose& defaults = *human.m_SkeletonPose.Get();
    const float4 middle = (defaults[human.Node(kLeftEye)].t + defaults[human.Node(kRightEye)].t) * 0.5f;
    return Vector(head.t + QuatRotate(head.q, head.s * middle));
}

// Turns `node` in global space by `rotation` and makes its rotation local.
void TurnBone(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& global, int32_t node, const float4& rotation)
{
    // Multiplying on the left turns the bone about global axes in place. Its descendants' global
    // transforms stay as they were until the caller rebuilds them.
    global[node].q = Normalize(QuatMul(rotation, global[node].q));
    SkeletonPoseToLocalRotationChain(skeleton, global, local, node, node);
}

void LookWithBody(const Human& human, const float4& target, float weight, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const int32_t head = human.Node(kHead);
    const int32_t spine = human.Node(kSpine);
    // Spine and chest split the turn: a weight of 0.8 gives each 0.4, while without a chest the
    // spine takes all 0.8.
    const float share = human.HasBone(kChest) ? weight * 0.5f : weight;
    const int32_t bones[2] = {spine, human.Node(kChest)};
    for (int32_t node : bones)
    {
        if (node == -1)
            continue;
        // The spine has just turned, so the chest and head must be brought up to date before the
        // chest's turn is measured.
        if (node != spine)
            SkeletonPoseToGlobalChain(skeleton, local, global, head, spine);
        const float4 eyeRotation = FrameRotation(skeleton, global, head);
        const float4 turn = WeightedLookAtRotation(global[node].t, global[head].t, eyeRotation, kUnitY, target, float4{share, 0, 0, 0});
        TurnBone(skeleton, local, global, node, turn);
    }
}

void LookWithHead(const Human& human, const float4& target, float weight, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const int32_t head = human.Node(kHead);
    // The body pass may have left everything above the spine out of date.
    SkeletonPoseToGlobalChain(skeleton, local, global, head, human.Node(kSpine));
    if (human.HasBone(kNeck))
    {
        const int32_t neck = human.Node(kNeck);
        const float4 turn = WeightedLookAtRotation(global[neck].t, EyePoint(human, global), FrameRotation(skeleton, global, head), kUnitY,
            target, float4{0.5f * weight, 0, 0, 0});
        TurnBone(skeleton, local, global, neck, turn);
    }
    // The head starts from where it stood before the neck turned and ends
    // each pass placed on the turned neck.
    for (int i = 0; i < kHeadIterations; ++i)
    {
        const float4 turn = WeightedLookAtRotation(global[head].t, EyePoint(human, global), FrameRotation(skeleton, global, head), kUnitY,
            target, float4{weight * weight, 0, 0, 0});
        // Turning the head also moves the eye point around the head's pivot, so the arc is
        // measured again in each pass. At weight 0.5 every pass is given 0.25.
        TurnBone(skeleton, local, global, head, turn);
        SkeletonPoseToGlobalChain(skeleton, local, global, head, head);
    }
}

void LookWithEyes(const Human& human, const float4& target, float weight, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    for (int bone : {kLeftEye, kRightEye})
    {
        if (!human.HasBone(bone))
            continue;
        const int32_t eye = human.Node(bone);
        // Neck and head may have turned since the eye's global transform was last built. The eye
        // is its own pivot below, so its position is passed twice.
        SkeletonPoseToGlobalChain(skeleton, local, global, eye, human.Node(kSpine));
        // An eye looks along +x of its axes frame.
        const float4 turn = WeightedLookAtRotation(global[eye].t, global[eye].t, FrameRotation(skeleton, global, eye), float4{-1, 0, 0, 0},
            target, float4{weight, 0, 0, 0});
        TurnBone(skeleton, local, global, eye, turn);
    }
}

float LimbStretch(const Human& human, int goal)
{
    return goal < 2 ? human.m_LegStretch : human.m_ArmStretch;
}

void ReachGoal(const Human& human, const HumanGoal& goal, int index, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const HumanGoalBones& bones = kGoalBones[index];
    const int32_t end = human.Node(bones.m_End), top = human.Node(bones.m_Top), middle = human.Node(bones.m_Middle);
    const float weight = Saturate(goal.m_WeightT);
    // Rebuilt from the hips, because the look-at passes may have carried the arms along with the
    // spine.
    SkeletonPoseToGlobalChain(skeleton, local, global, end, human.Node(kHips));
    // The stretch aims at a point already moved by the weight, halfway to the goal at 0.5, whereas
    // SolveLimbReach below takes the full goal and the weight separately.
    const float4 target = global[end].t + (goal.m_X.t - global[end].t) * weight;
    // Scaled by the weight too: a limb stretch of 0.05 at weight 0.5 becomes 0.025.
    const float stretch = weight * LimbStretch(human, index);
    StretchLimb(skeleton, top, middle, end, target, float4{stretch, stretch, stretch, stretch}, local, global);
    // The reach must see the limb as the stretch left it.
    SkeletonPoseToGlobalChain(skeleton, local, global, end, top);
    SolveLimbReach(skeleton, top, middle, end, goal.m_X, weight, local, global);
    if (goal.m_HintWeightT > 0.0f)
    {
        // The hint works on the limb as bent by the reach, so the chain is rebuilt once more.
        SkeletonPoseToGlobalChain(skeleton, local, global, end, top);
        SolveLimbHint(skeleton, top, middle, end, goal.m_HintT, Saturate(goal.m_HintWeightT), local, global, kHintMargin);
    }
}

void TurnGoal(const Human& human, const HumanGoal& goal, int index, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const int32_t end = human.Node(kGoalBones[index].m_End);
    const float weight = Saturate(goal.m_WeightR);
    SkeletonPoseToGlobalChain(skeleton, local, global, end, human.Node(kHips));
    // Goal rotations are given in the axes frame, so the current rotation is taken there as well.
    const float4 current = FrameRotation(skeleton, global, end);
    // A quaternion and its negative are the same rotation; choosing the sign nearer to the current
    // one makes the blend take the short way.
    const float4 wanted = Dot4(current, goal.m_X.q) < 0.0f ? -goal.m_X.q : goal.m_X.q;
    const float4 blended = Normalize(current + (wanted - current) * weight);
    // Undoes the post rotation that FrameRotation appended, giving the bone's own global rotation.
    const float4 endRotation = Normalize(QuatMul(blended, QuatConj(PostRotation(skeleton, end))));
    SetGoalEndRotation(human, endRotation, index, local, global, scratch);
}
}

const HumanGoalBones& GoalBones(int goal)
{
    // No range check: goal must be 0 to 3.
    return kGoalBones[goal];
}

float4 WeightedLookAtRotation(const float4& bonePosition, const float4& eyePosition, const float4& eyeRotation, const float4& axis,
    const float4& target, const float4& weight)
{
    const float distance = Length3ByRsqrt(Vector(target - eyePosition));
    // The point now looked at, as far from the eye as the target, seen from the pivot bone. With
    // the bone at the origin, the eye at (0, 0.1, 0) looking along +z and the target at (2, 0.1,
    // 0), a is (0, 0.1, 2) and b is (2, 0.1, 0).
    const float4 a = Vector(eyePosition - QuatRotate(eyeRotation, Vector(axis)) * distance - bonePosition);
    const float4 b = Vector(target - bonePosition);
    return WeightArc(ShortestArc(a, b), weight.x);
}

float4 ClampLookAtTarget(const float4& eyePosition, const float4& eyeRotation, const float4& target, float clampWeight)
{
    if (clampWeight <= 0.0f)
        return target;
    const float4 v = Vector(target - eyePosition);
    // The look direction is given the target's distance, so that turning it by the full arc lands
    // on the target.
    const float4 u = QuatRotate(eyeRotation, float4{0, -Length3ByRsqrt(v), 0, 0});
    float4 arc = ShortestArc(u, v);
    const float limit = 180.0f * (1.0f - clampWeight) * 0.01745329f;
    // The arc's w is the cosine of half its angle, so the limit is halved too. Weight 0.5 allows
    // 90 degrees and gives c = 0.707; a smaller w means the target lies outside.
    const float c = Cos(limit * 0.5f);
    if (c > arc.w)
    {
        // Shrunk towards the identity and deliberately not renormalised: the
        // pulled target's distance changes with it.
        const float k = (c - arc.w) / c;
        // For a target 120 degrees off with c = 0.707, arc.w is 0.5 and k is 0.293: the vector
        // part shrinks by 0.707 and w becomes 0.793.
        arc = float4{arc.x * (1.0f - k), arc.y * (1.0f - k), arc.z * (1.0f - k), c + (1.0f - c) * k};
    }
    const float4 axis = Vector(arc);
    const float4 cu = Cross(axis, u);
    // The quaternion rotation of u written out. An arc left unclamped leads back to the target.
    return Vector(eyePosition + u + cu * (2.0f * arc.w) + Cross(axis, cu) * 2.0f);
}

void SetGoalEndRotation(const Human& human, const float4& endRotation, int goal, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const HumanGoalBones& bones = kGoalBones[goal];
    const int32_t end = human.Node(bones.m_End);
    // The parent's global rotation must be current, which TurnGoal ensures by rebuilding from the
    // hips. Only the local pose receives the new rotation here; the global one keeps the old.
    local[end].q = Normalize(QuatMul(QuatConj(global[skeleton.Parent(end)].q), endRotation));
    SettleEndBoneTwist(human, local, scratch, bones.m_Middle, bones.m_End, 0.05f, 1);
}

float4 ComputeGoalHint(const Human& human, const SkeletonPose& global, int goal)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const HumanGoalBones& bones = kGoalBones[goal];
    // Reads the global pose as it stands, so the caller must have it up to date.
    const float4 knee = global[human.Node(bones.m_Middle)].t;
    if (goal >= 2)
        return knee;
    const float4 forward = QuatRotate(FrameRotation(skeleton, global, human.Node(bones.m_End)), float4{0, -0.25f * human.m_Scale, 0, 0});
    return knee + forward;
}

void SolveHumanIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const float4 weights = {Saturate(pose.m_LookAtWeight.x), Saturate(pose.m_LookAtWeight.y), Saturate(pose.m_LookAtWeight.z),
        Saturate(pose.m_LookAtWeight.w)};
    float4 target = Vector(pose.m_LookAtPosition);
    // Clamped once against the head as it stands on entry, so body, head and eyes all aim at the
    // same point.
    if (weights.x > 0.0f)
        target = ClampLookAtTarget(EyePoint(human, global), FrameRotation(skeleton, global, human.Node(kHead)), target, weights.x);
    if (weights.y > 0.0f)
        LookWithBody(human, target, weights.y, local, global);
    if (weights.z > 0.0f)
        LookWithHead(human, target, weights.z, local, global);
    if (weights.w > 0.0f)
        LookWithEyes(human, target, weights.w, local, global);
    for (int goal = 0; goal < HumanPose::kGoalCount; ++goal)
        if (pose.m_GoalArray[goal].m_WeightT > 0.0f)
            ReachGoal(human, pose.m_GoalArray[goal], goal, local, global);
    // End rotations wait until all limbs have reached, since bending a limb afterwards would turn
    // its hand or foot again.
    for (int goal = 0; goal < HumanPose::kGoalCount; ++goal)
        if (pose.m_GoalArray[goal].m_WeightR > 0.0f)
            TurnGoal(human, pose.m_GoalArray[goal], goal, local, global, scratch);
}
}
