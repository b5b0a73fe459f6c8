#pragma once

#include <cstdint>

#include "Runtime/Animator/kinetra/Human.h"
#include "Runtime/Animator/kinetra/Skeleton.h"

// Rotation-only services of the humanoid solvers over one parent chain: the
// local and global rotations of a chain, a bone's local rotation read back
// as muscles, the re-alignment of a bone's main axis, and the twist
// operations that move twist between a bone and its child. Only the `q` of
// each xform is read or written, never translations or scales.
// Thread safety: pure functions over caller-owned poses; the skeleton and
// human are read-only. Nothing allocates. Bones passed must exist (callers
// skip absent ones).
namespace kinetra
{
// Global rotations of `node` and its ancestors up to `stopNode`, whose
// parent's global rotation is read as it stands; a stop node that is not an
// ancestor runs the chain to the root.
void SkeletonPoseToGlobalRotationChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stopNode);
// Local rotations from `node` upwards, stopping after `stopNode` (or the root).
void SkeletonPoseToLocalRotationChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stopNode);

// The joint angles (radians; x twist, y and z the swings; w 0) of `node`'s
// local rotation through its axes, before the limits divide them.
float4 LocalRotationToAngles(const SkeletonAxes& axes, const float4& rotation);
// The muscle vector of `node`'s local rotation, the inverse of
// MusclesToLocalRotation; zeros for a node without axes.
float4 LocalRotationToMuscles(const Skeleton& skeleton, const SkeletonPose& local, int32_t node);

// Turns `rotation` so that the node's main axis (x of its post-rotation
// frame) points where it points under `reference`, keeping the twist of
// `rotation` about that axis. Nothing happens for a node without axes.
void RealignBoneAxis(const Skeleton& skeleton, const float4& reference, float4& rotation, int32_t node);

// Scales the twist muscle of human bone `bone` by `factor.x` and gives
// `childBone` back its orientation relative to the bone's parent. `scratch`
// is overwritten for the bone's parent and the chain down to the child.
void ScaleBoneTwist(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int bone, int childBone, const float4& factor);

// Moves the remaining twist of `endBone` (a hand or foot) onto `middleBone`
// (its lower arm or leg), at most `iterations` times and while it exceeds
// `toleranceDegrees`. Each step moves the share hi_mid / (hi_mid + hi_end) of
// the end bone's twist, the upper twist limits of the two joints; the end
// bone keeps its orientation relative to the middle bone's parent and the
// middle bone turns only about its own main axis.
void SettleEndBoneTwist(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int middleBone, int endBone, float toleranceDegrees,
    int iterations);
}
