#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Rand.h"

namespace
{
const int kSampleCount = 100000;

AnimationCurve ThreeKeys()
{
    const Keyframe keys[3] = {Keyframe(0.0f, 0.0f, 0.0f, 2.0f), Keyframe(0.4f, 1.5f, 0.5f, -1.0f),
        Keyframe(1.0f, -0.5f, -2.0f, 0.0f)};
    AnimationCurve curve;
    curve.Assign(keys, keys + 3);
    return curve;
}

// Random times and random factors, as particles of mixed ages ask for them.
struct Samples
{
    Samples() : times(kSampleCount), randoms(kSampleCount), out(kSampleCount)
    {
        Rand rand(1234);
        for (int i = 0; i < kSampleCount; ++i)
        {
            times[i] = rand.Random01();
            randoms[i] = rand.Random01();
        }
    }
    std::vector<float> times;
    std::vector<float> randoms;
    // Per-particle results, as the update writes them.
    std::vector<float> out;
};
Samples& GetSamples()
{
    static Samples samples;
    return samples;
}
}

// The optimized three-key curve, as the update jobs evaluate it.
static void BM_MinMaxCurveEvaluateOptimized(benchmark::State& state)
{
    Samples& samples = GetSamples();
    MinMaxCurve curve;
    curve.SetMaxCurve(ThreeKeys());
    curve.SetState(kMMCCurve);
    if (!curve.IsOptimized())
        state.SkipWithError("curve not optimized");
    for (auto _ : state)
    {
        // Restrict, as the update's per-particle arrays are: the results do not alias the curve.
        float* __restrict out = samples.out.data();
        const float* times = samples.times.data();
        const float* randoms = samples.randoms.data();
        for (int i = 0; i < kSampleCount; ++i)
            out[i] = curve.Evaluate(times[i], randoms[i]);
        benchmark::DoNotOptimize(samples.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSampleCount);
}
BENCHMARK(BM_MinMaxCurveEvaluateOptimized);

// Reference: the same curve through the keyframe search and its cache.
static void BM_AnimationCurveEvaluate(benchmark::State& state)
{
    Samples& samples = GetSamples();
    AnimationCurve curve = ThreeKeys();
    for (auto _ : state)
    {
        float* __restrict out = samples.out.data();
        const float* times = samples.times.data();
        for (int i = 0; i < kSampleCount; ++i)
            out[i] = curve.Evaluate(times[i]);
        benchmark::DoNotOptimize(samples.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSampleCount);
}
BENCHMARK(BM_AnimationCurveEvaluate);
