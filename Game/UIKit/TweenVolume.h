#pragma once

#include "Game/UIKit/UITweener.h"
#include "ScriptAPI/core/Audio.h"

// Tweens the volume of an audio source (the object's own, else the first in
// its children) from `from` to `to`; the source plays only while its volume
// is above 0.01.
struct TweenVolume : UITweener
{
    static constexpr const char* kScriptTypeName = "TweenVolume";

    float from;
    float to;
    KemraEngine::Ref<KemraEngine::AudioSource> source;

    void Construct();
    void Awake() { FindSource(); }
    void ApplyFactor(float at, bool finished);
    // The source, looked up when not yet found; none when there is none
    // (logged, and the tween disables itself).
    KemraEngine::AudioSource* FindSource();
    static TweenVolume* Begin(KemraEngine::GameObject* target, float seconds, float volume);
};
