#pragma once

#include <cstdint>

#include "Platform/FMOD/fmod.hpp"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

class AudioMixer;
struct AudioMixerRuntime;

// One group of a mixer asset: what an audio source names as its output.
//
// Stored form: the name, "m_AudioMixer" (a reference to its mixer) and
// "m_GroupIndex" (its group in the mixer's definition).
class AudioMixerGroup : public NamedObject
{
public:
    static constexpr int kClassID = 273;
    static constexpr bool kIsAbstract = false;
    typedef NamedObject Super;
    static const char* GetClassStringStatic() { return "AudioMixerGroup"; }

    explicit AudioMixerGroup(MemoryLabel label);
    ~AudioMixerGroup() override;
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_SERIALIZE()

    AudioMixer* GetAudioMixer() const;
    void SetAudioMixer(AudioMixer* mixer);
    int GetGroupIndex() const { return m_GroupIndex; }
    void SetGroupIndex(int index) { m_GroupIndex = index; }
    // The channel group a source plays into: null while audio is disabled,
    // without a mixer, or when the mixer cannot start.
    FMOD::ChannelGroup* GetChannelGroup() const;

private:
    PPtr<AudioMixer> m_AudioMixer;
    int m_GroupIndex;
};

// A mixer asset: the compiled definition of its groups, effects and
// snapshots (AudioMixerDefinition.h), and the runtime made from it over the
// audio manager's kit on first use.
//
// Stored form: the name, "m_Definition" (the definition block as 32-bit
// words), "m_StartSnapshot", "m_EnableSuspend", "m_SuspendThreshold" (dB)
// and "m_OutputGroup" (a group of another mixer, or none: the device).
//
// Thread safety: main thread only.
class AudioMixer : public NamedObject
{
public:
    static constexpr int kClassID = 240;
    static constexpr bool kIsAbstract = false;
    typedef NamedObject Super;
    static const char* GetClassStringStatic() { return "AudioMixer"; }

    explicit AudioMixer(MemoryLabel label);
    ~AudioMixer() override;
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_SERIALIZE()

    void SetDefinition(const uint32_t* words, size_t count);
    const dynamic_array<uint32_t>& GetDefinition() const { return m_Definition; }
    void SetStartSnapshot(int index) { m_StartSnapshot = index; }

    // False while audio is disabled or when the runtime cannot be made
    // (the definition is refused); true once it exists.
    bool EnsureInitialized();
    void ApplyGroupStates();
    void RouteOutput();
    // The channel group of group `index` ("MuteGroup" while it is muted), or null.
    FMOD::ChannelGroup* GetGroupChannelGroup(int index);
    // Resumes this mixer and every mixer its output runs through.
    void WakeChain();
    void Update(float elapsed);
    // Before the kit closes.
    void ReleaseRuntime();
    bool HasRuntime() const { return m_Runtime != nullptr; }

private:
    dynamic_array<uint32_t> m_Definition;
    int m_StartSnapshot;
    bool m_EnableSuspend;
    float m_SuspendThreshold;
    PPtr<AudioMixerGroup> m_OutputGroup;
    AudioMixerRuntime* m_Runtime;
};

// The audio manager's mixer list: every loaded mixer with a runtime is
// updated once a frame, and every runtime goes before the kit closes.
void UpdateAudioMixers(float elapsed);
void ReleaseAudioMixerRuntimes();
