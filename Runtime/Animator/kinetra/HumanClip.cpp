/*
 * Turns a humanoid clip's sampled curves into a pose relative to the character's ground placement,
 * and measures the motion since the previous time. SamplePreviousPlacements goes first and leaves
 * the earlier root and feet in the motion record. EvaluateHumanClip then reads them, derives the
 * current and previous placements, applies the loop correction and overwrites the stored feet with
 * placement-relative ones, so the previous placements must be sampled afresh before each
 * evaluation. The match target is computed in the clip's own sides, and mirroring comes last.
 */
#include "Runtime/Animator/kinetra/HumanClip.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Runtime/Animator/kinetra/ClipRootMotion.h"
#include "Runtime/Animator/kinetra/Float4Math.h"
#include "Runtime/Animator/kinetra/HumanPoseCurves.h"

namespace kinetra
{
namespace
{
// Stands in for a zero w when a quaternion part is divided by it: a half turn then gives atan of a
// huge ratio, and doubling that comes out close to pi.
constexpr float kSmallestW = 0.000001f;

xform Inverse(const xform& x)
{
    return XformInvMul(x, xform());
}

// The partial placement of `x` at weight w: t scaled, rotation partial.
xform WeightX(const xform& x, float w)
{
    xform result;
    result.t = x.t * w;
    result.q = QuatWeight(x.q, w);
    return result;
}

// The feet are stored relative to the root, so each is composed with it before heights are
// compared. With an unrotated root at y 1.0 and feet at -0.9 and -0.8, the result is 0.1.
float LowerFootHeight(const xform& root, const xform& leftFoot, const xform& rightFoot)
{
    return std::min(XformMul(root, leftFoot).t.y, XformMul(root, rightFoot).t.y);
}

// The ground placement of a body root with its feet (relative to it), from
// the clip's start placement; heights from the lower foot when the clip
// measures from its feet.
xform ProjectHumanRoot(const ClipMuscleConstant& c, const xform& root, const xform& leftFoot, const xform& rightFoot,
    const xform* projectedStart)
{
    const float height = c.m_HeightFromFeet ? LowerFootHeight(root, leftFoot, rightFoot) : root.t.y;
    // Measured the same way as the current height, so that the two can be compared.
    const float startHeight = c.m_HeightFromFeet ? LowerFootHeight(c.m_StartX, c.m_LeftFootStartX, c.m_RightFootStartX) : c.m_StartX.t.y;
    return ProjectRootToGround(c, root, height, c.m_StartX, startHeight, projectedStart);
}

xform ProjectedStart(const ClipMuscleConstant& c)
{
    // No projected start exists yet, hence the null; the result is what later projections pass in
    // that place.
    return ProjectHumanRoot(c, c.m_StartX, c.m_LeftFootStartX, c.m_RightFootStartX, nullptr);
}

// The loop pose: a fraction of the clip's loop delta added to the pose, and
// the previous root moved by the same correction at its own fraction.
void ApplyLoopPose(const ClipMuscleConstant& c, const xform& start, const xform& stop, const ClipTimes& times, HumanPose& pose,
    xform& previousRoot)
{
    HumanPose loop;
    CopyHumanPose(loop, c.m_DeltaPose, false);
    // Without motion curves start and stop are identity, and the product reduces to the delta root
    // itself. With them, the travel from start to stop is worked into the correction.
    loop.m_RootX = XformMul(XformMul(XformMul(XformMul(c.m_DeltaPose.m_RootX, Inverse(c.m_StartX)), stop), Inverse(start)), c.m_StartX);
    // Taken at full strength, because the next call weights the loop pose in place.
    const xform correction = loop.m_RootX;
    HumanPoseWeight(loop, loop, times.currentFraction);
    HumanPoseAdd(pose, pose, loop);
    // The previous root gets its own fraction; giving it the current one would show up as false
    // movement between the two times.
    previousRoot = XformMul(previousRoot, WeightX(correction, times.previousFraction));
}

void FootSpeeds(const xform& current, const xform& previous, float dt, float& speed, float& angularSpeed)
{
    speed = 0.0f;
    angularSpeed = 0.0f;
    // With no time elapsed both speeds stay zero instead of dividing by zero.
    if (dt == 0.0f)
        return;
    speed = Length3(current.t - previous.t) / dt;
    const float4 d = Normalize(QuatMul(QuatConj(previous.q), current.q));
    const float w = d.w == 0.0f ? kSmallestW : d.w;
    // Each part over w is the tangent of a half angle, so a quaternion and its negative give the
    // same angles. A quarter turn about y has y = w = 0.707, giving 2 * atan(1) = 1.571 radians;
    // over 0.5 seconds that is 3.14 per second.
    const float4 angles = {2.0f * std::atan(d.x / w), 2.0f * std::atan(d.y / w), 2.0f * std::atan(d.z / w), 0};
    angularSpeed = Length3(angles) / dt;
}

// The requested body part, 0 .. 5, on the other side for a mirrored clip.
int TargetPart(int32_t requested, bool mirrored)
{
    const int part = std::clamp<int32_t>(requested, kTargetMotion, kTargetRightHand);
    // Flipping the lowest bit of the offset swaps left and right: 5 becomes (3 ^ 1) + 2 = 4, and 2
    // becomes 3. Motion and root have no side and pass through.
    return mirrored && part >= kTargetLeftFoot ? ((part - kTargetLeftFoot) ^ 1) + kTargetLeftFoot : part;
}

xform MatchTarget(const ClipMuscleConstant& c, const ClipInput& input, int part, const xform& motionX, bool hasMotion, ClipMemory& memory)
{
    const float time = ComputeInputClipTime(c, input, input.targetTime);
    // At exactly the end the stored end placement stands for the root.
    const xform body = input.targetTime == 1.0f ? XformMul(c.m_StartX, Inverse(c.m_DeltaPose.m_RootX)) : SampleRootX(c, memory, time);
    // Every result below is expressed relative to the current, still unmirrored, motion placement.
    const xform inverseMotion = Inverse(motionX);
    if (part == kTargetMotion)
    {
        if (hasMotion)
            return XformMul(inverseMotion, SampleMotionX(c, memory, time));
        // A clip without motion curves has its motion target projected from the body, just as its
        // current placement was.
        const xform start = ProjectedStart(c);
        return XformMul(inverseMotion, ProjectHumanRoot(c, body, SampleGoalX(c, memory, time, 0), SampleGoalX(c, memory, time, 1), &start));
    }
    if (part == kTargetRoot)
        return XformMul(inverseMotion, body);
    // Goals are stored relative to the body; subtracting kTargetLeftFoot turns parts 2 to 5 into
    // goal indices 0 to 3.
    return XformMul(XformMul(inverseMotion, body), SampleGoalX(c, memory, time, part - kTargetLeftFoot));
}

void MirrorMotion(int part, MotionOutput& motion, HumanPose& pose)
{
    HumanPoseMirror(pose);
    // A reflection across x flips the x part of a velocity, but the y and z parts of an angular
    // velocity.
    motion.m_Velocity.x = -motion.m_Velocity.x;
    motion.m_AngularVelocity.y = -motion.m_AngularVelocity.y;
    motion.m_AngularVelocity.z = -motion.m_AngularVelocity.z;
    // Kept because the next line overwrites the left foot, and the right one still needs its old
    // value.
    const xform leftFoot = motion.m_PrevLeftFootX;
    motion.m_PrevLeftFootX = MirrorFootX(motion.m_PrevRightFootX);
    motion.m_PrevRightFootX = MirrorFootX(leftFoot);
    // TargetPart already chose the opposite side, so mirroring the placement brings it back to the
    // side that was asked for.
    if (part <= kTargetRoot)
        motion.m_TargetX = MirrorRootX(motion.m_TargetX);
    else
        motion.m_TargetX = part <= kTargetRightFoot ? MirrorFootX(motion.m_TargetX) : MirrorHandX(motion.m_TargetX);
    std::swap(motion.m_LeftFootSpeed, motion.m_RightFootSpeed);
    std::swap(motion.m_LeftFootAngularSpeed, motion.m_RightFootAngularSpeed);
}
}

void SamplePreviousPlacements(const ClipMuscleConstant& constant, const ClipInput& input, MotionOutput& motion, ClipMemory& memory)
{
    const float time = ComputeInputClipTime(constant, input, input.previousTime);
    // EvaluateHumanClip reads this one only when the clip has motion curves; otherwise it projects
    // the previous placement from the root and feet below.
    motion.m_PrevMotionX = SampleMotionX(constant, memory, time);
    motion.m_PrevRootX = SampleRootX(constant, memory, time);
    motion.m_PrevLeftFootX = SampleGoalX(constant, memory, time, 0);
    motion.m_PrevRightFootX = SampleGoalX(constant, memory, time, 1);
}

void EvaluateHumanClip(const ClipMuscleConstant& constant, const ClipInput& input, const float* values, MotionOutput& motion,
    HumanPose& pose, ClipMemory& memory)
{
    const ClipTimes times = ComputeClipTimes(constant, input);
    CurvesToHumanPose(constant, values, pose);
    const bool hasMotion = HasMotionCurves(constant);
    xform current, previous;
    if (hasMotion)
    {
        current = ReadCurvePlacement(constant, kMotionCurveSlot, [values](int32_t curve) { return values[curve]; });
        previous = motion.m_PrevMotionX;
    }
    else
    {
        const xform start = ProjectedStart(constant);
        current = ProjectHumanRoot(constant, pose.m_RootX, pose.m_GoalArray[0].m_X, pose.m_GoalArray[1].m_X, &start);
        // Both placements must be projected before ApplyLoopPose, which changes the pose root and
        // m_PrevRootX.
        previous = ProjectHumanRoot(constant, motion.m_PrevRootX, motion.m_PrevLeftFootX, motion.m_PrevRightFootX, &start);
    }
    const xform start = hasMotion ? GetMotionStartX(constant) : xform();
    const xform stop = hasMotion ? GetMotionStopX(constant) : xform();
    if (constant.m_LoopTime && constant.m_LoopBlend)
        ApplyLoopPose(constant, start, stop, times, pose, motion.m_PrevRootX);

    // The feet in curve space, before the pose is placed relative to the
    // character.
    const xform leftFoot = XformMul(pose.m_RootX, pose.m_GoalArray[0].m_X);
    const xform rightFoot = XformMul(pose.m_RootX, pose.m_GoalArray[1].m_X);
    // From here the pose root is relative to the placement, and the goals below are composed with
    // this new root, so the order matters.
    pose.m_RootX = XformInvMul(current, pose.m_RootX);
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = XformMul(pose.m_RootX, goal.m_X);

    SetClipVelocities(constant, input, ComputeClipDelta(constant, input, times, current, previous, start, stop), motion);
    motion.m_MotionX = current;
    // Uses the previous root after any loop correction, to match the current feet taken from the
    // corrected pose.
    const xform previousLeftFoot = XformMul(motion.m_PrevRootX, motion.m_PrevLeftFootX);
    const xform previousRightFoot = XformMul(motion.m_PrevRootX, motion.m_PrevRightFootX);
    motion.m_PrevLeftFootX = XformInvMul(previous, previousLeftFoot);
    motion.m_PrevRightFootX = XformInvMul(previous, previousRightFoot);
    // Speeds compare feet in curve space on both sides; the placement-relative ones would lose the
    // character's own travel.
    FootSpeeds(leftFoot, previousLeftFoot, motion.m_DeltaTime, motion.m_LeftFootSpeed, motion.m_LeftFootAngularSpeed);
    FootSpeeds(rightFoot, previousRightFoot, motion.m_DeltaTime, motion.m_RightFootSpeed, motion.m_RightFootAngularSpeed);
    if (!hasMotion)
        motion.m_RootPlanarWeight = constant.m_LoopBlendPositionXZ ? 0.0f : 1.0f;

    // The clip's flag and the input's cancel out when both are set.
    const bool mirrored = constant.m_Mirror != (input.mirror != 0);
    const int part = TargetPart(input.targetIndex, mirrored);
    motion.m_TargetX = MatchTarget(constant, input, part, current, hasMotion, memory);
    if (mirrored)
        MirrorMotion(part, motion, pose);
}
}
