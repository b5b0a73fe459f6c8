#pragma once

#include <cstdint>

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/SoundChannel.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

class AudioClip;
class AudioManager;
struct DSPEffectSpatializerData;

// A component that plays audio clips: its clip on one main channel, any
// number of one-shots beside it, into its own dry and wet channel groups
// hung under one of the audio manager's engine groups. Every stored setting
// goes at once to every channel it owns; the spatial update moves the
// channels' 3D state each frame or fixed step.
//
// Owns its one-shot records and its two groups; holds its channels through
// weak handles and is the owner of their instances until they end or it
// drops them (it then clears their owner, so no end callback reaches it).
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

    static void InitializeClass();
    static void PostInitializeClass() {}
    static void CleanupClass() {}

    void MainThreadCleanup() override {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Playback. Play's delay: 0 at the next audio update, < 0 a relative
    // delay of -delay seconds, > 0 an absolute time on the pause-free clock.
    void Play(double delay = 0.0);
    void PlayOneShot(AudioClip& clip, float volumeScale);
    void Stop(bool stopOneShots);
    bool IsPlaying();
    void UpdatePauseState();
    void ApplyOutputRouting();
    void OnChannelFinished(const SoundChannel& channel);
    void AttachFiltersToWetGroup();
    // The game object's custom filter DSPs; none exist in this system, so
    // the list stays empty. False without a game object or without DSPs.
    bool GetFilterDSPs(dynamic_array<FMOD::DSP*>& list, bool createFilters);
    bool PlayFilterAsGenerator(AudioManager& manager, FMOD::DSP* dsp);
    void ShiftScheduledTimes(uint64_t delta);
    void SetupGroups();
    void Cleanup();

    // The audio manager's steps on a source.
    // Gives the main channel its DSP-clock start; false without a main channel.
    bool ApplyScheduledStart(uint64_t dspClock);
    void UpdateAllChannels3D();
    void ReleaseChannelsAndGroups() { Cleanup(); }
    bool HasScheduledStart() const { return m_HasScheduledStart; }

    // The spatial update of one channel and its steps.
    void UpdateChannel3D(SoundChannel channel);
    void ApplySpatialParameters(SoundChannelInstance& channel, float distance);
    void ApplyReverbZoneMix(SoundChannelInstance& channel, float distance);
    void UpdateSpatializerMatrices();
    // The gain at the source's distance from the active listener, and at a
    // given distance (the audio manager's rolloff callback).
    float GetDistanceGain();
    float GetDistanceGainAt(float distance);
    // The three distance curves' lookup: the first key when max distance
    // <= 0 or the curve has exactly one key, else the curve at d / max.
    float EvaluateDistanceCurve(AnimationCurve& curve, float distance);

    // Settings: each stores the clamped value and reaches every channel.
    void SetAudioClip(AudioClip* clip);
    AudioClip* GetAudioClip() const;
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    float GetPitch() const { return m_Pitch; }
    void SetPitch(float pitch);
    int GetPriority() const { return m_Priority; }
    void SetPriority(int priority);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);
    float GetDopplerLevel() const { return m_DopplerLevel; }
    void SetDopplerLevel(float level);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop);
    bool GetMute() const { return m_Mute; }
    void SetMute(bool mute);
    bool GetSpatialize() const { return m_Spatialize; }
    void SetSpatialize(bool spatialize);
    void ApplyParameters();

    int GetRolloffMode() const { return m_RolloffMode; }
    void SetRolloffMode(int mode) { m_RolloffMode = mode; }
    float GetPan() const { return m_Pan; }
    void SetPan(float pan) { m_Pan = pan; }
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }
    void SetBypassEffects(bool bypass) { m_BypassEffects = bypass; }
    void SetBypassListenerEffects(bool bypass) { m_BypassListenerEffects = bypass; }
    void SetBypassReverbZones(bool bypass) { m_BypassReverbZones = bypass; }
    void SetIgnoreListenerVolume(bool ignore) { m_IgnoreListenerVolume = ignore; }
    // Takes effect at the next play or routing.
    void SetOutputAudioMixerGroup(AudioMixerGroup* group) { m_OutputAudioMixerGroup = group; }
    AnimationCurve& GetCustomRolloffCurve() { return m_RolloffCustomCurve; }
    AnimationCurve& GetPanLevelCurve() { return m_PanLevelCustomCurve; }
    AnimationCurve& GetSpreadCurve() { return m_SpreadCustomCurve; }
    AnimationCurve& GetReverbZoneMixCurve() { return m_ReverbZoneMixCustomCurve; }
    bool HasUpgradedData() const { return m_UpgradedData; }
    // The custom rolloff curve of version 1 data, on the distance axis from
    // 0 to `maxDistance`: V / (R (t - 1) + 1) clamped to [min, max] volume.
    static void BuildLegacyRolloffCurve(AnimationCurve& curve, float volume, float minVolume, float maxVolume,
        float rolloffFactor, float maxDistance);

    // Run-time state, read by tests.
    const SoundChannel& GetMainChannel() const { return m_Channel; }
    int GetOneShotCount() const { return int(m_OneShots.size_slow()); }
    // The handle of one-shot `index` in list order; empty past the end.
    SoundChannel GetOneShotChannel(int index);
    FMOD::ChannelGroup* GetDryGroup() const { return m_dryGroup; }
    FMOD::ChannelGroup* GetWetGroup() const { return m_wetGroup; }
    FMOD::DSP* GetSpatializerDSP() const { return m_SpatializerDSP; }
    DSPEffectSpatializerData* GetSpatializerBlock() const { return m_SpatializerBlock; }
    bool IsPaused() const { return m_Paused; }

    ListNode<AudioSource> m_PlayingNode;
    AudioScheduledSource m_ScheduledNode;

    // Stored form (version 4): "OutputAudioMixerGroup", "m_audioClip",
    // "m_PlayOnAwake" (meta 0x800), align, "m_Volume", "m_Pitch", "Loop",
    // "Mute", "Spatialize", align, "Priority", "DopplerLevel", "MinDistance",
    // "MaxDistance", "Pan2D", "rolloffMode", "BypassEffects",
    // "BypassListenerEffects", "BypassReverbZones", align, and the four
    // curves. The type-tree reader also takes versions 1 to 3.
    DECLARE_OBJECT_SERIALIZE()

private:
    struct OneShot
    {
        explicit OneShot() : node(this) {}
        ListNode<OneShot> node;
        SoundChannel channel;
    };

    // Each live channel: the main one, then the one-shots.
    template<class F>
    void ForEachChannel(F function);
    void FreeOneShot(OneShot* record);
    // Drops the source's hold on a channel it stopped or lets go.
    void DropChannel(SoundChannel& channel);
    FMOD::ChannelGroup* TargetGroup() const;
    // The audio manager when the source may play now, after the warning for
    // a disabled source; null when it may not.
    AudioManager* ManagerToPlayOn();
    void MakeStoredFloatsFinite();
    Vector3f GetWorldPosition() const;

    // Stored settings.
    PPtr<AudioMixerGroup> m_OutputAudioMixerGroup;
    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake;
    float m_Volume;
    float m_Pitch;
    bool m_Loop;
    bool m_Mute;
    bool m_Spatialize;
    int m_Priority;
    float m_DopplerLevel;
    float m_MinDistance;
    float m_MaxDistance;
    float m_Pan;
    int m_RolloffMode;
    bool m_BypassEffects;
    bool m_BypassListenerEffects;
    bool m_BypassReverbZones;
    AnimationCurve m_RolloffCustomCurve;
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_SpreadCustomCurve;
    AnimationCurve m_ReverbZoneMixCustomCurve;

    // Run-time state.
    SoundChannel m_Channel;
    List<OneShot> m_OneShots;
    FMOD::ChannelGroup* m_dryGroup;
    FMOD::ChannelGroup* m_wetGroup;
    bool m_IgnoreListenerVolume;
    bool m_IgnoreListenerPause;
    bool m_HasScheduledStart;
    bool m_HasScheduledEnd;
    int m_VelocityUpdateMode;
    Vector3f m_LastPosition;
    uint64_t m_PauseStartClock;
    unsigned int m_StartSample;
    bool m_Paused;
    FMOD::DSP* m_PlayingDSP;
    FMOD::DSP* m_SpatializerDSP;
    DSPEffectSpatializerData* m_SpatializerBlock;
    bool m_UpgradedData;
};

// Stops every source (the quit step).
void StopAllAudioSources();

template<class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    // Older layouts come only through the type-tree reader.
    if constexpr (TransferFunction::kIsReading)
    {
        if (transfer.IsOldVersion(1))
        {
            m_UpgradedData = true;
            float minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 1.0f;
            transfer.Transfer(m_AudioClip, "m_audioClip");
            transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", 0x800);
            transfer.Align();
            transfer.Transfer(m_Volume, "m_Volume");
            transfer.Transfer(m_Pitch, "m_Pitch");
            transfer.Transfer(minVolume, "m_MinVolume");
            transfer.Transfer(maxVolume, "m_MaxVolume");
            transfer.Transfer(rolloffFactor, "m_RolloffFactor");
            transfer.Transfer(m_Loop, "Loop");
            transfer.Align();
            m_MaxDistance = 500.0f;
            BuildLegacyRolloffCurve(m_RolloffCustomCurve, m_Volume, minVolume, maxVolume, rolloffFactor, m_MaxDistance);
            m_RolloffMode = kRolloffCustom;
            return;
        }
        if (!transfer.IsCurrentVersion())
            m_UpgradedData = true;
    }
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", 0x800);
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
    transfer.Transfer(m_ReverbZoneMixCustomCurve, "reverbZoneMixCustomCurve");
    if constexpr (TransferFunction::kIsReading)
    {
        if (transfer.IsOldVersion(2) && m_MaxDistance > 0.0f)
        {
            const float scale = 1.0f / m_MaxDistance;
            m_RolloffCustomCurve.ScaleTime(scale);
            m_PanLevelCustomCurve.ScaleTime(scale);
            m_SpreadCustomCurve.ScaleTime(scale);
        }
    }
}
