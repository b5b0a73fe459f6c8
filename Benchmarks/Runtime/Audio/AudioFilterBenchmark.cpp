#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioScriptingHooks.h"

namespace
{
constexpr unsigned int kFrames = 1024;
constexpr int kChannels = 2;
constexpr size_t kSamples = size_t(kFrames) * kChannels;

struct Block
{
    Block() : in(kSamples), script(kSamples), out(kSamples)
    {
        for (size_t i = 0; i < kSamples; ++i)
            in[i] = float(i % 97) / 97.0f - 0.5f;
    }
    std::vector<float> in;
    std::vector<float> script;
    std::vector<float> out;
};
}

// The custom filter's copies around the script call on a 1024-frame stereo
// block: the kit's input into the script's array, the array into the kit's
// output.
static void BM_AudioFilterCopyPath(benchmark::State& state)
{
    Block block;
    // No kit: the filter makes no unit, only its copy path is measured.
    AudioCustomFilter filter(nullptr);
    const AudioFilterBlock kitBlock = {block.in.data(), block.out.data(), kFrames, kChannels, kChannels};
    for (auto _ : state)
    {
        std::memcpy(block.script.data(), block.in.data(), kSamples * sizeof(float));
        benchmark::ClobberMemory();
        filter.WriteOutput(block.script.data(), kitBlock);
        benchmark::DoNotOptimize(block.out.data());
    }
}
BENCHMARK(BM_AudioFilterCopyPath);

// The reference: one gain loop over the same samples into the output.
static void BM_AudioGainLoopReference(benchmark::State& state)
{
    Block block;
    float gain = 0.5f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(gain);
        const float* in = block.in.data();
        float* out = block.out.data();
        for (size_t i = 0; i < kSamples; ++i)
            out[i] = in[i] * gain;
        benchmark::DoNotOptimize(block.out.data());
    }
}
BENCHMARK(BM_AudioGainLoopReference);
