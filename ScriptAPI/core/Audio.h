#pragma once

#include <cstdint>

#include "ScriptAPI/core/AudioClip.h"
#include "ScriptAPI/core/Behaviours.h"

// The audio components as scripts see them: the listener that hears the
// scene and the sources that play clips, through their internal calls. A
// null or destroyed source raises NullReferenceException from them.
namespace KemraEngine
{
struct AudioListener : Behaviour
{
    static constexpr const char* kScriptTypeName = "KemraEngine.AudioListener";
};

struct AudioSource : Behaviour
{
    static constexpr const char* kScriptTypeName = "KemraEngine.AudioSource";

    float get_volume();
    void set_volume(float value);
    float get_pitch();
    // An infinite or NaN pitch is refused with a warning; the pitch stays.
    void set_pitch(float value);
    bool get_isPlaying();
    AudioClip* get_clip();
    void set_clip(AudioClip* value);
    // A non-zero delay, in samples at 44100 per second, is deprecated: it
    // warns and still plays that much later.
    void Play(uint64_t delay);
    void Play() { Play(0); }
    void Stop();
    // Plays the clip once over whatever the source plays.
    void PlayOneShot(AudioClip* clip, float volumeScale);
    void PlayOneShotAtFullVolume(AudioClip* clip) { PlayOneShot(clip, 1.0f); }
};
}
