#pragma once

#include "Runtime/Animator/kinetra/Avatar.h"
#include "Runtime/Animator/kinetra/HumanPose.h"

// The blending kernels of root motion and humanoid poses: accumulation with
// sign-corrected rotation sums, completion to weight 1 by identity rather
// than division, masks, copies and layers. R is the root-motion flag, H the
// humanoid flag, M the humanoid part mask. Nothing here allocates.
// Thread safety: on the records of one evaluation.
namespace kinetra
{
// The mask bits of a humanoid pose's parts.
enum HumanPoseMaskBit
{
    kMaskRootBit = 0,
    kMaskFirstMuscleBit = 1,
    kMaskFirstGoalBit = 53,
    kMaskLeftFingersBit = 57,
    kMaskRightFingersBit = 58,
    kMaskFirstTDoFBit = 59,
    kMaskBitCount = 66,
};

bool HasHumanPoseMaskBit(const HumanPoseMask& mask, int bit);
void SetHumanPoseMaskBit(HumanPoseMask& mask, int bit, bool value);
bool HasLeftFootGoal(const HumanPoseMask& mask);
bool HasRightFootGoal(const HumanPoseMask& mask);

// The start of an accumulation: zero sums, rotations included.
void ClearMotionOutputForBlend(MotionOutput& motion);
void CopyMotionOutput(MotionOutput& destination, const MotionOutput& source, bool rootMotion, bool humanoid, const HumanPoseMask& mask);
void MotionOutputBlend(MotionOutput& output, const MotionOutput& input, float w, bool rootMotion, bool humanoid, const HumanPoseMask& mask);
void MotionOutputBlendEnd(MotionOutput& output, bool rootMotion, bool humanoid, const HumanPoseMask& mask, float weightSum);
void MotionOutputLayerBlend(MotionOutput& output, const MotionOutput& layer, float w, bool rootMotion, bool humanoid, const HumanPoseMask& mask);
// Velocity times delta time.
float4 MotionOutputDisplacement(const MotionOutput& motion);

// Root and goal placements identity; muscles, fingers and translation
// values 0; look-at, goal weights and hints stay.
void ResetHumanPoseAnimated(HumanPose& pose);
// The same with zero rotations, as the start of an accumulation.
void ClearHumanPoseForBlend(HumanPose& pose);
void HumanPoseBlend(HumanPose& output, const HumanPose& input, float w);
void HumanPoseBlendEnd(HumanPose& pose, float weightSum);
// Parts outside the mask reset to identity and 0.
void ApplyHumanPoseMask(HumanPose& pose, const HumanPoseMask& mask);
void HumanPoseLayerOverride(HumanPose& output, const HumanPose& layer, float w, const HumanPoseMask& mask);
void HumanPoseLayerAdditive(HumanPose& output, const HumanPose& layer, float w, const HumanPoseMask& mask);
// The masked parts of `source`, identity and 0 for the others.
void CopyHumanPoseMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask);
}
