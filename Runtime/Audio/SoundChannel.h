#pragma once

#include <cstdint>

#include "Platform/FMOD/fmod.hpp"
#include "Runtime/Audio/SoundManager.h"
#include "Runtime/Audio/SoundUserData.h"
#include "Runtime/Core/LinkedList.h"
#include "Runtime/Core/ThreadSharedObject.h"

class AudioSource;
class SoundChannelInstance;

// A weak handle to a channel instance: it reads null once the instance is
// gone or its owner has cut it off (ClearTarget).
// Thread safety: the block's count changes atomically, so handles may be
// copied and dropped anywhere; dereferencing is for the main thread only.
class SoundChannel
{
public:
    SoundChannel() : m_Data(nullptr) {}
    // Takes a reference on `data` (may be null).
    explicit SoundChannel(WeakPtrSharedData* data);
    SoundChannel(const SoundChannel& other);
    SoundChannel& operator=(const SoundChannel& other);
    ~SoundChannel() { Release(); }

    // An instance made with (sound, paused) and its handle; empty off the main thread.
    static SoundChannel Create(SoundHandle sound, bool paused);

    // The instance, or null when it is gone, off the main thread (logged) or empty.
    SoundChannelInstance* operator->() const;
    // The same without the thread check, for comparisons and null tests.
    SoundChannelInstance* GetInstance() const;
    bool IsValid() const { return GetInstance() != nullptr; }
    // Cuts every handle of the block off its instance, which lives on.
    void ClearTarget();
    void Release();
    WeakPtrSharedData* GetData() const { return m_Data; }
    bool operator==(const SoundChannel& other) const { return m_Data == other.m_Data; }

private:
    WeakPtrSharedData* m_Data;
};

// The engine's wrapper of one kit channel: one play of one sound, or of a
// custom filter played as a generator. Until the kit channel is bound every
// setting waits in the parameter buffer with its dirty bits; binding applies
// them in a fixed order. The kit's end callback destroys the instance.
//
// Thread safety: main thread only; every operation checks it, logs and
// answers its failure value elsewhere (FMOD_ERR_BADCOMMAND for kit calls).
class SoundChannelInstance
{
public:
    enum ParameterBits : uint32_t
    {
        kPosition = 1u << 0,
        kVelocity = 1u << 1,
        kDopplerLevel = 1u << 6,
        kMinDistance = 1u << 7,
        kMaxDistance = 1u << 8,
        kPanLevel = 1u << 9,
        kSpread = 1u << 10,
        kChannelGroup = 1u << 12,
        kDelayHigh = 1u << 13, // + delay type
        kDelayLow = 1u << 17,  // + delay type
        kPan = 1u << 21,
        kPositionPCM = 1u << 22,
        kPriority = 1u << 24,
        kReverbProperties = 1u << 25,
        kMute = 1u << 26,
        kLoop = 1u << 27,
        kSomethingPending = 1u << 28,
    };

    struct ParameterBuffer
    {
        FMOD_VECTOR pos;
        FMOD_VECTOR vel;
        float dopplerlevel;
        float minDist;
        float maxDist;
        float panlevel;
        float spread;
        FMOD::ChannelGroup* group;
        unsigned int delayhi[FMOD_DELAYTYPE_MAX];
        unsigned int delaylo[FMOD_DELAYTYPE_MAX];
        float pan;
        unsigned int position_pcm;
        int priority;
        FMOD_REVERB_CHANNELPROPERTIES reverbproperties;
        bool mute;
        bool loop;
        uint32_t flags;

        // The pending settings in the binding order; nothing when bit 28 is clear.
        void Apply(FMOD::Channel* channel);
    };

    SoundChannelInstance(SoundHandle sound, bool paused);
    virtual ~SoundChannelInstance();

    void SetFMODChannel(FMOD::Channel* channel);
    FMOD::Channel* GetFMODChannel() const { return m_FMODChannel; }
    void ApplyBufferedParameters();

    // Setters: buffered while unbound (answer 0), kit calls when bound
    // (answer the kit's code, a failure logged).
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT set3DDopplerLevel(float level);
    FMOD_RESULT set3DMinMaxDistance(float minDistance, float maxDistance);
    FMOD_RESULT set3DPanLevel(float level);
    FMOD_RESULT set3DSpread(float degrees);
    FMOD_RESULT setChannelGroup(FMOD::ChannelGroup* group);
    FMOD_RESULT setDelay(FMOD_DELAYTYPE type, unsigned int hi, unsigned int lo);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* props);
    // Always 0: a stream that is not ready keeps the position for Update.
    FMOD_RESULT SetPositionPCM(unsigned int samples);
    FMOD_RESULT SetLoop(bool loop);
    FMOD_RESULT getDelay(FMOD_DELAYTYPE type, unsigned int* hi, unsigned int* lo);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* props);
    FMOD_RESULT isPlaying(bool* playing);

    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    void Stop();
    void Update();

    static FMOD_RESULT FMODChannelCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* data1,
        void* data2);

    // The owner's factors; UpdateVolume, UpdatePitch and UpdatePauseState push them.
    void SetSourceVolume(float volume) { m_SourceVolume = volume; }
    float GetSourceVolume() const { return m_SourceVolume; }
    void SetOneShot(bool oneShot, float volumeScale)
    {
        m_OneShot = oneShot;
        m_OneShotVolumeScale = volumeScale;
    }
    void SetPitch(float pitch) { m_Pitch = pitch; }
    float GetPitch() const { return m_Pitch; }
    float GetBaseFrequency() const { return m_BaseFrequency; }
    void SetPaused(bool paused) { m_Paused = paused; }
    bool GetPaused() const { return m_Paused; }
    bool IsStopped() const { return m_Stopped; }
    void SetOwner(AudioSource* owner) { m_Owner = owner; }
    AudioSource* GetOwner() const { return m_Owner; }
    const ParameterBuffer& GetParameterBuffer() const { return m_Buffer; }
    const SoundHandle& GetSoundHandle() const { return m_Sound; }
    // A new handle on this instance.
    SoundChannel GetHandle() const { return SoundChannel(m_WeakData); }

    ListNode<SoundChannelInstance> m_SoundNode;
    ListNode<SoundChannelInstance> m_PendingNode;
    ListNode<SoundChannelInstance> m_ManagerNode;

private:
    // Buffers `bits` (and bit 28) unbound; answers whether a kit call is due.
    bool Buffer(uint32_t bits);

    ParameterBuffer m_Buffer;
    SoundUserData m_UserData;
    FMOD::Channel* m_FMODChannel;
    SoundHandle m_Sound;
    float m_SourceVolume;
    float m_OneShotVolumeScale;
    float m_Pitch;
    float m_BaseFrequency;
    bool m_Paused;
    bool m_Stopped;
    AudioSource* m_Owner;
    bool m_OneShot;
    WeakPtrSharedData* m_WeakData;
};
