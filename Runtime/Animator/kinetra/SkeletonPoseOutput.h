#pragma once

#include "Runtime/Animator/kinetra/Avatar.h"
#include "Runtime/Animator/kinetra/Human.h"
#include "Runtime/Animator/kinetra/Skeleton.h"

// The end of a humanoid evaluation: the IK stage (solve when the pose asks
// for it, remember where the feet are, clear the pose's IK weights), the limb
// twists, and the retarget that writes the posed human skeleton onto the
// avatar's own skeleton as local xforms or local matrices.
// Thread safety: one Animator's records per call, inside that Animator's
// retarget job; the avatar constant is read-only and may be shared. Nothing
// allocates. The avatar must have passed ValidateAvatarConstant.
namespace kinetra
{
// The twist operation on the eight limb pairs (lower arm and hand, upper and
// lower arm, likewise for the legs) with the human's four twist factors.
void ApplyLimbTwists(const Human& human, SkeletonPose& pose, SkeletonPose& scratch);

// Places the human root from pose B, runs the IK solver when any look-at,
// goal or hint weight of B is above 0, writes the default hints into B's
// goals when `hintFlag` is set, copies B's foot goals into `memory` and
// clears B's IK weights. Avatars without a human are skipped.
void SolveHumanIKStage(const AvatarConstant& avatar, const AvatarInput& input, AvatarWorkspace& workspace, AvatarMemory& memory,
    AvatarOutput& output, bool hintFlag);

// Writes the human local pose, twisted, onto the workspace's body pose (or
// body matrices): the avatar root at `memory.m_AvatarX`, avatar nodes without
// a human counterpart at the bind pose, and human node 1 kept where the human
// pose placed it. Map entries of -1 are skipped.
void RetargetToAvatarSkeleton(const AvatarConstant& avatar, const AvatarInput& input, AvatarWorkspace& workspace, AvatarMemory& memory,
    AvatarOutput& output);

// The xform of an affine matrix: axes orthogonalised from x and y, scale as
// their projections; an x or y axis of length 1e-6 or less gives the
// identity rotation.
xform AffineToXform(const affineX& matrix);
}
