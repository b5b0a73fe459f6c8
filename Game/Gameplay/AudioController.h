#pragma once

#include "Game/GameAssembly.h"

struct PlayerCharacter;

// The game's sound effects and music as the screens use them. This form
// keeps what was asked (no clip table or sources yet): the last effect, its
// volume and how many were played.
struct AudioController : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "AudioController";
    static constexpr int32_t kSlideInEffect = 58;

    int32_t lastEffect;
    float lastVolume;
    int32_t effectsPlayed;
    bool muted;
    // List`1<System.Int32>: every effect asked for, in order.
    covane::ListObject* effectLog;
    // The music calls of the run, counted (nothing plays yet).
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
    int32_t musicSourceStops;
    int32_t secondSourceStops;
    float extraLoopLevel;
    bool clipsLoaded;

    static AudioController* Instance;

    void Construct() { lastEffect = -1; musicVolumeFactor = 1.0f; }
    void Awake();
    // PlayEffectAtVolume at volume 1.0.
    void PlayEffect(int32_t id) { PlayEffectAtVolume(id, 1.0f); }
    void PlayEffectAtVolume(int32_t id, float volume);
    // PlayEffect on the instance when there is one.
    static void PlayEffectIfPresent(int32_t id);
    void LoadClips() { clipsLoaded = true; }
    // Each music start records its track in the audio helper's flags, so an
    // interruption's end resumes the track that was started last.
    void PlayMenuMusic();
    void PlaySecondMusic();
    void PlayRunMusic();
    // The music source alone, leaving the track flags as they are.
    void StopMusicSource() { ++musicSourceStops; }
    void StopSecondSource() { ++secondSourceStops; }
    float GetExtraLoopLevel() { return extraLoopLevel; }
    void SetExtraLoopLevel(float level) { extraLoopLevel = level; }
    // The player's shield or its stumble protection is on.
    static bool IsShieldOrProtected(PlayerCharacter* player);
    void FadeMusicIn(bool /*immediate*/) { ++musicFadeIns; }
    void SetMusicVolumeFactor(float factor) { musicVolumeFactor = factor; }
    void PauseMusic() { ++musicPauses; }
    // The countdown's tick.
    void PlayTick() { ++ticksPlayed; }
    void RestartMusic() { ++musicRestarts; }
    void ClearMusicSwitch() { ++musicSwitchClears; }
    void StopEffects() { ++effectStops; }
    // Voice lines asked for, and those the chance draw let through.
    int32_t lastVoiceLine;
    int32_t voiceRequests;
    int32_t voiceLinesPlayed;
    int32_t throwSounds;
    // Voice line `line` with probability `chance`.
    void PlayVoiceLine(int32_t line, float chance);
    void PlayThrowSound() { ++throwSounds; }
    // The coin sound, its pitch rising with a quick streak of coins.
    int32_t coinsPlayed;
    void PlayCoin();
    // One effect drawn uniformly from first..last.
    void PlayRandomEffect(int32_t first, int32_t last, float volume);
};
