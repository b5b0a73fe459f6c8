#pragma once

#include <cstdint>

#include "Runtime/Animator/kinetra/Skeleton.h"

// The analytic solver of one three-joint limb (top, middle and end node:
// upper leg, lower leg and foot, or upper arm, lower arm and hand): stretch
// towards a far target, bend the middle joint by the law of cosines and aim
// the top bone at the goal, then turn the limb's plane towards a hint. Each
// step reads the three nodes' current global xforms (callers refresh the
// chain first) and edits the local and global poses in place.
// Thread safety: pure functions over caller-owned poses. Nothing allocates.
namespace kinetra
{
// Lengthens the limb by up to 1 + s (s = stretch.x) as the target distance
// over the limb length r passes from 1 - s to 1 + s: the middle and end local
// translations are scaled, the global pose is not updated. Nothing for s <= 0
// or a limb of no length.
void StretchLimb(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& target, const float4& stretch,
    SkeletonPose& local, SkeletonPose& global);

// Bends the middle joint and aims the top bone so that the end reaches
// goal.t; the middle follows by `weight`, the top by 1 - (1 - weight)^4.
// Nothing happens when a segment has no length (la * lb <= 1e-12). The
// global pose keeps the solved, unblended rotations of the top and middle.
void SolveLimbReach(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const xform& goal, float weight, SkeletonPose& local,
    SkeletonPose& global);

// Turns the limb about its top-to-end axis so that the middle joint swings
// towards `hint`, by `weight`, fading in as the joint's offset from that axis
// grows from margin to twice margin times the limb length. Nothing for a
// straight limb or a hint on the axis.
void SolveLimbHint(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& hint, float weight, SkeletonPose& local,
    SkeletonPose& global, float margin);
}
