/*
 * Builds the same 32-key sine curve for two cases and sums 4096 samples per iteration, once
 * through Evaluate and once through EvaluateWithoutCache.
 */
#include <benchmark/benchmark.h>

#include <cmath>

#include "Runtime/Core/Math/AnimationCurve.h"

// Cached evaluation beside the direct Hermite evaluation of the same curve,
// sampled at times that advance a little per call, as animation does.
namespace
{
AnimationCurve MakeCurve()
{
    AnimationCurve curve;
    for (int i = 0; i < 32; ++i)
    {
        // Keys run from 0 to 7.75, and the cosine, the sine's derivative, serves as both slopes.
        float t = static_cast<float>(i) * 0.25f;
        curve.AddKey(Keyframe(t, std::sin(t), std::cos(t), std::cos(t)));
    }
    curve.SetPostInfinity(kWrapRepeat);
    curve.SetPreInfinity(kWrapPingPong);
    return curve;
}

const int kSamples = 4096;
// About 62 samples fall between two keys. The last, at 4095 * 0.004 = 16.38, lies beyond the final
// key, so the repeat wrap is timed too; no sample is negative.
const float kStep = 0.004f;
} // namespace

static void BM_AnimationCurveEvaluateCached(benchmark::State& state)
{
    AnimationCurve curve = MakeCurve();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kSamples; ++i)
            sum += curve.Evaluate(static_cast<float>(i) * kStep);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_AnimationCurveEvaluateCached);

static void BM_AnimationCurveEvaluateReferenceWithoutCache(benchmark::State& state)
{
    AnimationCurve curve = MakeCurve();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kSamples; ++i)
            sum += curve.EvaluateWithoutCache(static_cast<float>(i) * kStep);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_AnimationCurveEvaluateReferenceWithoutCache);
