#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/Animator/kinetra/ClipRootMotion.h"
#include "Runtime/Animator/kinetra/ClipSampling.h"
#include "Runtime/Animator/kinetra/ClipValues.h"
#include "Runtime/Animator/kinetra/HumanPoseCurves.h"
#include "Runtime/Core/MemoryLabels.h"

// Runs a runtime clip that passed the validator through what an evaluation
// does with it: whole-clip and single-curve sampling at eight times
// forwards, then backwards, its curves into values (every curve a float),
// the start, stop and reference values, and the human pose readers. Shared
// by the clip tests and the clip fuzzer, which checks that none of it reads
// or writes outside the clip or the records.
namespace kinetra
{
namespace fixture
{
inline void ExerciseRuntimeClip(const ClipMuscleConstant& constant)
{
    memory::KinetraAllocator allocator(kMemAnimation);
    const Clip& clip = *constant.m_Clip.Get();
    const uint32_t curves = GetClipCurveCount(constant);
    ClipMemory* memory = CreateClipMemory(clip, curves, allocator);
    ClipOutput* output = CreateClipOutput(clip, allocator);

    // One float value per curve, up to what a 16-bit curve index names.
    const uint32_t bound = std::min<uint32_t>(curves, INT16_MAX);
    ValueArrayConstant* values = CreateValueArrayConstant(kFloatType, bound, allocator);
    ValueArray* defaults = AllocateValueArray(values, allocator);
    ValueArray* out = AllocateValueArray(values, allocator);
    ValueArray* start = AllocateValueArray(values, allocator);
    ValueArray* stop = AllocateValueArray(values, allocator);
    ValueArray* reference = AllocateValueArray(values, allocator);
    ValueArrayMask* mask = CreateValueArrayMask(values, allocator);
    std::vector<int16_t> floatCurves(bound);
    for (uint32_t i = 0; i < bound; ++i)
        floatCurves[i] = (int16_t)i;
    ClipBindings bindings;
    bindings.m_CurveCount = curves;
    bindings.m_FloatCurves = floatCurves.data();

    const float length = constant.m_StopTime - constant.m_StartTime;
    HumanPose pose;
    for (int pass = 0; pass < 2; ++pass)
        for (int step = 0; step < 8; ++step)
        {
            const float fraction = (pass == 0 ? step : 7 - step) / 7.0f;
            const float time = constant.m_StartTime + fraction * length;
            SampleClip(clip, time, *memory, *output);
            for (int32_t slot : constant.m_IndexArray)
                if (slot >= 0)
                    (void)SampleClipCurve(clip, time, *memory, (uint32_t)slot);
            (void)SampleMotionX(constant, *memory, time);
            (void)SampleGoalX(constant, *memory, time, 3);
            ClipValuesToValueArray(*defaults, *output, bindings, 4, *out, *mask, 1);
            ResetHumanPose(pose);
            CurvesToHumanPose(constant, output->values, pose);
        }
    CollectClipDeltaValues(constant, bindings, *mask, *start, *stop, *reference);
    ApplyLoopBlendValues(*start, *stop, *out, 0.5f, *mask);
    SubtractReferenceValues(*reference, *out, *mask);
    if (constant.m_ValueArrayDelta.size() != 0)
        DeltaStartToHumanPose(constant, constant.m_ValueArrayDelta.begin(), pose);
    (void)GetRootStopX(constant);

    DestroyValueArrayMask(mask, allocator);
    for (ValueArray* v : {defaults, out, start, stop, reference})
        DestroyValueArray(v, allocator);
    DestroyValueArrayConstant(values, allocator);
    DestroyClipOutput(output, allocator);
    DestroyClipMemory(memory, allocator);
}
}
}
