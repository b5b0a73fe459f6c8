/*
 * Turns one evaluation's velocities into a movement of the avatar, then poses the human skeleton
 * and holds its feet. The motion record's velocities become a delta placement, EvaluateRootMotion
 * corrects it so that the point between the feet stays put, and the result goes to the output's
 * frame placement. StabilizeFoot later measures the root's speed between the remembered avatar
 * placement and that frame placement, so the frame placement must be written before the human step
 * runs. AvatarMemory carries the pivot, its weight and both feet from one frame to the next.
 */
#include "Runtime/Animator/kinetra/RootMotion.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animator/kinetra/Float4Math.h"
#include "Runtime/Animator/kinetra/HumanPoseToSkeleton.h"

namespace kinetra
{
namespace
{
// Distance per second: under the floor a foot is held still, above the boost its limit is doubled.
constexpr float kFootSpeedFloor = 0.1f;
constexpr float kFootSpeedBoost = 1.0f;
// The same two thresholds for turning, in radians per second: 10 and 100 degrees.
constexpr float kFootAngularSpeedFloor = 0.17453292f;
constexpr float kFootAngularSpeedBoost = 1.7453293f;

// The arc sine polynomial of the velocity helpers.
float ApproximateAsin(float s)
{
    // Gives 0 at s = 0 and 1.57046, close to a quarter turn, at s = 1. The square root needs s to
    // be no more than 1.
    return 1.5704600f + std::sqrt(1.0f - s) * (-1.5704600f + 0.20275500f * s - 0.047259599f * s * s);
}

float SafeSpeed(float distance, float dt)
{
    // A delta time of 0 or less counts as standing still, which keeps infinities out of the sums
    // and ratios built on these speeds.
    return dt > 0.0f ? distance / dt : 0.0f;
}

// Per component 2 atan(q_i / w), w replaced by 0.000001 when 0.
float4 RotationVector(const float4& q)
{
    const float w = q.w == 0.0f ? 0.000001f : q.w;
    // The ratio is the same for q and -q, so either sign of a quaternion gives the same vector. A
    // quarter turn about y has y = w = 0.7071 and yields 2 atan(1) = 1.5708.
    return float4{2.0f * std::atan(q.x / w), 2.0f * std::atan(q.y / w), 2.0f * std::atan(q.z / w), 0.0f};
}

// No movement up to the floor, double speed past the boost.
float FootLimit(float limit, float floor, float boost)
{
    // With the linear thresholds a limit of 0.05 becomes 0, 0.5 stays 0.5 and 1.5 becomes 3.
    if (limit <= floor)
        return 0.0f;
    return limit > boost ? limit * 2.0f : limit;
}

float4 GoalPosition(const HumanPose& pose, int goal)
{
    return pose.m_GoalArray[goal].m_X.t;
}

// Where a foot goal lands once the delta has moved the avatar.
float4 FootAfterDelta(const xform& delta, const float4& foot)
{
    return delta.t + QuatRotate(delta.q, delta.s * foot);
}

float FootSpeed(const xform& previousFoot, const float4& foot, float dt)
{
    // Measured in the previous foot's own frame and undone by its scale, so no scale component may
    // be 0.
    const float4 displacement = QuatRotate(QuatConj(previousFoot.q), foot - previousFoot.t) / previousFoot.s;
    return SafeSpeed(Length3(displacement), dt);
}

// A moving left foot pushes the pivot towards the right foot.
float PivotBias(float leftSpeed, float rightSpeed)
{
    const float sum = leftSpeed + rightSpeed;
    if (sum <= 0.0f)
        return 0.0f;
    // The result runs from -0.5 to 0.5. Speeds of 3 and 1 give 0.75 - 0.5 = 0.25; a still left
    // foot beside a moving right one gives -0.5.
    const float w = std::max(0.0f, leftSpeed / sum);
    return w > 1.0f ? 0.5f : w - 0.5f;
}

struct RootSpeeds
{
    float linear;
    float angular;
};

RootSpeeds FrameRootSpeeds(const AvatarMemory& memory, const xform& frameX, float dt)
{
    // The turn from the remembered avatar placement to the frame's, seen from the remembered one.
    const float4 delta = Normalize(QuatMul(QuatConj(memory.m_AvatarX.q), frameX.q));
    return RootSpeeds{SafeSpeed(Length3(frameX.t - memory.m_AvatarX.t), dt), SafeSpeed(Length3(RotationVector(delta)), dt)};
}

// The remembered foot P moved towards goal G no faster than the limits allow.
void LimitFootMotion(xform& goal, xform& remembered, const RootSpeeds& root, float footSpeed, float footAngularSpeed, float dt)
{
    // An alias, not a copy: writing to `remembered` changes p as well.
    const xform& p = remembered;
    const float4 inverse = QuatConj(p.q);
    float4 d = QuatRotate(inverse, goal.t - p.t);
    float4 e = Normalize(QuatMul(inverse, goal.q));
    if (dt <= 0.0f)
    {
        // A paused frame leaves the foot where it was.
        d = {0, 0, 0, 0};
        e = {0, 0, 0, 1};
    }
    else
    {
        const float distance = Length3(d);
        if (distance > 0.0f)
        {
            const float speed = distance / dt;
            const float limit = FootLimit(root.linear + footSpeed, kFootSpeedFloor, kFootSpeedBoost);
            // Only the length shrinks, the direction stays. With dt 0.02, a distance of 0.1 is a
            // speed of 5; root 1 plus foot 0.5 gives a limit of 3, so d is scaled by 0.6 to 0.06.
            d = d * (std::min(speed, limit) / speed);
        }
        float4 rho = RotationVector(e);
        const float angle = Length3(rho);
        if (angle > 0.0f)
        {
            const float speed = angle / dt;
            const float limit = FootLimit(root.angular + footAngularSpeed, kFootAngularSpeedFloor, kFootAngularSpeedBoost);
            rho = rho * (std::min(speed, limit) / speed);
            // Undoes RotationVector: the components are taken as ratios to a w of 1, and
            // normalising makes them a unit quaternion again.
            e = Normalize(float4{HalfAngleTangent(rho.x), HalfAngleTangent(rho.y), HalfAngleTangent(rho.z), 1.0f});
        }
    }
    xform moved;
    moved.t = p.t + QuatRotate(p.q, p.s * d);
    moved.q = Normalize(QuatMul(p.q, e));
    moved.s = p.s;
    // The limited placement is what the next frame starts from, so a foot that was held back
    // catches up gradually. The remembered scale is not changed.
    remembered.t = moved.t;
    remembered.q = moved.q;
    goal = moved;
}
}

float4 AngularVelocityToRotation(const MotionOutput& motion)
{
    const float4 v = motion.m_AngularVelocity * motion.m_DeltaTime;
    const float theta = Length3(v);
    // Without this test the axis below would divide 0 by 0.
    if (theta == 0.0f)
        return float4{0, 0, 0, 1};
    const float4 axis = v * (Sin(theta * 0.5f) / theta);
    return float4{axis.x, axis.y, axis.z, Cos(theta * 0.5f)};
}

void VelocityToDeltaX(xform& delta, const MotionOutput& motion)
{
    delta.t = motion.m_Velocity * motion.m_DeltaTime;
    delta.q = AngularVelocityToRotation(motion);
    delta.s = {1, 1, 1, 1};
}

void SetVelocityFromDelta(MotionOutput& motion, const xform& delta)
{
    motion.m_Velocity = motion.m_DeltaTime == 0.0f ? float4{0, 0, 0, 0} : delta.t * (1.0f / motion.m_DeltaTime);
}

void SetAngularVelocityFromDelta(MotionOutput& motion, const float4& deltaRotation)
{
    const float4 q = Normalize(deltaRotation);
    // For a unit quaternion this is the sine of half the angle, hence the doubled arc sine. A
    // quarter turn gives 0.7071 and about 1.571 radians, which over a delta time of 0.5 is about
    // 3.14 per second.
    const float s = Length3(q);
    const float angle = 2.0f * ApproximateAsin(s);
    const float4 axis = s == 0.0f ? float4{0, 0, 0, 0} : float4{q.x, q.y, q.z, 0} * (1.0f / s);
    motion.m_AngularVelocity = motion.m_DeltaTime == 0.0f ? float4{0, 0, 0, 0} : axis * (angle / motion.m_DeltaTime);
}

void SetVelocitiesFromDeltaX(MotionOutput& motion, const xform& delta)
{
    SetVelocityFromDelta(motion, delta);
    SetAngularVelocityFromDelta(motion, delta.q);
}

void EvaluateRootMotion(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, AvatarOutput& output,
    AvatarWorkspace& workspace)
{
    const Human* human = constant.GetHuman();
    if (human == nullptr || workspace.m_MotionRecord == nullptr || workspace.m_HumanPoseB == nullptr)
        return;
    MotionOutput& motion = *workspace.m_MotionRecord;
    const HumanPose& b = *workspace.m_HumanPoseB;
    const float dt = motion.m_DeltaTime;
    xform delta;
    VelocityToDeltaX(delta, motion);

    // Both feet are taken where the uncorrected delta would put them, still without the human
    // scale, which is applied last.
    const float4 leftFoot = FootAfterDelta(delta, GoalPosition(b, 0));
    const float4 rightFoot = FootAfterDelta(delta, GoalPosition(b, 1));
    const float bias = PivotBias(FootSpeed(motion.m_PrevLeftFootX, leftFoot, dt), FootSpeed(motion.m_PrevRightFootX, rightFoot, dt));
    if (!memory.m_FirstEval)
    {
        // Last frame's weight is used on purpose: the same point between the feet must be compared
        // with the remembered pivot. The first evaluation has no pivot to compare with.
        const float4 pivot = leftFoot + (rightFoot - leftFoot) * memory.m_PivotWeight;
        float4 drift = memory.m_Pivot - pivot;
        // Height is left to the animation; the correction is horizontal.
        drift.y = 0.0f;
        drift = drift * (input.m_PivotCorrectionWeight * motion.m_RootPlanarWeight);
        delta.t = delta.t + QuatRotate(delta.q, delta.s * drift);
        // Stored before the human scale is applied, because AccumulateRootDelta rebuilds the delta
        // from this velocity and scales it itself.
        motion.m_Velocity = dt == 0.0f ? float4{0, 0, 0, 0} : delta.t * (1.0f / dt);
    }
    // Weight 0 is the left foot, 1 the right and 0.5 the middle. A bias of 0.25 at full planar
    // weight gives 0.75, nearer the right foot.
    memory.m_PivotWeight = 0.5f + bias * motion.m_RootPlanarWeight;
    // The goals are read without the delta here, since the new frame placement already contains
    // it.
    const float4 left = GoalPosition(b, 0);
    memory.m_Pivot = left + (GoalPosition(b, 1) - left) * memory.m_PivotWeight;
    delta.t = delta.t * human->m_Scale;
    output.m_FrameX = XformMul(memory.m_AvatarX, delta);
}

void AccumulateRootDelta(const AvatarConstant& constant, const AvatarInput&, const AvatarWorkspace& workspace, xform& placement)
{
    if (workspace.m_MotionRecord == nullptr)
        return;
    xform delta;
    VelocityToDeltaX(delta, *workspace.m_MotionRecord);
    // Without a human the delta is used unscaled.
    if (const Human* human = constant.GetHuman())
        delta.t = delta.t * human->m_Scale;
    placement = XformMul(placement, delta);
}

void EvaluateHumanSkeleton(const AvatarConstant& constant, const AvatarInput& input, AvatarWorkspace& workspace, AvatarMemory& memory,
    AvatarOutput& output, bool bodyFromEvaluated)
{
    const Human* human = constant.GetHuman();
    if (human == nullptr || workspace.m_HumanPoseA == nullptr || workspace.m_HumanPoseB == nullptr ||
        output.m_HumanSkeletonLocalPose == nullptr || output.m_HumanSkeletonGlobalPose == nullptr)
        return;
    HumanPose& a = *workspace.m_HumanPoseA;
    HumanPose& b = *workspace.m_HumanPoseB;
    const xform avatarX = memory.m_AvatarX;
    HumanPose musclePose;
    ResetHumanPose(musclePose);
    const HumanPose* muscles = nullptr;
    // Either pose B also supplies the body through A, or A keeps the body and B's muscles are
    // handed over in a separate copy, since B itself goes into the same call.
    if (bodyFromEvaluated)
        CopyHumanPose(a, b, false);
    else
    {
        CopyHumanPose(musclePose, b, false);
        muscles = &musclePose;
    }
    HumanPoseToSkeleton(*human, a, muscles, avatarX, b, *output.m_HumanSkeletonLocalPose, *output.m_HumanSkeletonGlobalPose);
    // Clearing must come before the stabilising below, which sets the weights of the two foot
    // goals back to 1.
    for (HumanGoal& goal : b.m_GoalArray)
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0.0f;
    b.m_LookAtWeight = {0, 0, 0, 0};
    if (input.m_StabilizeFeet)
    {
        StabilizeFoot(true, constant, input, memory, output, workspace);
        StabilizeFoot(false, constant, input, memory, output, workspace);
    }
}

void StabilizeFoot(bool left, const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, const AvatarOutput& output,
    AvatarWorkspace& workspace)
{
    const Human* human = constant.GetHuman();
    if (human == nullptr || workspace.m_HumanPoseB == nullptr)
        return;
    const float dt = input.m_DeltaTime;
    HumanGoal& goal = workspace.m_HumanPoseB->m_GoalArray[left ? 0 : 1];
    const RootSpeeds root = FrameRootSpeeds(memory, output.m_FrameX, dt);
    // Set whether or not the motion limit applies, so the goal holds the foot even when it is only
    // pushed sideways.
    goal.m_WeightT = 1.0f;
    goal.m_WeightR = 1.0f;
    if (input.m_FootMotionLimit && !memory.m_FirstEval)
    {
        const MotionOutput* motion = workspace.m_MotionRecord;
        // Without a motion record the foot may move only as fast as the root allows.
        const float footSpeed = motion == nullptr ? 0.0f : (left ? motion->m_LeftFootSpeed : motion->m_RightFootSpeed);
        const float footAngularSpeed = motion == nullptr ? 0.0f : (left ? motion->m_LeftFootAngularSpeed : motion->m_RightFootAngularSpeed);
        LimitFootMotion(goal.m_X, left ? memory.m_LeftFootX : memory.m_RightFootX, root, footSpeed, footAngularSpeed, dt);
    }
    // A scale of 1 and a spacing of 0.1 give -0.1 for the left foot and 0.1 for the right, along
    // the goal's own z axis.
    const float side = (left ? -1.0f : 1.0f) * human->m_Scale * human->m_FeetSpacing;
    float4 push = QuatRotate(goal.m_X.q, float4{0, 0, side, 0});
    push.y = 0.0f;
    // Added after the limit has stored the remembered foot; stored with it, the push would build
    // up frame after frame.
    goal.m_X.t = goal.m_X.t + memory.m_AvatarX.s * push;
}

float4 GetAxisQuaternion(int index)
{
    static const float4 kAxes[4] = {
        {0.5f, -0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f, 0.5f}, {0.7071070f, 0, 0.7071070f, 0}, {0, 0.7071070f, 0, 0.7071070f}};
    // The index must lie in 0 to 3; entries 0 and 1 hold the same rotation.
    return kAxes[index];
}
}
