#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/Audio.h"
#include "ScriptAPI/core/AudioClip.h"

struct PlayerCharacter;
struct UISlider;

// The game's sounds by number: effects 0..71 and voice lines 0..10 loaded
// from the resources at start, four music tracks, the loops that follow the
// player's state every frame and the rising coin pitch; the music and
// effects volumes live in the preferences and on two option sliders. What
// was asked is also kept (the effect log and the counters) for the checks.
struct AudioController : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "AudioController";
    static constexpr int32_t kSlideInEffect = 58;
    static constexpr int32_t kEffectCount = 72;
    static constexpr int32_t kVoiceCount = 11;
    static constexpr float kDefaultEffectsVolume = 0.75f;
    static constexpr float kDefaultMusicVolume = 0.5f;
    static constexpr float kVoiceCooldownSeconds = 10.0f;
    static constexpr float kCoinStreakSeconds = 0.25f;
    static constexpr float kCoinBasePitch = 0.7865f;
    static constexpr float kCoinPitchStep = 0.0194f;
    static constexpr float kMusicFadePerSecond = 0.5f;
    // The preference keys of the two volumes.
    static constexpr const char* kEffectsVolumeKey = "EffectsVolume";
    static constexpr const char* kMusicVolumeKey = "MusicVolume";
    // The mute message's text that leaves the music on, lower case.
    static constexpr const char* kUnmutedText = "unmuted";

    // Sources.
    KemraEngine::Ref<KemraEngine::AudioSource> musicSource;
    KemraEngine::Ref<KemraEngine::AudioSource> effectsSource;
    KemraEngine::Ref<KemraEngine::AudioSource> footstepSource;
    KemraEngine::Ref<KemraEngine::AudioSource> coinSource;
    KemraEngine::Ref<KemraEngine::AudioSource> powerupLoopSource;
    KemraEngine::Ref<KemraEngine::AudioSource> magnetLoopSource;
    KemraEngine::Ref<KemraEngine::AudioSource> shieldLoopSource;
    KemraEngine::Ref<KemraEngine::AudioSource> slowMotionLoopSource;
    KemraEngine::Ref<KemraEngine::AudioSource> extraLoopSource;
    KemraEngine::Ref<KemraEngine::AudioSource> voiceSource;
    // Music and footstep clips.
    KemraEngine::Ref<KemraEngine::AudioClip> secondMusicClip;
    KemraEngine::Ref<KemraEngine::AudioClip> menuMusicClip;
    KemraEngine::Ref<KemraEngine::AudioClip> runMusicClip;
    KemraEngine::Ref<KemraEngine::AudioClip> miniGameMusicClip;
    KemraEngine::Ref<KemraEngine::AudioClip> footstepClip;
    KemraEngine::Ref<KemraEngine::AudioClip> footstepClipKind6;
    KemraEngine::Ref<KemraEngine::AudioClip> footstepClipKind4;
    KemraEngine::Ref<KemraEngine::AudioClip> footstepClipNamed;
    // The resource path before each effect and voice id.
    covane::String* effectPrefix;
    covane::String* voicePrefix;
    KemraEngine::Ref<PlayerCharacter> player;
    KemraEngine::Ref<UISlider> effectsSlider;
    KemraEngine::Ref<UISlider> musicSlider;
    float screamTimer;
    bool musicMuted;
    // List`1<KemraEngine.AudioClip>: the effects started this frame.
    covane::ListObject* playedThisFrame;
    float musicLevel;
    float musicLevelTarget;
    float musicVolume;
    float effectsVolume;
    float voiceCooldown;
    // KemraEngine.AudioClip[72] and [11], by id; an entry stays null for a
    // clip that did not load.
    covane::Array* effectClips;
    covane::Array* voiceClips;
    float coinTimer;
    int32_t coinStreak;
    // The coin source's last pitch.
    float coinPitch;

    // What was asked (test hooks).
    int32_t lastEffect;
    float lastVolume;
    int32_t effectsPlayed;
    bool muted;
    // List`1<System.Int32>: every effect asked for, in order, and every one
    // handed to the effects source.
    covane::ListObject* effectLog;
    covane::ListObject* startedLog;
    int32_t ticksPlayed;
    int32_t menuMusicStarts;
    int32_t musicFadeIns;
    int32_t musicPauses;
    int32_t musicRestarts;
    int32_t musicSwitchClears;
    int32_t effectStops;
    float musicVolumeFactor;
    int32_t secondMusicStarts;
    int32_t runMusicStarts;
    int32_t miniGameMusicStarts;
    int32_t musicSourceStops;
    int32_t secondSourceStops;
    float extraLoopLevel;
    bool clipsLoaded;
    // Set once the results screen has opened: the music volume applied is 0
    // until the run is reset or restarted.
    bool musicSilenced;

    static AudioController* Instance;

    void Construct();
    // Reads both volumes from the preferences (a spoiled value reads as the
    // default or is held to 0..1), applies them, sets the sliders and takes
    // the instance slot.
    void Awake();
    void Start() { LoadClips(); }
    void Update();
    // PlayEffectAtVolume at volume 1.0.
    void PlayEffect(int32_t id) { PlayEffectAtVolume(id, 1.0f); }
    void PlayEffectAtVolume(int32_t id, float volume);
    // PlayEffect on the instance when there is one.
    static void PlayEffectIfPresent(int32_t id);
    static int32_t RandomId(int32_t first, int32_t last);
    // One effect drawn uniformly from first..last.
    void PlayRandomEffect(int32_t first, int32_t last, float volume);
    void LoadClips();
    // Every clip played once at no volume, so each is loaded before it is needed.
    void PrimeClips();
    // Each music start records its track in the audio helper's flags, so an
    // interruption's end resumes the track that was started last, and plays
    // nothing while the audio is interrupted.
    void PlayMenuMusic();
    void PlaySecondMusic();
    void PlayRunMusic();
    void PlayMiniGameMusic();
    void StopMusic();
    // The coin streak's pitch back at its base, and the music's too when asked.
    void ResetPitch(bool includeMusic);
    // The music source alone, leaving the track flags as they are.
    void StopMusicSource();
    void StopSecondSource();
    float GetExtraLoopLevel() { return extraLoopLevel; }
    void SetExtraLoopLevel(float level);
    // The player's shield or its stumble protection is on.
    static bool IsShieldOrProtected(PlayerCharacter* player);
    static bool IsSlowMotion(PlayerCharacter* player);
    void FadeMusicIn(bool immediate);
    void FadeMusicOut(bool immediate);
    void SetMusicVolumeFactor(float factor) { musicVolumeFactor = factor; }
    void PauseMusic() { ++musicPauses; }
    // The countdown's tick.
    void PlayTick() { ++ticksPlayed; }
    void RestartMusic() { ++musicRestarts; }
    void ClearMusicSwitch() { ++musicSwitchClears; }
    void StopEffects();
    // Volumes, written through to the preferences.
    void SetMusicVolume(float value);
    // The player's volume setting: the stored music volume.
    float GetVolumeSetting() { return musicVolume; }
    void SetVolumeSetting(float value) { SetMusicVolume(value); }
    float GetMusicVolume() { return musicVolume; }
    void SetEffectsVolume(float value);
    float GetEffectsVolume() { return effectsVolume; }
    void OnEffectsSliderChanged(float value);
    void OnMusicSliderChanged(float value);
    void OnMuteMessage(covane::String* text);
    // Voice lines asked for, and those the chance draw let through.
    int32_t lastVoiceLine;
    int32_t voiceRequests;
    int32_t voiceLinesPlayed;
    int32_t throwSounds;
    bool IsVoiceEnabled();
    // Voice line `id` with probability `chance`, one at a time and not
    // within the cooldown of the last.
    void PlayVoice(int32_t id, float chance);
    void PlayVoiceAlways(int32_t id) { PlayVoice(id, 1.0f); }
    // The run's name for PlayVoice.
    void PlayVoiceLine(int32_t line, float chance) { PlayVoice(line, chance); }
    void PlayThrowSound() { ++throwSounds; }
    void PlayThrow();
    // The coin sound, its pitch rising with a quick streak of coins.
    int32_t coinsPlayed;
    void PlayCoin();
    void PlayCollectibleShot(KemraEngine::AudioSource* source);
    void PlayCollectibleLoop(KemraEngine::AudioSource* source);

private:
    void ApplyMusicVolume();
    // The loop source plays while `wanted`, started or stopped only on a change.
    static void SetLoop(KemraEngine::AudioSource* source, bool wanted);
    void UpdateFootsteps(bool silent);
    void UpdatePowerupLoop(bool silent);
    void StartMusic(KemraEngine::AudioClip* clip, int32_t track);
};
