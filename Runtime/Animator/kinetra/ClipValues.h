#pragma once

#include <cstdint>

#include "Runtime/Animator/kinetra/ClipMuscleConstant.h"
#include "Runtime/Animator/kinetra/ClipSampling.h"
#include "Runtime/Animator/kinetra/ValueArray.h"

// A sampled clip's curves into the value array the evaluation blends, and
// the start, stop and reference values that additive and loop-blended clips
// correct with. Nothing here allocates or reports.
// Thread safety: on records of one evaluation; bindings and clips read-only.
namespace kinetra
{
// Which clip curves feed each value of an animator's value constant: one
// 16-bit curve index per value, -1 when the clip does not animate it. A
// position or scale takes three consecutive curves, a quaternion four, an
// Euler rotation three angles in degrees with the value's rotation order.
struct ClipBindings
{
    // The curves the clip playable samples; constants beyond are not copied.
    uint32_t m_CurveCount = 0;
    // Entries of the object-reference table.
    uint32_t m_ObjectReferenceCount = 0;
    const int16_t* m_PositionCurves = nullptr;
    const int16_t* m_QuaternionCurves = nullptr;
    const int16_t* m_EulerCurves = nullptr;
    const int16_t* m_RotationOrders = nullptr;
    const int16_t* m_ScaleCurves = nullptr;
    const int16_t* m_FloatCurves = nullptr;
    const int16_t* m_IntCurves = nullptr;
    // The instance IDs an object-reference curve's sample indexes.
    const int32_t* m_ObjectReferences = nullptr;
};
static_assert(sizeof(ClipBindings) == 72, "two counts and eight pointers");

// Euler angles in degrees (x, y, z) as a quaternion, in rotation order 0 .. 5
// (0 applies x, then y, then z); not normalised. Other orders are taken as 0.
float4 EulerToQuaternion(const float4& degrees, int32_t order);

// Every integer, float, position, quaternion and scale value of `out`: from
// the clip's curves with mask 1, or from `defaults` with mask `unboundMask`.
// An object-reference sample outside the table (or not finite) gives
// instance ID 0.
void ClipValuesToValueArray(const ValueArray& defaults, const ClipOutput& output, const ClipBindings& bindings,
    uint32_t objectReferenceEntrySize, ValueArray& out, ValueArrayMask& mask, uint8_t unboundMask);
// What ClipValuesToValueArray into a value array of its own followed by
// ValueArrayBlend of that array at weight `w` into `out` gives, to the bit,
// without the array between: each value of the clip (and, with `unboundMask`
// 1, each default) is added where it is read. A mixer over clips blends
// every input so, and the values in between never touch memory.
void ClipValuesBlend(const ValueArray& defaults, const ClipOutput& output, const ClipBindings& bindings, uint32_t objectReferenceEntrySize,
    uint8_t unboundMask, float w, ValueArray& out, ValueArrayWeight& weights, ValueArrayMask& mask);
// One clip of a mixer over clips: sampled at `time` (clip seconds) with
// `memory` into `samples`, its unbound values (with `unboundMask` 1) read
// from `defaults`, added at `weight`.
struct ClipBlendSource
{
    const Clip* clip;
    ClipMemory* memory;
    ClipOutput* samples;
    const ClipBindings* bindings;
    const ValueArray* defaults;
    float time;
    float weight;
    uint8_t unboundMask;
};
// A whole mixer over clips in one call: the mask cleared, each source
// sampled and added as ClipValuesBlend adds it, in order, then the sums
// completed as ValueArrayBlendEnd completes them with `blendDefaults`. The
// group pointers are found once for every clip.
void ClipValuesBlendAll(const ClipBlendSource* sources, uint32_t count, uint32_t objectReferenceEntrySize, const ValueArray* blendDefaults,
    ValueArray& out, ValueArrayWeight& weights, ValueArrayMask& mask);
// Start (S), stop (E) and reference (F) values of every masked value, from
// the clip's start and stop values and its reference pose (the start values
// when it has none). Euler rotations are converted in their rotation order.
void CollectClipDeltaValues(const ClipMuscleConstant& constant, const ClipBindings& bindings, const ValueArrayMask& mask,
    ValueArray& start, ValueArray& stop, ValueArray& reference);
// The masked values made relative to `reference`.
void SubtractReferenceValues(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask);
// Moves the masked values by `t` (the wrapped normalised time) of the gap
// between stop and start, so the loop's last frame meets its first.
void ApplyLoopBlendValues(const ValueArray& start, const ValueArray& stop, ValueArray& values, float t, const ValueArrayMask& mask);
}
