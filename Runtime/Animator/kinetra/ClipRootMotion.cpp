/*
 * Turns a clip's motion or root curves into the placements, delta and velocities of one
 * evaluation. EvaluateClipRootMotion leads: the input's two normalised times become clip times
 * with cycle counts, the curves are sampled at both, and the two placements are joined across loop
 * boundaries into a delta that sets the velocities. Motion curves are used as they are, while a
 * clip with root curves alone has its root placements projected to the ground first. Sampling
 * moves the key cursor in the caller's ClipMemory, so two evaluations must not share one memory at
 * the same time.
 */
#include "Runtime/Animator/kinetra/ClipRootMotion.h"

#include <cmath>
#include <utility>

#include "Runtime/Animator/kinetra/Float4Math.h"
#include "Runtime/Animator/kinetra/HumanPoseCurves.h"
#include "Runtime/Animator/kinetra/RootMotion.h"

namespace kinetra
{
namespace
{
// Halved because a quaternion holds the sine and cosine of half its angle: 90 degrees give 0.7854,
// hence (0, 0.7071, 0, 0.7071).
constexpr float kHalfRadiansPerDegree = 0.017453292f * 0.5f;
// Far beyond any cycle count a time can reach in single precision.
constexpr float kMostBoundaries = 1073741824.0f;

xform SampledPlacement(const ClipMuscleConstant& constant, ClipMemory& memory, float time, int slot)
{
    // The pointer is followed unchecked, so the constant must hold a clip; ValidateClip refuses
    // one that does not.
    const Clip& clip = *constant.m_Clip.Get();
    return ReadCurvePlacement(constant, slot, [&](int32_t curve) { return SampleClipCurve(clip, time, memory, (uint32_t)curve); });
}

// A clip without start and stop values reads them as missing curves.
xform DeltaPlacement(const ClipMuscleConstant& constant, int slot, bool stop)
{
    const BlobArray<ValueDelta>& deltas = constant.m_ValueArrayDelta;
    if (deltas.size() == 0)
        return xform();
    return ReadCurvePlacement(constant, slot, [&](int32_t curve) {
        // The unsigned comparison also catches a negative index, which becomes a huge number and
        // reads as 0 like an index past the end.
        if ((uint32_t)curve >= deltas.size())
            return 0.0f;
        return stop ? deltas[curve].m_Stop : deltas[curve].m_Start;
    });
}

bool AnySlot(const ClipMuscleConstant& constant, int first)
{
    // A placement spans seven consecutive slots and -1 marks a slot without a curve; one bound
    // slot is enough.
    for (int i = first; i < first + 7; ++i)
        if (constant.m_IndexArray[i] != -1)
            return true;
    return false;
}

// Keeps only the turn about the y axis, by dropping x and z and scaling back to unit length: (0.5,
// 0.5, 0.5, 0.5) becomes (0, 0.7071, 0, 0.7071), a quarter turn.
float4 VerticalTurn(const float4& q)
{
    return Normalize(float4{0, q.y, 0, q.w});
}

// Flattening for clips with both motion and root curves: the motion keeps
// only its turn and what the loop-blend flags leave of it.
void FlattenDelta(const ClipMuscleConstant& constant, xform& delta)
{
    delta.q = constant.m_LoopBlendOrientation ? float4{0, 0, 0, 1} : VerticalTurn(delta.q);
    if (constant.m_LoopBlendPositionY)
        delta.t.y = 0.0f;
    if (constant.m_LoopBlendPositionXZ)
    {
        delta.t.x = 0.0f;
        delta.t.z = 0.0f;
    }
}
}

xform SampleMotionX(const ClipMuscleConstant& constant, ClipMemory& memory, float time)
{
    return SampledPlacement(constant, memory, time, kMotionCurveSlot);
}

xform SampleRootX(const ClipMuscleConstant& constant, ClipMemory& memory, float time)
{
    return SampledPlacement(constant, memory, time, kRootCurveSlot);
}

xform SampleGoalX(const ClipMuscleConstant& constant, ClipMemory& memory, float time, int goal)
{
    return SampledPlacement(constant, memory, time, kGoalCurveSlot + kGoalCurveSlotStride * goal);
}

xform GetMotionStartX(const ClipMuscleConstant& constant)
{
    return DeltaPlacement(constant, kMotionCurveSlot, false);
}

xform GetMotionStopX(const ClipMuscleConstant& constant)
{
    return DeltaPlacement(constant, kMotionCurveSlot, true);
}

xform GetRootStartX(const ClipMuscleConstant& constant)
{
    return DeltaPlacement(constant, kRootCurveSlot, false);
}

xform GetRootStopX(const ClipMuscleConstant& constant)
{
    return DeltaPlacement(constant, kRootCurveSlot, true);
}

bool HasMotionCurves(const ClipMuscleConstant& constant)
{
    return AnySlot(constant, kMotionCurveSlot);
}

bool HasRootCurves(const ClipMuscleConstant& constant)
{
    return AnySlot(constant, kRootCurveSlot);
}

xform RepeatXform(const xform& x, int64_t count)
{
    xform result;
    // Holds x to the power 1, 2, 4 and so on, one per bit of the count: 5 is binary 101, so the
    // result takes x and then x to the fourth.
    xform power = x;
    for (; count > 0; count >>= 1)
    {
        if (count & 1)
            result = XformMul(result, power);
        // Skips the squaring after the highest bit, whose result nothing would read.
        if (count > 1)
            power = XformMul(power, power);
    }
    // Drops whatever scale x carried, so repeated cycles neither grow nor shrink the motion.
    result.s = {1, 1, 1, 1};
    return result;
}

// Each part is relative to where the part before it ends, so the order of the factors matters once
// the clip turns. On a straight loop from 0 to 2, going from 1.5 to 0.25 over one boundary gives
// 0.5 + 0.25 = 0.75; over three boundaries two whole cycles add 4, which makes 4.75.
xform ComposeLoopedDelta(const xform& current, const xform& previous, const xform& from, const xform& to, int64_t boundaries)
{
    if (boundaries <= 0)
        return XformInvMul(previous, current);
    const xform toCycleEnd = XformInvMul(previous, to);
    const xform fromCycleStart = XformInvMul(from, current);
    if (boundaries == 1)
        return XformMul(toCycleEnd, fromCycleStart);
    const xform wholeCycles = RepeatXform(XformInvMul(from, to), boundaries - 1);
    return XformMul(XformMul(toCycleEnd, wholeCycles), fromCycleStart);
}

xform ProjectRootToGround(const ClipMuscleConstant& constant, const xform& root, float height, const xform& start, float startHeight,
    const xform* projectedStart)
{
    xform x;
    x.q = VerticalTurn(root.q);
    x.t = float4{root.t.x, height, root.t.z, 0};
    // Leaves the turn made since the start, so the start itself projects to no turn before the
    // offset is added.
    if (constant.m_KeepOriginalOrientation)
        x.q = QuatMul(QuatConj(VerticalTurn(start.q)), x.q);
    if (constant.m_KeepOriginalPositionY)
        x.t.y -= startHeight;
    if (constant.m_KeepOriginalPositionXZ)
    {
        x.t.x -= start.t.x;
        x.t.z -= start.t.z;
    }
    const float half = constant.m_OrientationOffsetY * kHalfRadiansPerDegree;
    x.q = QuatMul(x.q, float4{0, Sin(half), 0, Cos(half)});
    // With a height of 1.2, a start height of 1.0 subtracted above and a level of 0.1, the result
    // is 0.3.
    x.t.y += constant.m_Level;
    if (projectedStart == nullptr)
        return x;
    // The projected start already contains the offset and the level, so its values are copied
    // last; copied any sooner, they would receive both twice.
    if (constant.m_LoopBlendOrientation)
        x.q = projectedStart->q;
    if (constant.m_LoopBlendPositionY)
        x.t.y = projectedStart->t.y;
    if (constant.m_LoopBlendPositionXZ)
    {
        x.t.x = projectedStart->t.x;
        x.t.z = projectedStart->t.z;
    }
    return x;
}

float ComputeInputClipTime(const ClipMuscleConstant& constant, const ClipInput& input, float normalizedTime, float* fraction)
{
    float f = 0.0f;
    float cycles = 0.0f;
    // The sign is taken from input.time, not from normalizedTime, so this time is resolved under
    // the same rule as those in ComputeClipTimes.
    const float time = ComputeClipTime(normalizedTime, constant.m_StartTime, constant.m_StopTime, constant.m_CycleOffset + input.cycleOffset,
        constant.m_LoopTime, input.direction, f, cycles, input.time < 0.0f);
    if (fraction != nullptr)
        *fraction = f;
    return time;
}

ClipTimes ComputeClipTimes(const ClipMuscleConstant& constant, const ClipInput& input)
{
    ClipTimes times;
    const float offset = constant.m_CycleOffset + input.cycleOffset;
    // Both calls share the current time's sign, because ComputeClipDelta subtracts their cycle
    // counts and needs them counted the same way.
    const bool negative = input.time < 0.0f;
    times.current = ComputeClipTime(input.time, constant.m_StartTime, constant.m_StopTime, offset, constant.m_LoopTime, input.direction,
        times.currentFraction, times.currentCycles, negative);
    times.previous = ComputeClipTime(input.previousTime, constant.m_StartTime, constant.m_StopTime, offset, constant.m_LoopTime,
        input.direction, times.previousFraction, times.previousCycles, negative);
    return times;
}

xform ComputeClipDelta(const ClipMuscleConstant& constant, const ClipInput& input, const ClipTimes& times, const xform& current,
    const xform& previous, const xform& start, const xform& stop)
{
    // An unchanged time returns an exact identity, free of the rounding that inverting and
    // multiplying would leave.
    if (!constant.m_LoopTime)
        return input.time == input.previousTime ? xform() : XformInvMul(previous, current);
    const float crossed = times.currentCycles - times.previousCycles;
    // fmin returns the cap when the difference is NaN and also limits an infinite one, so the
    // conversion to int64_t below stays in range.
    const float boundaries = std::fmin(std::fabs(crossed), kMostBoundaries);
    // Playing a loop backwards crosses its boundaries from the stop side.
    const bool swapped = (crossed < 0.0f) != (input.direction < 0.0f);
    // One crossing down with direction 1 runs from stop to start; with direction -1 the two
    // reversals cancel and it runs from start to stop.
    return ComposeLoopedDelta(current, previous, swapped ? stop : start, swapped ? start : stop, (int64_t)boundaries);
}

void SetClipVelocities(const ClipMuscleConstant& constant, const ClipInput& input, const xform& delta, MotionOutput& motion)
{
    const float speed = std::fabs(input.direction);
    // A quarter of a 2 second clip at direction 2 takes 0.25 * 2 / 2 = 0.25 seconds. Direction 0
    // gives 0 instead of a division by zero. This must be set before the call below, which takes
    // the velocities over it.
    motion.m_DeltaTime = speed == 0.0f ? 0.0f : (input.time - input.previousTime) * (constant.m_StopTime - constant.m_StartTime) / speed;
    SetVelocitiesFromDeltaX(motion, delta);
}

void EvaluateClipRootMotion(const ClipMuscleConstant& constant, const ClipInput& input, MotionOutput& motion, ClipMemory& memory)
{
    // Cleared ahead of the early return, so a clip with neither kind of curve reports no motion;
    // its delta time, start and stop placements are then left untouched.
    motion.m_Velocity = float4{0, 0, 0, 0};
    motion.m_AngularVelocity = float4{0, 0, 0, 0};
    motion.m_MotionX = xform();
    const bool hasMotion = HasMotionCurves(constant);
    const bool hasRoot = HasRootCurves(constant);
    if (!hasMotion && !hasRoot)
        return;
    const ClipTimes times = ComputeClipTimes(constant, input);
    xform start, stop, current, previous;
    if (hasMotion)
    {
        start = GetMotionStartX(constant);
        stop = GetMotionStopX(constant);
        current = SampleMotionX(constant, memory, times.current);
        previous = SampleMotionX(constant, memory, times.previous);
    }
    else
    {
        const xform rootStart = GetRootStartX(constant);
        // The start is projected first, with no projected start of its own, because the lambda
        // below passes its address on as the source of the loop-blend values.
        start = ProjectRootToGround(constant, rootStart, rootStart.t.y, rootStart, rootStart.t.y, nullptr);
        auto project = [&](const xform& root) { return ProjectRootToGround(constant, root, root.t.y, rootStart, rootStart.t.y, &start); };
        stop = project(GetRootStopX(constant));
        current = project(SampleRootX(constant, memory, times.current));
        previous = project(SampleRootX(constant, memory, times.previous));
    }
    motion.m_MotionX = current;
    motion.m_MotionStartX = start;
    motion.m_MotionStopX = stop;
    xform delta = ComputeClipDelta(constant, input, times, current, previous, start, stop);
    // Only the delta is flattened; the placements stored above keep their full rotation and
    // position.
    if (hasMotion && hasRoot)
        FlattenDelta(constant, delta);
    SetClipVelocities(constant, input, delta, motion);
}
}
