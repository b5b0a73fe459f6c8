#pragma once

#include "Runtime/Animator/kinetra/ClipMuscleConstant.h"
#include "Runtime/Animator/kinetra/Float4Math.h"
#include "Runtime/Animator/kinetra/HumanPose.h"

// A humanoid clip's pose read from its curves through the 155 curve slots,
// and the whole-pose operations that loop poses, additive clips and mirrored
// clips apply. Each operation touches the root, the four goal placements,
// the body muscles, the finger values and the translation values; look-at,
// goal weights and hints, grab placements and hand controls stay.
// Thread safety: stateless, on caller-owned records.
namespace kinetra
{
// The curve slots of the human pose, in `m_IndexArray` order.
enum HumanCurveSlot
{
    kMotionCurveSlot = 0,
    kRootCurveSlot = 7,
    kGoalCurveSlot = 14,
    kGoalCurveSlotStride = 7,
    kMuscleCurveSlot = 42,
    kLeftFingerCurveSlot = 94,
    kRightFingerCurveSlot = 114,
    kTDoFCurveSlot = 134,
};

// The placement in the seven curve slots from `slot` (position x, y, z,
// rotation x, y, z, w), `value(curve)` giving a clip curve's value: a
// missing curve reads 0, the rotation w 1; the rotation is normalised and
// the scale is 1.
template<class Value>
xform ReadCurvePlacement(const ClipMuscleConstant& constant, int slot, const Value& value)
{
    float lanes[7];
    for (int i = 0; i < 7; ++i)
    {
        const int32_t curve = constant.m_IndexArray[slot + i];
        lanes[i] = curve != -1 ? value(curve) : (i == 6 ? 1.0f : 0.0f);
    }
    xform x;
    x.t = float4{lanes[0], lanes[1], lanes[2], 0};
    x.q = Normalize(float4{lanes[3], lanes[4], lanes[5], lanes[6]});
    return x;
}

// From one float per clip curve (a sampled clip, or its reference pose). A
// missing curve reads 0, the rotation w of the root and goals 1.
void CurvesToHumanPose(const ClipMuscleConstant& constant, const float* values, HumanPose& pose);
// The same from the start values of the clip's curves.
void DeltaStartToHumanPose(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose);
void ReferencePoseFromCurves(const ClipMuscleConstant& constant, const float* values, HumanPose& pose);
void ReferencePoseFromDeltaStart(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose);

// `out` may be `a` or `b`. Add composes a . b; Sub gives b^-1 . a and a - b;
// Weight gives the partial pose of a at w.
void HumanPoseAdd(HumanPose& out, const HumanPose& a, const HumanPose& b);
void HumanPoseSub(HumanPose& out, const HumanPose& a, const HumanPose& b);
void HumanPoseWeight(HumanPose& out, const HumanPose& a, float w);
// Left and right exchanged, in place.
void HumanPoseMirror(HumanPose& pose);

// Mirrored placements: the root flips across the sagittal plane; a goal
// moved to the other side's foot or hand slot flips with the axes of its
// limb.
xform MirrorRootX(const xform& x);
xform MirrorFootX(const xform& x);
xform MirrorHandX(const xform& x);
}
