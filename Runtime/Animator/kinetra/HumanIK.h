#pragma once

#include <cstdint>

#include "Runtime/Animator/kinetra/Human.h"
#include "Runtime/Animator/kinetra/HumanPose.h"
#include "Runtime/Animator/kinetra/Skeleton.h"

// The humanoid IK solver: turns the spine, chest, neck, head and eyes
// towards the pose's look-at target and bends each limb towards its goal,
// each by its weight, on the local and global poses of the human skeleton.
// The hips and the skeleton root never move, so a goal out of reach is only
// approached. The human must have passed ValidateHuman (hips, spine, head and
// the four limbs present); chest, neck and eyes are optional.
// Thread safety: pure functions over caller-owned poses; the human and the
// pose are read-only. Nothing allocates.
namespace kinetra
{
// The bones of one IK goal (goal order: left foot, right foot, left hand,
// right hand).
struct HumanGoalBones
{
    int32_t m_End;
    int32_t m_Top;
    int32_t m_Middle;
};
const HumanGoalBones& GoalBones(int goal);

// Bends the skeleton towards the pose's look-at and goals. `global` must hold
// the whole skeleton's global pose of `local`; `scratch` is overwritten.
void SolveHumanIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch);

// The default knee or elbow hint of `goal`: for a foot a quarter of the human
// scale from the knee along the foot's -y axes direction, for a hand the
// elbow.
float4 ComputeGoalHint(const Human& human, const SkeletonPose& global, int goal);

// The rotation, weighted by weight.x, that turns the eye frame seen from
// `bonePosition` so that its look direction (-axis) meets `target`.
float4 WeightedLookAtRotation(const float4& bonePosition, const float4& eyePosition, const float4& eyeRotation, const float4& axis,
    const float4& target, const float4& weight);

// The look-at target kept inside the cone of half angle 180 (1 - weight)
// degrees about the eye frame's -y direction; outside it the target is
// pulled towards that direction (and its distance changes). Weight 0 keeps
// every target.
float4 ClampLookAtTarget(const float4& eyePosition, const float4& eyeRotation, const float4& target, float clampWeight);

// Gives the goal's end bone the global rotation `endRotation`, then settles
// its twist onto the middle bone.
void SetGoalEndRotation(const Human& human, const float4& endRotation, int goal, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch);
}
