#pragma once

#include "Game/GameAssembly.h"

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

    static AudioController* Instance;

    void Construct() { lastEffect = -1; }
    void Awake();
    // PlayEffectAtVolume at volume 1.0.
    void PlayEffect(int32_t id) { PlayEffectAtVolume(id, 1.0f); }
    void PlayEffectAtVolume(int32_t id, float volume);
    // PlayEffect on the instance when there is one.
    static void PlayEffectIfPresent(int32_t id);

    // ---- called by the player ----
    int32_t effectStops;
    // Voice lines asked for, and those the chance draw let through.
    int32_t lastVoiceLine;
    int32_t voiceRequests;
    int32_t voiceLinesPlayed;
    int32_t throwSounds;
    // Stops the one-shot effects that are playing.
    void StopEffects() { ++effectStops; }
    // Voice line `line` with probability `chance`.
    void PlayVoiceLine(int32_t line, float chance);
    void PlayThrowSound() { ++throwSounds; }
};
