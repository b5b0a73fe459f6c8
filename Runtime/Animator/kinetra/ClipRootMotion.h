#pragma once

#include <cstdint>

#include "Runtime/Animator/kinetra/Avatar.h"
#include "Runtime/Animator/kinetra/ClipMuscleConstant.h"
#include "Runtime/Animator/kinetra/ClipSampling.h"

// The motion a clip gives its character between two evaluation times: the
// placement readers over the motion, root and goal curve slots, the
// composition of motion across loop cycles, and the generic root motion of
// a clip. Placements read from curves carry scale 1.
// Thread safety: on the calling playable's clip memory and the evaluation's
// records; the clip is read-only and shared.
namespace kinetra
{
xform SampleMotionX(const ClipMuscleConstant& constant, ClipMemory& memory, float time);
xform SampleRootX(const ClipMuscleConstant& constant, ClipMemory& memory, float time);
// Goal 0 left foot, 1 right foot, 2 left hand, 3 right hand; relative to the
// root.
xform SampleGoalX(const ClipMuscleConstant& constant, ClipMemory& memory, float time, int goal);
// From the start and stop values of the curves.
xform GetMotionStartX(const ClipMuscleConstant& constant);
xform GetMotionStopX(const ClipMuscleConstant& constant);
xform GetRootStartX(const ClipMuscleConstant& constant);
xform GetRootStopX(const ClipMuscleConstant& constant);

bool HasMotionCurves(const ClipMuscleConstant& constant);
bool HasRootCurves(const ClipMuscleConstant& constant);

// `x` composed with itself `count` times; identity for a count of 0 or less.
// By repeated squaring, so a far time jump stays cheap.
xform RepeatXform(const xform& x, int64_t count);
// The motion from `previous` to `current` across `boundaries` cycle ends of
// a loop that runs from `from` to `to`: to the end of the previous cycle,
// the whole cycles between, then from the start of the current one.
xform ComposeLoopedDelta(const xform& current, const xform& previous, const xform& from, const xform& to, int64_t boundaries);

// A root placement as the character's placement on the ground, by the
// clip's projection flags: the turn about the vertical axis, kept relative
// to the start as asked, turned by the clip's orientation offset and lifted
// by its level. `height` stands for the placement's height and `startHeight`
// for the start's (the feet's when the clip measures from its feet).
// `projectedStart`, null while projecting the start itself, is what the
// loop-blend flags copy from.
xform ProjectRootToGround(const ClipMuscleConstant& constant, const xform& root, float height, const xform& start, float startHeight,
    const xform* projectedStart);

// The clip times of the input's current and previous time, with their
// fractions and whole cycles.
struct ClipTimes
{
    float current = 0.0f;
    float previous = 0.0f;
    float currentFraction = 0.0f;
    float previousFraction = 0.0f;
    float currentCycles = 0.0f;
    float previousCycles = 0.0f;
};
ClipTimes ComputeClipTimes(const ClipMuscleConstant& constant, const ClipInput& input);
// The clip time of one more normalised time of the same input.
float ComputeInputClipTime(const ClipMuscleConstant& constant, const ClipInput& input, float normalizedTime, float* fraction = nullptr);
// The delta between the previous and the current placement, across loop
// cycles when the clip loops.
xform ComputeClipDelta(const ClipMuscleConstant& constant, const ClipInput& input, const ClipTimes& times, const xform& current,
    const xform& previous, const xform& start, const xform& stop);
// Delta time from the input's times, then the velocities of `delta` over it.
void SetClipVelocities(const ClipMuscleConstant& constant, const ClipInput& input, const xform& delta, MotionOutput& motion);

// Velocities, motion, start and stop placements of a generic clip.
void EvaluateClipRootMotion(const ClipMuscleConstant& constant, const ClipInput& input, MotionOutput& motion, ClipMemory& memory);
}
