#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Audio/AudioMixerEffects.h"

namespace
{
constexpr unsigned int kFrames = 1024;
constexpr int kChannels = 2;
constexpr size_t kSamples = size_t(kFrames) * kChannels;

std::vector<float> TestBlock()
{
    std::vector<float> block(kSamples);
    for (size_t i = 0; i < kSamples; ++i)
        block[i] = float(i % 89) / 89.0f - 0.5f;
    return block;
}
}

// A top group's fader unit on a 1024-frame stereo block: a ramp (the target
// moves every block), the meter and the auto-suspend detector.
static void BM_FaderMeterProcess(benchmark::State& state)
{
    const std::vector<float> in = TestBlock();
    std::vector<float> out(kSamples);
    FaderState fader{};
    SetupFaderForRate(fader, 48000);
    fader.flags = kFaderFlagFader | kFaderFlagMeter | kFaderFlagAutoSuspend;
    bool up = false;
    for (auto _ : state)
    {
        fader.targetGain = up ? 0.9f : 0.5f;
        up = !up;
        FaderMeterProcess(fader, in.data(), out.data(), kFrames, kChannels);
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(fader.meteredPeak);
    }
}
BENCHMARK(BM_FaderMeterProcess);
