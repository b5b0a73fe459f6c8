#pragma once

#include <cstdint>

#include "Runtime/Animator/kinetra/Human.h"
#include "Runtime/Animator/kinetra/HumanPose.h"
#include "Runtime/Animator/kinetra/Skeleton.h"

// A humanoid pose in muscle space made into local and global poses of the
// avatar's human skeleton: muscles become bone rotations through each joint's
// axes and limits, muscles of absent bones fold onto their neighbours, the
// translation values move seven bones, and the hips are placed so that the
// body's mass centre and frame land on the pose's root.
// Thread safety: pure functions; the human is read-only and may be shared,
// the poses belong to the calling job. Nothing allocates. The human must have
// passed ValidateHuman.
namespace kinetra
{
// Node `node`'s local rotation from the muscle vector (x, y, z).
void MusclesToLocalRotation(const Skeleton& skeleton, SkeletonPose& pose, const float4& muscles, int32_t node);
void BoneMusclesToSkeleton(const Human& human, const HumanPose& humanPose, SkeletonPose& pose, int bone);
void FingerMusclesToSkeleton(const HandConstant& hand, const Skeleton& skeleton, const HandPose& handPose, SkeletonPose& pose);
// Body bones 1 to 23 (never the hips), then the hands the human has.
void MusclesToSkeleton(const Human& human, const HumanPose& humanPose, SkeletonPose& pose);
// Neck onto head, chest onto spine, each shoulder partly onto its arm.
void FoldMissingBoneMuscles(const Human& human, HumanPose& humanPose);
// Moves each of the seven translation bones by its value, in the frame of
// its reference bone, and makes its local pose again.
void ApplyTranslationDoFs(const Human& human, const HumanPose& humanPose, SkeletonPose& local, SkeletonPose& global);

float4 BoneMassPoint(const Human& human, const SkeletonPose& global, int bone);
float4 ComputeBodyRotation(const Human& human, const SkeletonPose& global);
// Mass-weighted centre and body rotation; the identity when no bone of the
// human carries mass, so a massless description never yields NaN.
xform ComputeBodyX(const Human& human, const SkeletonPose& global);

// The whole conversion: `output` takes the placement pose's root and goals
// (scaled by the human scale, placed by `avatarX`) and the muscles; `local`
// and `global` take the posed skeleton. With `musclePose` the hips follow the
// placement pose while muscles and goals come from `musclePose`.
void HumanPoseToSkeleton(const Human& human, const HumanPose& placementPose, const HumanPose* musclePose, const xform& avatarX,
    HumanPose& output, SkeletonPose& local, SkeletonPose& global);
}
