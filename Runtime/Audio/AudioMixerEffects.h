#pragma once

#include <atomic>
#include <cstdint>

struct DSPEffectDescription;

// The mixer's own effects: the fader and meter of each group, duck volume,
// send and receive. The process functions run on the kit's mixer thread and
// touch only their own state and the buffer they are given.

enum : uint32_t
{
    kFaderFlagFader = 1u << 0,
    kFaderFlagMeter = 1u << 1,
    kFaderFlagAutoSuspend = 1u << 2,
};

struct FaderMeterChannel
{
    float peak;
    float heldPeak;
    float envelope;
    float heldEnvelope;
    int32_t peakHold;
    int32_t envelopeHold;
};

// Zero at creation.
struct FaderState
{
    static constexpr int kMaxMeterChannels = 8;

    float targetGain;
    float currentGain;
    float attack;
    float releaseFactor;
    float decayFactor;
    float suspendLevel;
    int32_t holdLength;
    uint32_t flags;
    // Frames still to run before the mixer may suspend again; -1 while suspended.
    int32_t suspendCountdown;
    FaderMeterChannel channels[kMaxMeterChannels];
    float meteredPeak;
    float meteredHeldPeak;
    float meteredEnvelope;
    float meteredHeldEnvelope;
};

// The meter's ballistics for output rate `rate`: 99 % of a step in 0.3 s, a
// peak falls by 90 % in 1.7 s, a held value to 10^-0.5 of itself per second
// after two seconds of hold.
void SetupFaderForRate(FaderState& state, int rate);

// Fader, meter and auto-suspend detector over `frames` interleaved frames of
// `channels` channels, as the state's flags ask. `in` and `out` may be the same.
void FaderMeterProcess(FaderState& state, const float* in, float* out, unsigned int frames, int channels);

// Duck volume: the detector envelope, the gain, then the seven parameters.
struct DuckVolumeState
{
    enum Parameter
    {
        kThreshold,
        kRatio,
        kAttackTime,
        kReleaseTime,
        kMakeUpGain,
        kKnee,
        kSidechainMix,
        kParameterCount
    };
    float envelope;
    float gain;
    float parameters[kParameterCount];
};

// Sets the parameter defaults of the effect description.
void ResetDuckVolume(DuckVolumeState& state);
// Ducks `in` by the level of `sidechain` (same layout, may be null: silence).
void DuckVolumeProcess(DuckVolumeState& state, const float* in, const float* sidechain, float* out,
    unsigned int frames, int channels, int rate);

// A send adds its input, scaled by a level ramped across the block from the
// last one to `target`, into the buffer it shares with its receive or duck.
// The target is written by the main thread while the mixer reads it.
struct SendState
{
    float level;
    std::atomic<float> target;
};
void SendProcess(SendState& state, const float* in, float* out, float* shared, unsigned int frames, int channels);
// Output = input + shared buffer.
void ReceiveProcess(const float* in, const float* shared, float* out, unsigned int frames, int channels);

// The engine effect descriptions the mixer runtime creates its units from.
const DSPEffectDescription& FaderEffectDescription(bool embedded);
const DSPEffectDescription& DuckVolumeEffectDescription();
const DSPEffectDescription& SendEffectDescription();
const DSPEffectDescription& ReceiveEffectDescription();
