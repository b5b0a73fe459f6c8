#include <algorithm>
#include <cmath>
#include <cstdint>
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

// The reference doing the same work as one plain loop: the same ramp, then
// per channel the envelope and peak followers with their holds, and the
// silence detector on the frame's largest magnitude. Its followers are
// serial chains from sample to sample, so it shows what the unit's own
// structure costs beyond that floor, which a gain loop cannot.
static void BM_FaderMeterPlainLoopReference(benchmark::State& state)
{
    const std::vector<float> in = TestBlock();
    std::vector<float> out(kSamples);
    FaderState settings{};
    SetupFaderForRate(settings, 48000);
    const float attack = settings.attack;
    const float keep = 1.0f - attack;
    const float release = settings.releaseFactor;
    const float decay = settings.decayFactor;
    const int32_t holdLength = settings.holdLength;
    float gain = 0.0f;
    float envelope[kChannels] = {}, peak[kChannels] = {}, heldEnvelope[kChannels] = {}, heldPeak[kChannels] = {};
    int32_t envelopeHold[kChannels] = {}, peakHold[kChannels] = {};
    float level = 0.0f;
    bool up = false;
    for (auto _ : state)
    {
        const float target = up ? 0.9f : 0.5f;
        up = !up;
        const float step = (target - gain) / float(kFrames);
        for (unsigned int k = 0; k < kFrames; ++k)
        {
            const float g = gain + float(k) * step;
            float largest = 0.0f;
            for (int c = 0; c < kChannels; ++c)
            {
                const float x = in[size_t(k) * kChannels + size_t(c)] * g;
                out[size_t(k) * kChannels + size_t(c)] = x;
                const float magnitude = std::fabs(x);
                envelope[c] = envelope[c] * keep + (x * x * attack + 1e-16f);
                peak[c] = magnitude >= peak[c] ? magnitude : peak[c] * release + 1e-16f;
                const bool envelopeRises = envelope[c] > heldEnvelope[c];
                const float envelopeKept =
                    envelopeHold[c] > 0 ? heldEnvelope[c] : heldEnvelope[c] * decay + 1e-16f;
                envelopeHold[c] = envelopeRises ? holdLength : std::max(0, envelopeHold[c] - 1);
                heldEnvelope[c] = envelopeRises ? envelope[c] : envelopeKept;
                const bool peakRises = peak[c] > heldPeak[c];
                const float peakKept = peakHold[c] > 0 ? heldPeak[c] : heldPeak[c] * decay + 1e-16f;
                peakHold[c] = peakRises ? holdLength : std::max(0, peakHold[c] - 1);
                heldPeak[c] = peakRises ? peak[c] : peakKept;
                largest = std::max(largest, magnitude);
            }
            level = level * keep + (largest * largest * attack + 1e-16f);
        }
        gain = target;
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(level);
        benchmark::DoNotOptimize(heldPeak);
        benchmark::DoNotOptimize(heldEnvelope);
    }
}
BENCHMARK(BM_FaderMeterPlainLoopReference);
