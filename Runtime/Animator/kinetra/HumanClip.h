#pragma once

#include "Runtime/Animator/kinetra/Avatar.h"
#include "Runtime/Animator/kinetra/ClipMuscleConstant.h"
#include "Runtime/Animator/kinetra/ClipSampling.h"
#include "Runtime/Animator/kinetra/HumanPose.h"

// A humanoid clip's pose and motion at the input's time: the pose relative
// to the character's placement, the loop pose, the motion since the
// previous time, the feet's previous placements and speeds, the match
// target and mirroring. The previous placements are sampled again each
// evaluation, so a playable may jump in time.
// Thread safety: on the playable's clip memory and the evaluation's records.
namespace kinetra
{
// Match-target body parts of a clip input.
enum ClipTargetPart
{
    kTargetMotion = 0,
    kTargetRoot = 1,
    kTargetLeftFoot = 2,
    kTargetRightFoot = 3,
    kTargetLeftHand = 4,
    kTargetRightHand = 5,
};

// The previous motion, root and feet placements (the feet relative to the
// root); run before the clip is sampled at the current time.
void SamplePreviousPlacements(const ClipMuscleConstant& constant, const ClipInput& input, MotionOutput& motion, ClipMemory& memory);
// `values`: the clip's curves sampled at the input's current time.
void EvaluateHumanClip(const ClipMuscleConstant& constant, const ClipInput& input, const float* values, MotionOutput& motion,
    HumanPose& pose, ClipMemory& memory);
}
