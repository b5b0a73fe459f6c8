#pragma once

#include <cstdint>

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioManager.h"

// A component that plays audio clips. What the audio manager asks of a
// source is here: its playing and schedule nodes and the per-source steps of
// the manager's update. Sources play no channels yet (clips and playback
// come later), so those steps find nothing to act on.
//
// Thread safety: main thread only.
class AudioSource : public AudioBehaviour
{
public:
    static constexpr int kClassID = 82;
    static constexpr bool kIsAbstract = false;
    typedef AudioBehaviour Super;
    static const char* GetClassStringStatic() { return "AudioSource"; }

    explicit AudioSource(MemoryLabel label);
    ~AudioSource() override;
    int GetClassID() const override { return kClassID; }

    void AddToManager() override {}
    void RemoveFromManager() override;

    // The manager's steps on a source.
    // Gives the main channel its DSP-clock start; false without a main channel.
    bool ApplyScheduledStart(uint64_t dspClock);
    void UpdateAllChannels3D() {}
    void UpdatePauseState() {}
    void ApplyOutputRouting() {}
    void ReleaseChannelsAndGroups() {}
    bool HasScheduledStart() const { return m_HasScheduledStart; }

    ListNode<AudioSource> m_PlayingNode;
    AudioScheduledSource m_ScheduledNode;

private:
    bool m_HasScheduledStart;
};
