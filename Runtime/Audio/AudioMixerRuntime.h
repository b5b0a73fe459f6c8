#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/FMOD/fmod.hpp"
#include "Runtime/Audio/AudioMixerDefinition.h"
#include "Runtime/Audio/AudioMixerEffects.h"
#include "Runtime/Core/MemoryLabels.h"

class DSPEffectEntry;

// A mixer made real over the kit: one channel group per mixer group under a
// muted "MuteGroup", one unit per effect, a fader per group and a meter on
// the top group, and the snapshot transition that moves the parameters.
//
// Thread safety: created, updated, routed and destroyed on the main thread;
// the engine effects' process functions run on the kit's mixer thread and
// touch only their own states and the shared send buffers.
struct AudioMixerRuntime
{
    struct Group
    {
        FMOD::ChannelGroup* channelGroup;
        FMOD::DSP* vuFader;
        // The first carries the group's fader unless an embedded fader takes
        // it (the second); the top group's first also meters and detects silence.
        FaderState faders[2];
        bool muted;
    };

    struct Effect
    {
        FMOD::DSP* unit;
        FMOD::DSPConnection* wet;
        FMOD::DSPConnection* dry;
        float wetGain;
        float* buffer;
        DuckVolumeState duck;
        SendState send;
    };

    Group* groups;
    Effect* effects;
    FMOD::ChannelGroup* muteGroup;
    float* startValues;
    float* frozenTargets;
    float* values;
    float* previousValues;
    uint8_t* changed;
    // Negative infinity: no override.
    float* exposedOverrides;
    float progress;
    float duration;
    bool frozen;
    uint32_t snapshot;
    MixerDefinition definition;
    MemoryLabel label;
    // The adapter entries the engine effects' units are made from.
    DSPEffectEntry* faderEntry;
    DSPEffectEntry* embeddedFaderEntry;
    DSPEffectEntry* duckEntry;
    DSPEffectEntry* sendEntry;
    DSPEffectEntry* receiveEntry;
    float** sharedBuffers;
    uint32_t sharedBufferCount;
};

// The runtime of the `size`-byte definition block, which must outlive it,
// allocated with `label`, or
// null with one logged error when the block fails ValidateMixerDefinition.
// Effects the kit or the audio manager cannot make are logged and left
// without a unit; the rest of the mixer works.
AudioMixerRuntime* CreateAudioMixerRuntime(const void* definition, size_t size, FMOD::System* system,
    MemoryLabel label, int startSnapshot, bool autoSuspend);
void DestroyAudioMixerRuntime(AudioMixerRuntime* runtime, const MixerDefinition& definition, FMOD::System* system,
    MemoryLabel label);
// Moves the transition by `elapsed` seconds and pushes changed values to the kit.
void UpdateAudioMixerRuntime(const MixerDefinition& definition, AudioMixerRuntime& runtime, float elapsed,
    FMOD::System* system, float suspendThreshold);
// Starts a transition from the current values to `snapshot` over `duration` seconds.
void TransitionToSnapshot(const MixerDefinition& definition, AudioMixerRuntime& runtime, uint32_t snapshot,
    float duration);

void SetMixerSuspended(AudioMixerRuntime& runtime, bool suspended);
bool IsChannelGroupTreePlaying(FMOD::ChannelGroup* group);
// The group's channel group ("MuteGroup" while it is muted); null for a GUID
// that no group has.
FMOD::ChannelGroup* GetGroupOutput(const MixerDefinition& definition, const AudioMixerRuntime& runtime,
    const uint32_t guid[4]);
void RouteMixerOutput(AudioMixerRuntime& runtime, FMOD::ChannelGroup* target);
void SetGroupMuted(const MixerDefinition& definition, AudioMixerRuntime& runtime, uint32_t group, bool muted);
void ApplyEffectBypass(const MixerDefinition& definition, AudioMixerRuntime& runtime);
// The solo and mute flags of the groups and their ancestors, through SetGroupMuted.
void ApplyGroupStates(const MixerDefinition& definition, AudioMixerRuntime& runtime);
