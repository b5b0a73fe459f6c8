#pragma once

#include <cstdint>

#include "Platform/FMOD/fmod.hpp"
#include "Runtime/Audio/SoundUserData.h"
#include "Runtime/Audio/StreamedResource.h"
#include "Runtime/Core/LinkedList.h"
#include "Runtime/Core/ThreadSharedObject.h"

class SampleClip;
class SoundChannel;
class SoundChannelInstance;
class SoundHandleAPI;

// A weak, reference-counted handle to a loaded sound. It may outlive its
// sound, and then reads as empty. Releasing the last handle other than the
// sound's own reference disposes a sound whose load has ended.
// Thread safety: counts change atomically; everything else is main thread.
class SoundHandle
{
public:
    class Instance;
    enum LoadState
    {
        kLoadStateNone = 0,
        kLoadingContainer = 1,
        kLoadingSubsound = 2,
        kLoaded = 3,
        kFailed = 4,
    };

    SoundHandle() : m_Data(nullptr) {}
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other);
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle() { Release(); }

    void Release();
    // Empty for an empty handle or a failed sound.
    SoundChannel CreateChannel(bool paused);
    // The accessors; valid for empty handles too.
    const SoundHandleAPI* operator->() const;
    Instance* GetInstance() const;
    bool IsValid() const { return GetInstance() != nullptr; }

private:
    WeakPtrSharedData* m_Data;
    mutable const SoundHandleAPI* m_API = nullptr;
};

// What a handle answers about its sound.
class SoundHandleAPI
{
public:
    explicit SoundHandleAPI(SoundHandle::Instance* instance) : m_Instance(instance) {}
    // kLoadStateNone for an empty handle.
    SoundHandle::LoadState GetLoadState() const;
    // 0 unless loaded.
    float GetLengthMS() const;
    FMOD::Sound* GetSound() const;

private:
    SoundHandle::Instance* m_Instance;
};

// One kit sound with its load state, its channels and the channels waiting
// for it. Made by the sound manager (on the loading thread too, outside any
// list, until IntegrateFMODSound adopts it on the main thread).
class SoundHandle::Instance
{
public:
    Instance(int loadState, FMOD_MODE mode, SampleClip* clip);
    ~Instance();

    SoundChannel CreateChannel(SoundHandle& handle, bool paused);
    void UpdateLoadState();
    void ReleaseIfNotReferenced();
    void Dispose();
    // Links `other` into this instance's clone ring, after this one.
    void JoinRing(Instance* other);
    void LeaveRing();
    Instance* GetNextInRing() const { return m_RingNext; }
    bool LoadHasEnded() const { return m_LoadState == kLoaded || m_LoadState == kFailed; }

    ListNode<Instance> m_Node;
    // In its clip's list of the sounds that name it, from IntegrateFMODSound
    // on, so that the clip can let go of them without a search of all sounds.
    ListNode<Instance> m_ClipNode;
    SoundUserData m_UserData;
    int m_SubsoundIndex;
    List<SoundChannelInstance> m_Channels;
    FMOD::Sound* m_FSB;
    FMOD::Sound* m_Sound;
    int m_LoadState;
    FMOD_MODE m_Mode;
    SampleClip* m_Clip;
    uint32_t m_Flags;
    StreamedResource m_Resource;
    List<SoundChannelInstance> m_PendingChannels;
    bool m_Disposed;
    WeakPtrSharedData* m_WeakRecord;
    SoundHandleAPI m_API;

private:
    Instance* m_RingPrev;
    Instance* m_RingNext;
};

// The owner of every kit sound the engine creates and of the list of all
// channel instances. Created by the audio manager at the end of the kit's
// start-up, destroyed at its shutdown.
//
// Thread safety: main thread only (each operation checks it), except
// CreateFMODSound, which a clip's threaded load phase calls on the loading
// thread: the instance it makes is in no list until IntegrateFMODSound.
class SoundManager
{
public:
    // Bit 1 of the instance flags: every channel needs a sound of its own.
    static constexpr uint32_t kInstanceFlagOwnSoundPerChannel = 2;
    // How long the flush waits for loads to end before it releases them anyway.
    static constexpr double kFlushTimeoutSeconds = 10.0;

    SoundManager();
    ~SoundManager();

    SoundHandle GetHandle(const StreamedResource& resource, int subsoundIndex, FMOD_MODE mode, uint32_t flags,
        SampleClip* clip);
    // The raw creation; `exinfo` null builds one from `size` and `offset`.
    FMOD_RESULT CreateFMODSound(SoundHandle::Instance** instance, const char* nameOrData, FMOD_MODE mode,
        SampleClip* clip, unsigned int size, unsigned int offset, FMOD_CREATESOUNDEXINFO* exinfo);
    SoundHandle IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t flags,
        int subsoundIndex, int loadState);
    SoundHandle GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, SampleClip* clip);
    FMOD_RESULT CreateSoundInternal(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
        SoundHandle& handle, uint32_t flags, SampleClip* clip);

    void Update();
    void UpdateChannels();
    void DisposeSound(SoundHandle::Instance* instance);
    void FlushDisposedSounds();

    // A clip being destroyed: the sounds made for it stop naming it. Costs
    // the clip's own sounds only (an unused-asset collection forgets
    // thousands of clips at a time).
    void ForgetClip(SampleClip& clip);
    void RegisterModifiedClip(SampleClip& clip);
    void UnloadDynamicClip(SampleClip& clip);
    void DynamicUnload(SoundHandle::Instance* instance);
    void OnExitPlayMode();
    static void OnExitPlayModeStatic();

    List<SoundChannelInstance>& GetChannels() { return m_Channels; }
    List<SoundHandle::Instance>& GetLoadingInstances() { return m_Loading; }
    List<SoundHandle::Instance>& GetLoadedInstances() { return m_Loaded; }
    List<SoundHandle::Instance>& GetDisposedInstances() { return m_Disposed; }
    List<SampleClip>& GetModifiedClips() { return m_ModifiedClips; }

private:
    // Starts the pending channels of a loaded instance; answers whether any
    // was left waiting (a failed or deferred start). `started` counts starts.
    bool StartPendingChannels(SoundHandle::Instance& instance, int& started);
    void DestroyInstance(SoundHandle::Instance* instance);

    List<SoundChannelInstance> m_Channels;
    List<SoundHandle::Instance> m_Loading;
    List<SoundHandle::Instance> m_Loaded;
    List<SoundHandle::Instance> m_Disposed;
    List<SampleClip> m_ModifiedClips;
};

// The audio manager's sound manager, or null while the kit is not running.
SoundManager* GetSoundManagerPtr();
// Logs why a channel did not start (out of virtual channels, a stream not
// ready, any other kit failure) against the given object.
void LogFailedChannelStart(FMOD_RESULT result, int contextInstanceID);
// Applies the priming-skip loop points of an AAC clip (compression 7) to `sound`.
void ApplyClipLoopPoints(FMOD::Sound* sound, const SampleClip* clip);
