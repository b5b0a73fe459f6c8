#pragma once

#include <cstdint>
#include <vector>

#include "Tools/PlayerDataBuilder/AnimationClipJson.h"

class AnimationClip;
struct ClipMuscleConstant;

// Compiles a described clip's transform and muscle curves into the runtime clip the
// animator samples, in the clip's own arena, and lists the clip's generic
// bindings in curve order:
// - each position, rotation or scale curve is one binding of the curve's
//   path hash (attributes 1, 2, 3 of the Transform) spanning 3, 4 or 3
//   curves; a binding whose every curve holds one value goes into the
//   constant part, the others into the key stream, streamed bindings first;
// - each key segment of a streamed curve is one stream key at the segment's
//   start time t0 with d = v0, c = out0, b = (3Δ/dt − 2·out0 − in1)/dt and
//   a = (out0 + in1 − 2Δ/dt)/dt², Δ = v1 − v0 (the cubic Hermite segment in
//   powers of t − t0; flat tangents here, so out0 = in1 = 0); a stepped
//   segment is the constant v0; the last key holds its value; a curve whose
//   first key comes after the clip's start holds its first value from there;
// - start and stop times are the earliest and latest key times (a clip of
//   one instant lasts until one second after it), the start and stop value
//   of every curve go into m_ValueArrayDelta;
// - each muscle curve is one binding of the Animator (its human curve
//   index as attribute, the humanoid muscle custom type) of one curve, its
//   tangents as slopes; the human curve slots of m_IndexArray name these
//   curves by HumanCurveIndexFromHash of their names (the other slots -1),
//   and a clip with any takes its body's start placement, its start-to-stop
//   pose change and its mean speed from its curves' start and stop values.
// Legacy clips are not compiled: the legacy component samples their curves.
void CompileMuscleClip(const AnimationClipDescription& description, AnimationClip& clip);

// The stream's key coefficients of one segment, {a, b, c, d}.
struct StreamKeyCoefficients
{
    float a, b, c, d;
};
StreamKeyCoefficients HermiteSegment(float v0, float v1, float dt, float out0, float in1, bool stepped);
