/*
 * Steps every wind once per iteration, then times a memcpy of kWinds times kTreeWindOutputCount
 * vectors as the reference. MakeWinds gives all winds the same curves and gust settings but varies
 * tree scale and target strength by index. Both cases count kWinds items per iteration, so their
 * items per second compare directly.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/TreeWind/TreeWind.h"

// A frame's step of 1,000 tree winds (gusting, mid-transition) against
// copying the bytes their outputs take: the floor under writing them. For
// information.

namespace
{
constexpr int kWinds = 1000;

std::vector<TreeWind> MakeWinds()
{
    std::vector<TreeWind> winds(kWinds);
    for (int i = 0; i < kWinds; ++i)
    {
        TreeWind& wind = winds[size_t(i)];
        TreeWindParams& p = wind.params;
        p.strengthResponse = 2.0f;
        p.directionResponse = 3.0f;
        for (int k = 0; k < kTreeWindOscillators; ++k)
            for (int e = 0; e < kTreeWindCurveEntries; ++e)
                p.oscillation[k].entries[e] = 0.5f + 0.1f * float(k + e);
        p.gustFrequency = 20.0f;
        p.gustStrengthMax = 0.5f;
        p.gustStrengthMin = 0.1f;
        p.gustDurationMax = 1.0f;
        p.gustDurationMin = 0.2f;
        p.gustRiseScalar = 1.0f;
        p.gustFallScalar = 1.5f;
        p.treeScale = 1.0f + 0.001f * float(i);
        wind.gustingEnabled = true;
        wind.Step(true, 0.0);
        // The direction has unit length, as 0.36 + 0.64 = 1, and the strengths run from 0.5 at
        // index 0 to 0.8996 at index 999.
        wind.SetTarget(Vector3f(0.6f, 0.0f, 0.8f), 0.5f + 0.0004f * float(i));
    }
    return winds;
}

void BM_TreeWindStep(benchmark::State& state)
{
    std::vector<TreeWind> winds = MakeWinds();
    // Time carries on across iterations in steps of a sixtieth of a second, following the step at
    // 0.0 in MakeWinds; each run of the case rebuilds the winds and restarts it.
    double time = 0.0;
    for (auto _ : state)
    {
        time += 1.0 / 60.0;
        for (TreeWind& wind : winds)
            wind.Step(true, time);
        benchmark::DoNotOptimize(winds.data());
    }
    state.SetItemsProcessed(state.iterations() * kWinds);
}
BENCHMARK(BM_TreeWindStep);

void BM_TreeWindStepReferenceOutputCopy(benchmark::State& state)
{
    std::vector<Vector4f> source(size_t(kWinds) * kTreeWindOutputCount, Vector4f(1, 2, 3, 4));
    std::vector<Vector4f> outputs(source.size());
    for (auto _ : state)
    {
        std::memcpy(outputs.data(), source.data(), source.size() * sizeof(Vector4f));
        benchmark::DoNotOptimize(outputs.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWinds);
}
BENCHMARK(BM_TreeWindStepReferenceOutputCopy);
} // namespace
