#pragma once

#include <cstdint>

#include "Platform/FMOD/fmod.hpp"
#include "Runtime/Core/LinkedList.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

class AudioListener;
class AudioSource;
class AudioScriptBuffers;
class DSPEffectEntry;
class SoundManager;
struct AudioScheduledSource;

// A node of a source in the playing or scheduled list; the source owns it.
// A scheduled node carries its start time: > 0 an absolute time on the
// pause-free DSP clock, < 0 a delay from now, 0 at once.
struct AudioScheduledSource : public ListNode<AudioSource>
{
    double time = 0.0;
};

// The rolloff modes of a source.
enum AudioRolloffMode
{
    kRolloffLogarithmic = 0,
    kRolloffLinear = 1,
    kRolloffCustom = 2,
};

// The distance gain of a source at `distance`, clamped to [0, 1]. `custom`
// is evaluated at distance / max for the custom mode; null gives 1.
typedef float (*AudioCustomRolloffCurve)(const void* curve, float t);
float ComputeDistanceAttenuation(int mode, float minDistance, float maxDistance, float rolloffScale, float distance,
    AudioCustomRolloffCurve custom, const void* curve);

// 1 - (1 - a)^(1 / b) for b > 0, else 1, in fast single precision: the
// per-block rate that reaches fraction `a` over `b` blocks.
float AudioBlockRate(float a, float b);

// The DSP clock at which a source scheduled for `time` starts: paused clocks
// + t x rate for t > 0, the current clock + (-t) x rate for t < 0; 0 for t = 0.
uint64_t ComputeScheduledStartClock(double time, uint64_t dspClock, uint64_t pausedClocks, int rate);

// The project's audio settings and the owner of the audio kit: it starts,
// configures, rebuilds and stops the kit, keeps the channel-group tree, the
// master DSP, the listeners and the playing and scheduled sources, turns
// pause into a paused DSP-clock interval and drives the kit's frame update.
// Manager slot 3.
//
// Thread safety: main thread only. The kit's mixer thread reaches the
// manager only through the DSP context (AudioDSPContext.h).
class AudioManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 11;
    static constexpr bool kIsAbstract = false;
    typedef GlobalGameManager Super;
    static const char* GetClassStringStatic() { return "AudioManager"; }

    static constexpr int kMaxVirtualVoices = 4095;
    static constexpr int kMaxRealVoices = 255;
    static constexpr int kMaxSampleRate = 96000;
    static constexpr int kMaxDSPBufferSize = 8192;

    explicit AudioManager(MemoryLabel label);
    ~AudioManager() override;
    int GetClassID() const override { return kClassID; }

    static void InitializeClass();
    static void PostInitializeClass() {}
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    // Start-up, output, shutdown and rebuild of the kit.
    bool InitFMOD();
    void CloseFMOD();
    bool InitOutput();
    void RerouteReverbDSPs();
    void ResetAudioSystem();
    void InvokeOnAudioConfigurationChanged();
    // Null selects driver 0.
    bool SetOutputDriverByGUID(const FMOD_GUID* guid);
    // Stores (or, for null, clears) the preferred driver; answers it.
    const FMOD_GUID& SetPreferredDriverGUID(const FMOD_GUID* guid);

    void Update();
    void FixedUpdate();
    void ProcessScheduledSources();

    void SetListenerPaused(bool paused);
    void SetApplicationPaused(bool paused);
    bool IsPaused(int ignoreListenerPause) const;
    void UpdatePauseState();
    uint64_t GetDSPClock() const;
    void SetListenerAttributes(const Vector3f& position, const Vector3f& velocity, const Vector3f& up,
        const Vector3f& forward);

    void AddAudioListener(AudioListener* listener);
    void RemoveAudioListener(AudioListener* listener);
    AudioListener* GetActiveListener();
    void AddPlayingSource(ListNode<AudioSource>& node);
    void RemovePlayingSource(ListNode<AudioSource>& playingNode, AudioScheduledSource& scheduleNode);
    void RemoveScheduledSource(AudioScheduledSource& scheduleNode);
    void ScheduleSource(AudioScheduledSource& scheduleNode, double time);
    void ApplyOutputRouting();

    DSPEffectEntry* GetSpatializerEffect();
    dynamic_array<DSPEffectEntry*>& GetEffectList();
    AudioScriptBuffers* GetScriptBufferHolder();
    SoundManager* GetSoundManager() { return m_SoundManager; }

    // The kit objects; null while the kit is not running.
    FMOD::System* GetFMODSystem() const { return m_FMODSystem; }
    FMOD::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVol; }
    FMOD::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVol; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVol; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVol; }
    FMOD::ChannelGroup* GetMasterGroup() const { return m_ChannelGroup_FMODMaster; }
    FMOD::DSP* GetMasterDSP() const { return m_MasterDSP; }

    bool IsAudioDisabled() const { return m_DisableAudio; }
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume) { m_Volume = volume; }
    float GetRolloffScale() const { return m_RolloffScale; }
    float GetDopplerFactor() const { return m_DopplerFactor; }
    int GetSpeakerMode() const { return m_SpeakerMode; }
    int GetActiveSpeakerMode() const { return m_ActiveSpeakerMode; }
    int GetSampleRate() const { return m_SampleRate; }
    int GetDSPBufferSize() const { return m_DSPBufferSize; }
    int GetVirtualVoiceCount() const { return m_VirtualVoiceCount; }
    int GetRealVoiceCount() const { return m_RealVoiceCount; }
    void SetRealVoiceCount(int count) { m_RealVoiceCount = count; }
    void SetSpeakerMode(int mode) { m_SpeakerMode = mode; }
    void SetSampleRate(int rate) { m_SampleRate = rate; }
    void SetDSPBufferSize(int length) { m_DSPBufferSize = length; }
    void SetVirtualVoiceCount(int count) { m_VirtualVoiceCount = count; }
    void SetDisableAudio(bool disable) { m_DisableAudio = disable; }
    uint64_t GetPausedClocks() const { return m_PausedClocks; }
    List<AudioSource>& GetScheduledSources() { return m_ScheduledSources; }
    List<AudioSource>& GetPlayingSources() { return m_PlayingSources; }

    // Stored form: "m_Volume" (meta flag 0x800), "Rolloff Scale", "Doppler
    // Factor", "Default Speaker Mode", "m_SampleRate", "m_DSPBufferSize",
    // "m_VirtualVoiceCount", "m_RealVoiceCount", "m_SpatializerPlugin",
    // "m_DisableAudio", then alignment.
    DECLARE_OBJECT_SERIALIZE()

    // The kit callbacks, public for their tests.
    static FMOD_RESULT DeviceChangeCallback(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACKTYPE type, void* data1,
        void* data2);
    static float RolloffCallback(FMOD_CHANNEL* channel, float distance);

private:
    void ReleaseKitAndEffects();
    bool ConfigurationDiffers() const;
    bool CreateChannelGroups();

    float m_Volume;
    float m_ActiveVolume;
    float m_RolloffScale;
    bool m_IsListenerPaused;
    bool m_IsApplicationPaused;
    List<AudioSource> m_PlayingSources;
    List<AudioListener> m_Listeners;
    List<AudioSource> m_ScheduledSources;
    float m_DopplerFactor;
    FMOD::System* m_FMODSystem;
    FMOD::ChannelGroup* m_ChannelGroup_FMODMaster;
    FMOD::ChannelGroup* m_ChannelGroup_FX_IgnoreVol;
    FMOD::ChannelGroup* m_ChannelGroup_FX_UseVol;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVol;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_UseVol;
    int m_DriverSpeakerMode;
    int m_SpeakerMode;
    int m_SampleRate;
    int m_DSPBufferSize;
    int m_VirtualVoiceCount;
    int m_RealVoiceCount;
    EngineString m_SpatializerPlugin;
    int m_ActiveSpeakerMode;
    int m_ActiveSampleRate;
    int m_ActiveDSPBufferSize;
    int m_ActiveVirtualVoiceCount;
    int m_ActiveRealVoiceCount;
    uint64_t m_PausedClocks;
    uint64_t m_PauseStartClock;
    SoundManager* m_SoundManager;
    bool m_DisableAudio;
    bool m_ConfigurationChanged;
    bool m_DeviceWasChanged;
    bool m_ResetRequested;
    int m_NotificationDepth;
    FMOD::DSP* m_MasterDSP;
    dynamic_array<DSPEffectEntry*> m_EffectList;
    bool m_EffectListReserved;
    FMOD_GUID m_PreferredDriver;
    AudioScriptBuffers* m_ScriptBuffers;
    DSPEffectEntry* m_MasterDSPEntry;
};

// Manager slot 3: always the manager / null before it exists.
AudioManager& GetAudioManager();
AudioManager* GetAudioManagerPtr();

template<class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Volume, "m_Volume", 0x800);
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_SpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Align();
}
