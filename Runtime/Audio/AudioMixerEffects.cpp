/*
 * Does the mixer's per-sample work (gain ramps, metering, silence detection, ducking, send and
 * receive) and wraps each effect in a description from which units are created. The kit calls an
 * adapter such as FaderProcess, which finds the effect's state in effectdata and forwards to the
 * matching public function. The fader writes its output first and then measures that output, so
 * meter and detector see the signal after the gain. Sends add into a shared buffer that the
 * receive or duck effect reads as its sidechain. A fader needs SetupFaderForRate before it meters,
 * and a duck state needs ResetDuckVolume before it runs.
 */
#include "Runtime/Audio/AudioMixerEffects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Audio/AudioMixerMath.h"
#include "Runtime/Audio/DSPEffectHolder.h"

namespace
{
// 1 - (1 - p)^(1/n): the per-sample coefficient that covers the fraction p
// of a step in n samples.
double Coefficient(double p, double n)
{
    // Without any samples to spread it over, the whole step is taken at once.
    if (n <= 0.0)
        return 1.0;
    // With p = 0.99 and n = 14400 (0.3 s at 48 kHz) this is about 0.0003 per sample.
    return 1.0 - MixerFastExp2(MixerFastLog2(1.0 - p) / n);
}

// Scales interleaved frames by a gain that moves in a straight line from the last block's gain to
// the target, which avoids a click at the block border. The gain changes per frame, so the
// channels of one frame share it.
void Ramp(FaderState& state, const float* in, float* out, unsigned int frames, int channels)
{
    const float from = state.currentGain;
    const float step = frames > 0 ? (state.targetGain - from) / float(frames) : 0.0f;
    if (channels == 2)
    {
        for (unsigned int k = 0; k < frames; ++k)
        {
            // From 0 to 1 in 4 frames the gains are 0, 0.25, 0.5 and 0.75; the target itself is
            // reached by the first frame of the next block. Computing from k rather than adding up
            // steps keeps rounding errors from piling up.
            const float gain = from + float(k) * step;
            out[2 * size_t(k)] = in[2 * size_t(k)] * gain;
            out[2 * size_t(k) + 1] = in[2 * size_t(k) + 1] * gain;
        }
        // Stored exactly, so that the next ramp starts at the target and not at a rounded sum.
        state.currentGain = state.targetGain;
        return;
    }
    for (unsigned int k = 0; k < frames; ++k)
    {
        const float gain = from + float(k) * step;
        for (int c = 0; c < channels; ++c)
            out[size_t(k) * size_t(channels) + size_t(c)] = in[size_t(k) * size_t(channels) + size_t(c)] * gain;
    }
    state.currentGain = state.targetGain;
}

// The envelope step e += (v - e) a + 1e-16, written as one multiply-add on
// e so that the chain from sample to sample stays short.
inline float Follow(float e, float v, float attack, float keep) { return e * keep + (v * attack + 1e-16f); }

// Reduces the channels to the loudest value of each kind. It runs once per block, after the
// channel states have been written back.
void PublishMeter(FaderState& state, int metered)
{
    state.meteredPeak = state.meteredHeldPeak = state.meteredEnvelope = state.meteredHeldEnvelope = 0.0f;
    for (int c = 0; c < metered; ++c)
    {
        state.meteredPeak = std::max(state.meteredPeak, state.channels[c].peak);
        state.meteredHeldPeak = std::max(state.meteredHeldPeak, state.channels[c].heldPeak);
        state.meteredEnvelope = std::max(state.meteredEnvelope, state.channels[c].envelope);
        state.meteredHeldEnvelope = std::max(state.meteredHeldEnvelope, state.channels[c].heldEnvelope);
    }
}

// The ballistics as plain values: the per-sample loops read them from
// registers instead of through the state they also store into.
struct MeterSettings
{
    float attack;
    // Always 1 - attack, as Follow expects; it is worked out once per block in SettingsOf.
    float keep;
    // Per-sample factor for a falling peak, while decayFactor is the one for a held value whose
    // hold has run out.
    float releaseFactor;
    float decayFactor;
    int32_t holdLength;
};

MeterSettings SettingsOf(const FaderState& state)
{
    return {state.attack, 1.0f - state.attack, state.releaseFactor, state.decayFactor, state.holdLength};
}

// A value above its held value is held anew; otherwise the hold runs
// down and then the held value decays. Stopping the count at 0 rather than
// counting on keeps it from wrapping in a long silence; every count at or
// below 0 acts the same. While the hold runs the held value is simply the
// larger of the two, so the decay's multiply-add stays out of that path,
// which is nearly every sample.
inline void Hold(float value, float& held, int32_t& count, const MeterSettings& settings)
{
    // Both tests are taken before count changes, so the sample on which the count goes from 1 to 0
    // still holds.
    const bool rises = value > held;
    const bool running = count > 0;
    count = rises ? settings.holdLength : (running ? count - 1 : count);
    if (running)
        held = value > held ? value : held;
    else
        held = rises ? value : held * settings.decayFactor + 1e-16f;
}

inline void MeterSample(FaderMeterChannel& meter, float x, const MeterSettings& settings)
{
    // The envelope follows the squared sample, a power, whereas the peak follows the magnitude. A
    // peak rises at once and falls by releaseFactor; the added 1e-16 keeps the fall from ending in
    // denormal numbers, which can be slow to compute.
    const float magnitude = std::fabs(x);
    meter.envelope = Follow(meter.envelope, x * x, settings.attack, settings.keep);
    meter.peak = magnitude >= meter.peak ? magnitude : meter.peak * settings.releaseFactor + 1e-16f;
    // The holds come last because they compare against this sample's envelope and peak.
    Hold(meter.envelope, meter.heldEnvelope, meter.envelopeHold, settings);
    Hold(meter.peak, meter.heldPeak, meter.peakHold, settings);
}

// Meter and silence detector of C channels in one pass. The channels are
// spelled out one by one and the flags are template arguments, so every
// chain lives in registers and the channels' chains run side by side; an
// indexed array of channels stays in memory and puts a store and a reload
// into each step of every chain.
template<int C, bool Meter, bool Detect>
void MeterFixed(FaderState& state, const float* samples, unsigned int frames)
{
    static_assert(C == 1 || C == 2);
    FaderMeterChannel first = state.channels[0];
    // With one channel this is only a placeholder, never metered and never written back.
    FaderMeterChannel second = C == 2 ? state.channels[1] : FaderMeterChannel{};
    const MeterSettings settings = SettingsOf(state);
    float level = state.suspendLevel;
    for (unsigned int k = 0; k < frames; ++k)
    {
        const float* frame = samples + size_t(k) * C;
        if constexpr (Meter)
            MeterSample(first, frame[0], settings);
        // Starting from 0 matches the running maximum in MeterAny, also for a NaN sample: the
        // comparison inside std::max is then false and the 0 stays.
        float largest = std::max(0.0f, std::fabs(frame[0]));
        if constexpr (C == 2)
        {
            if constexpr (Meter)
                MeterSample(second, frame[1], settings);
            largest = std::max(largest, std::fabs(frame[1]));
        }
        // The detector follows the square of the loudest channel, so one sounding channel is
        // enough to keep the level up.
        if constexpr (Detect)
            level = Follow(level, largest * largest, settings.attack, settings.keep);
    }
    // The local copies must be back in the state before PublishMeter reads it.
    state.channels[0] = first;
    if constexpr (C == 2)
        state.channels[1] = second;
    state.suspendLevel = level;
    if constexpr (Meter)
        PublishMeter(state, C);
}

// Turns the run-time flags into template arguments once per block, so that the sample loop carries
// no test for them.
template<int C>
void MeterFixed(FaderState& state, const float* samples, unsigned int frames, bool meter, bool detect)
{
    if (meter && detect)
        MeterFixed<C, true, true>(state, samples, frames);
    else if (meter)
        MeterFixed<C, true, false>(state, samples, frames);
    else if (detect)
        MeterFixed<C, false, true>(state, samples, frames);
}

// Any other channel count: the same steps per sample, a channel at a time.
void MeterAny(FaderState& state, const float* samples, unsigned int frames, int channels, bool meter, bool detect)
{
    // The state has room for kMaxMeterChannels channels. Those beyond it are not metered, but they
    // still count for the silence detector below.
    const int metered = std::min(channels, FaderState::kMaxMeterChannels);
    const MeterSettings settings = SettingsOf(state);
    for (unsigned int k = 0; k < frames; ++k)
    {
        const float* frame = samples + size_t(k) * size_t(channels);
        float largest = 0.0f;
        for (int c = 0; c < channels; ++c)
        {
            if (meter && c < metered)
                MeterSample(state.channels[c], frame[c], settings);
            largest = std::max(largest, std::fabs(frame[c]));
        }
        if (detect)
            state.suspendLevel = Follow(state.suspendLevel, largest * largest, settings.attack, settings.keep);
    }
    if (meter)
        PublishMeter(state, metered);
}

// The adapter's callbacks for the mixer's engine effects.
int FaderProcess(DSPEffectState* state, float* in, float* out, unsigned int length, int, int outchannels)
{
    FaderMeterProcess(*static_cast<FaderState*>(state->effectdata), in, out, length, outchannels);
    return 0;
}

int DuckProcess(DSPEffectState* state, float* in, float* out, unsigned int length, int, int outchannels)
{
    // The state's sidechain buffer may be null here; DuckVolumeProcess then reads silence.
    DuckVolumeProcess(*static_cast<DuckVolumeState*>(state->effectdata), in, state->sidechainbuffer, out, length,
        outchannels, state->samplerate);
    return 0;
}

int DuckSetFloat(DSPEffectState* state, int index, float value)
{
    // The index comes from the caller, so one outside the parameter array is ignored and still
    // answered with 0.
    if (index >= 0 && index < DuckVolumeState::kParameterCount)
        static_cast<DuckVolumeState*>(state->effectdata)->parameters[index] = value;
    return 0;
}

int DuckGetFloat(DSPEffectState* state, int index, float* value, char*)
{
    const DuckVolumeState& duck = *static_cast<DuckVolumeState*>(state->effectdata);
    if (value == nullptr)
        return 0;
    // The envelope is a power and the gain an amplitude, hence the factors 10 and 20 for decibels.
    if (index == 0)
        *value = 10.0f * std::log10(duck.envelope);
    else if (index == 1)
        *value = 20.0f * std::log10(duck.gain);
    return 0;
}

int SendEffectProcess(DSPEffectState* state, float* in, float* out, unsigned int length, int, int outchannels)
{
    // For a send the sidechain buffer is an output: it is the buffer of the receive or duck that
    // the send feeds.
    SendProcess(*static_cast<SendState*>(state->effectdata), in, out, state->sidechainbuffer, length, outchannels);
    return 0;
}

int ReceiveEffectProcess(DSPEffectState* state, float* in, float* out, unsigned int length, int, int outchannels)
{
    // Receive keeps nothing between blocks and so never touches effectdata, which the runtime
    // passes as null.
    ReceiveProcess(in, state->sidechainbuffer, out, length, outchannels);
    return 0;
}

// The order must match DuckVolumeState::Parameter: ResetDuckVolume, DuckSetFloat and
// DuckVolumeProcess use the same index for an entry and its value.
DSPEffectParameter kDuckParameters[DuckVolumeState::kParameterCount] = {
    {"Threshold", "dB", "Sidechain threshold above which ducking is applied", -80.0f, 0.0f, -10.0f, 1.0f, 1.0f},
    {"Ratio", "%", "Ducking ratio", 0.2f, 10.0f, 2.0f, 1.0f, 1.0f},
    {"Attack Time", "s", "Attack time for sidechain level detector", 0.0f, 10.0f, 0.1f, 1.0f, 3.0f},
    {"Release Time", "s", "Release time for sidechain level detector", 0.0f, 10.0f, 0.3f, 1.0f, 3.0f},
    {"Make-up Gain", "dB", "Make-up gain", -80.0f, 40.0f, 0.0f, 1.0f, 1.0f},
    {"Knee", "dB", "Sharpness of compression curve knee", 0.0f, 50.0f, 10.0f, 1.0f, 1.0f},
    {"Sidechain Mix", "%",
        "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.", 0.0f,
        1.0f, 1.0f, 100.0f, 1.0f},
};

DSPEffectDescription MakeDescription(const char* name, DSPEffectProcessCallback process, uint64_t flags)
{
    DSPEffectDescription description;
    // Callbacks and parameter fields that are not set afterwards stay null or zero.
    std::memset(&description, 0, sizeof(description));
    description.structsize = sizeof(DSPEffectDescription);
    description.paramstructsize = sizeof(DSPEffectParameter);
    description.flags = flags;
    // snprintf cuts a name that is too long and still terminates it.
    std::snprintf(description.name, sizeof(description.name), "%s", name);
    description.process = process;
    return description;
}
}

void SetupFaderForRate(FaderState& state, int rate)
{
    const double r = double(rate);
    state.attack = float(Coefficient(0.99, 0.3 * r));
    // Coefficient gives the share lost per sample; one minus that is the factor to multiply by.
    state.releaseFactor = float(1.0 - Coefficient(0.9, 1.7 * r));
    state.decayFactor = float(MixerFastPow10(-0.5 / r));
    // Counted in samples: 96000 at 48 kHz.
    state.holdLength = int32_t(2.0 * r);
}

void FaderMeterProcess(FaderState& state, const float* in, float* out, unsigned int frames, int channels)
{
    const size_t samples = size_t(frames) * size_t(channels);
    if ((state.flags & kFaderFlagFader) != 0 && std::fabs(state.targetGain - 1.0f) >= 0.001f)
        Ramp(state, in, out, frames, channels);
    else if (out != in)
        std::memmove(out, in, samples * sizeof(float));
    const bool meter = (state.flags & kFaderFlagMeter) != 0;
    const bool detect = (state.flags & kFaderFlagAutoSuspend) != 0;
    if (meter || detect)
    {
        // Mono and stereo take the unrolled loops. MeterAny gives other layouts the same steps.
        if (channels == 2)
            MeterFixed<2>(state, out, frames, meter, detect);
        else if (channels == 1)
            MeterFixed<1>(state, out, frames, meter, detect);
        else
            MeterAny(state, out, frames, channels, meter, detect);
    }
    // Counts down to exactly 0, the value UpdateAudioMixerRuntime waits for. From 48000 with
    // blocks of 1024 frames, 896 are left after 46 blocks and the 47th clamps to 0. The -1 of a
    // suspended mixer fails the test and stays.
    if (detect && state.suspendCountdown >= 1)
        state.suspendCountdown = std::max<int32_t>(0, state.suspendCountdown - int32_t(frames));
}

void ResetDuckVolume(DuckVolumeState& state)
{
    state.envelope = 0.0f;
    state.gain = 0.0f;
    for (int p = 0; p < DuckVolumeState::kParameterCount; ++p)
        state.parameters[p] = kDuckParameters[p].defaultval;
}

// One envelope runs through the interleaved samples of all channels, so the channels share a level
// and a gain that moves smoothly between them. Each input sample is read before its output is
// written, so `in` and `out` may be the same.
void DuckVolumeProcess(DuckVolumeState& state, const float* in, const float* sidechain, float* out,
    unsigned int frames, int channels, int rate)
{
    const float* p = state.parameters;
    // The envelope takes one step per sample, not per frame, so the channel count belongs in the
    // length: 0.1 s of stereo at 48 kHz is 9600 steps, after which 99 % of a step is covered.
    const double attackSamples = double(channels) * p[DuckVolumeState::kAttackTime] * rate;
    const double releaseSamples = double(channels) * p[DuckVolumeState::kReleaseTime] * rate;
    const double a = attackSamples > 0.0 ? 1.0 - std::pow(0.01, 1.0 / attackSamples) : 1.0;
    const double r = releaseSamples > 0.0 ? 1.0 - std::pow(0.01, 1.0 / releaseSamples) : 1.0;
    // Scales the envelope so that q is 1 at the threshold: -10 dB gives a factor of 10, and a
    // power of 0.1 becomes 1.
    const double thresholdScale = std::pow(10.0, -p[DuckVolumeState::kThreshold] / 10.0);
    const double knee = p[DuckVolumeState::kKnee];
    const double k = std::pow(10.0, -knee / 10.0);
    // The extra 0.5 turns an exponent for power into one for amplitude. Ratio 2 gives -0.25, so a
    // level 10 dB over the threshold (q = 10) gets the gain 10^-0.25, about 0.56 or -5 dB.
    const double e = (1.0 / p[DuckVolumeState::kRatio] - 1.0) * 0.5;
    const double makeUp = std::pow(10.0, p[DuckVolumeState::kMakeUpGain] * 0.05);
    // With a knee of 0, k and 1/k are both 1 and the middle branch below is never taken; the 1
    // only avoids a division by zero.
    const double kneeDivisor = knee > 0.0 ? knee : 1.0;
    const double mix = p[DuckVolumeState::kSidechainMix];
    double envelope = state.envelope;
    double gain = state.gain;
    const size_t samples = size_t(frames) * size_t(channels);
    for (size_t n = 0; n < samples; ++n)
    {
        const double x = in[n];
        const double s = sidechain != nullptr ? sidechain[n] : 0.0;
        // A mix of 1 detects from the sidechain alone, 0 from the input alone.
        const double d = x + (s - x) * mix;
        const double level = d * d + 1e-11;
        envelope += (level - envelope) * (level > envelope ? a : r) + 1e-16;
        const double q = envelope * thresholdScale;
        if (q < k)
            gain = makeUp;
        else if (q < 1.0 / k)
        {
            // `over` runs from 0 at the lower knee edge to 2 * knee at the upper one. There the
            // exponent becomes e * knee / 10, the same as q^e, so the curve joins both neighbours
            // without a jump. With knee 10 and e = -0.25, q = 1 gives 10^-0.0625, about 0.87.
            const double over = 10.0 * std::log10(q) + knee;
            gain = makeUp * std::pow(10.0, over * over * e * 0.025 / kneeDivisor);
        }
        else
            gain = makeUp * std::pow(q, e);
        out[n] = float(x * gain);
    }
    state.envelope = float(envelope);
    state.gain = float(gain);
}

void SendProcess(SendState& state, const float* in, float* out, float* shared, unsigned int frames, int channels)
{
    // Read once per block, so that a change by the main thread cannot bend a ramp under way.
    // Relaxed order is enough because no other data depends on this value.
    const float target = state.target.load(std::memory_order_relaxed);
    const float step = frames > 0 ? (target - state.level) / float(frames) : 0.0f;
    for (unsigned int k = 0; k < frames; ++k)
    {
        const float level = state.level + float(k) * step;
        for (int c = 0; c < channels; ++c)
        {
            const size_t n = size_t(k) * size_t(channels) + size_t(c);
            // Adding rather than storing lets several sends feed one buffer. The input itself
            // passes on unchanged, with or without a buffer.
            if (shared != nullptr)
                shared[n] += in[n] * level;
            out[n] = in[n];
        }
    }
    // The next block's ramp starts here.
    state.level = target;
}

void ReceiveProcess(const float* in, const float* shared, float* out, unsigned int frames, int channels)
{
    const size_t samples = size_t(frames) * size_t(channels);
    for (size_t n = 0; n < samples; ++n)
        out[n] = in[n] + (shared != nullptr ? shared[n] : 0.0f);
}

// Both variants run the same callback and differ in name only. The statics are built on first use
// and live until the program ends, so the references stay valid.
const DSPEffectDescription& FaderEffectDescription(bool embedded)
{
    static const DSPEffectDescription vu = MakeDescription("VUFader", &FaderProcess, 0);
    static const DSPEffectDescription inChain = MakeDescription("EmbeddedFader", &FaderProcess, 0);
    return embedded ? inChain : vu;
}

const DSPEffectDescription& DuckVolumeEffectDescription()
{
    static const DSPEffectDescription description = [] {
        // The auxiliary buffer flag marks an effect that reads a sidechain.
        DSPEffectDescription d = MakeDescription("Duck Volume", &DuckProcess, kDSPEffectFlagAuxiliaryBuffer);
        d.numparameters = DuckVolumeState::kParameterCount;
        d.paramdefs = kDuckParameters;
        d.setfloatparameter = &DuckSetFloat;
        d.getfloatparameter = &DuckGetFloat;
        return d;
    }();
    return description;
}

const DSPEffectDescription& SendEffectDescription()
{
    static const DSPEffectDescription description = MakeDescription("Send", &SendEffectProcess, 0);
    return description;
}

const DSPEffectDescription& ReceiveEffectDescription()
{
    static const DSPEffectDescription description =
        MakeDescription("Receive", &ReceiveEffectProcess, kDSPEffectFlagAuxiliaryBuffer);
    return description;
}
