#pragma once

#include <atomic>

#include "Platform/FMOD/fmod.hpp"
#include "Runtime/Audio/SoundChannel.h"
#include "Runtime/Audio/SoundManager.h"
#include "Runtime/Audio/StreamedResource.h"
#include "Runtime/Core/LinkedList.h"
#include "Runtime/Objects/NamedObject.h"

// The sound asset: how its audio data is laid out and loaded, the sound the
// sound manager made from it, and the channels it gives sources. Audio data
// lie in a resource file beside the serialized object.
//
// Thread safety: the threaded load phase runs on the loading thread and only
// creates a kit sound; everything else is main thread. The channel count is
// an atomic, as sources on any path count their plays.
class SampleClip : public NamedObject
{
public:
    static constexpr int kClassID = 271;
    static constexpr bool kIsAbstract = false;
    typedef NamedObject Super;
    static const char* GetClassStringStatic() { return "SampleClip"; }

    enum LoadType
    {
        kDecompressOnLoad = 0,
        kCompressedInMemory = 1,
        kStreaming = 2,
    };

    explicit SampleClip(MemoryLabel label);
    ~SampleClip() override;
    int GetClassID() const override { return kClassID; }
    void MainThreadCleanup() override;

    static void InitializeClass() {}
    static void PostInitializeClass() {}
    static void CleanupClass() {}

    // The kit mode bits the sound is created with; logs the tracker message
    // for a tracker clip that asks to load in background.
    FMOD_MODE GetCreationMode() const;
    uint32_t CalculateInstanceFlags() const;
    void LoadSound();
    bool LoadAudioData();
    bool UnloadAudioData();
    // A channel for a source, paused as asked, with its DSP-clock start
    // when `startClock` is not 0; empty when audio is disabled or nothing plays.
    SoundChannel CreateChannel(bool paused, uint64_t startClock);
    virtual SoundHandle::LoadState GetLoadState() const;
    float GetLength() const { return m_Length; }
    void ReleaseSound();
    bool ReloadSound();
    void ReloadFromDisk();

    int GetFrequency() const { return m_Frequency; }
    int GetChannels() const { return m_Channels; }
    int GetBitsPerSample() const { return m_BitsPerSample; }
    bool IsTrackerFormat() const { return m_IsTrackerFormat; }
    int GetLoadType() const { return m_LoadType; }
    int GetSubsoundIndex() const { return m_SubsoundIndex; }
    bool GetPreloadAudioData() const { return m_PreloadAudioData; }
    bool GetLoadInBackground() const { return m_LoadInBackground; }
    bool GetLegacy3D() const { return m_Legacy3D; }
    int GetCompressionFormat() const { return m_CompressionFormat; }
    bool WasLoadedAtRunTime() const { return m_LoadedAtRunTime; }
    const StreamedResource& GetResource() const { return m_Resource; }
    const SoundHandle& GetSoundHandle() const { return m_Sound; }
    // The count of channels sources have started on this clip.
    void CountChannel() { m_PlayingChannels.fetch_add(1); }
    int GetChannelCount() const { return m_PlayingChannels.load(); }

    // For tests and the builder: the stored settings.
    void SetFormat(int frequency, int channels, int bitsPerSample, float length)
    {
        m_Frequency = frequency;
        m_Channels = channels;
        m_BitsPerSample = bitsPerSample;
        m_Length = length;
    }
    void SetLoadSettings(int loadType, bool preload, bool background, int compression, bool tracker)
    {
        m_LoadType = loadType;
        m_PreloadAudioData = preload;
        m_LoadInBackground = background;
        m_CompressionFormat = compression;
        m_IsTrackerFormat = tracker;
    }
    void SetResource(const StreamedResource& resource) { m_Resource = resource; }

    // Stored form: the name only.
    DECLARE_OBJECT_SERIALIZE()

    ListNode<SampleClip> m_ModifiedClipNode;
    // The sounds made for this clip (its own, an earlier load's still in use,
    // a streamed channel's clone) that still name it. Main thread only.
    List<SoundHandle::Instance> m_NamingSounds;

protected:
    static bool IsAudioDisabled();

    int m_Frequency;
    int m_Channels;
    int m_BitsPerSample;
    bool m_IsTrackerFormat;
    float m_Length;
    int m_LoadType;
    SoundHandle m_Sound;
    int m_SubsoundIndex;
    bool m_PreloadAudioData;
    bool m_LoadInBackground;
    bool m_Legacy3D;
    StreamedResource m_Resource;
    int m_CompressionFormat;
    bool m_LoadedAtRunTime;
    std::atomic<int> m_PlayingChannels;
};

// The stored clip: its layout and the two load phases, in which a sound made
// on the loading thread is handed to the sound manager on the main thread.
class AudioClip : public SampleClip
{
public:
    static constexpr int kClassID = 83;
    static constexpr bool kIsAbstract = false;
    typedef SampleClip Super;
    static const char* GetClassStringStatic() { return "AudioClip"; }

    explicit AudioClip(MemoryLabel label);
    ~AudioClip() override;
    int GetClassID() const override { return kClassID; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;

    static void InitializeClass() {}
    static void PostInitializeClass() {}
    static void CleanupClass() {}

    // The threaded phase's sound, not yet adopted; null otherwise.
    SoundHandle::Instance* GetPendingInstance() const { return m_PendingInstance; }

    // Stored form: the name, "m_LoadType", "m_Channels", "m_Frequency",
    // "m_BitsPerSample", "m_Length", "m_IsTrackerFormat", align,
    // "m_SubsoundIndex", "m_PreloadAudioData", "m_LoadInBackground",
    // "m_Legacy3D", align, "m_Resource", "m_CompressionFormat", align.
    DECLARE_OBJECT_SERIALIZE()

private:
    SoundHandle::Instance* m_PendingInstance;
};

template<class TransferFunction>
void SampleClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_LoadType, "m_LoadType");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    transfer.Align();
    transfer.Transfer(m_Resource, "m_Resource");
    transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
    transfer.Align();
}
