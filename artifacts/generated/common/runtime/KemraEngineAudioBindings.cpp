/*
 * Carries script calls on audio clips and sources over to the native components. Calls resolve
 * their script object first, which raises when it is null or destroyed, and then hand one
 * operation to the native object; no state is kept here. Clip arguments are resolved leniently
 * instead, so a missing clip means none rather than an exception.
 */
#include "artifacts/generated/common/runtime/KemraEngineAudioBindings.h"

#include <cmath>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Mono/ScriptingBindings.h"

namespace
{
AudioSource& Source(ScriptingObjectPtr self)
{
    return *ScriptingObjectToNative<AudioSource>(self);
}

// Reads the cached pointer without raising. The static_cast checks no type, so callers must pass
// only clips.
AudioClip* ClipOrNull(ScriptingObjectPtr clip)
{
    return clip != nullptr ? static_cast<AudioClip*>(ScriptingObjectGetCachedPtr(clip)) : nullptr;
}

void WarnWithContext(const char* text, const Object& context)
{
    LogString(text, 0, __FILE__, __LINE__, kLogModeWarning, context.GetInstanceID());
}
}

float AudioClip_Get_Custom_PropLength(ScriptingObjectPtr self)
{
    return ScriptingObjectToNative<AudioClip>(self)->GetLength();
}

float AudioSource_Get_Custom_PropVolume(ScriptingObjectPtr self)
{
    return Source(self).GetVolume();
}

void AudioSource_Set_Custom_PropVolume(ScriptingObjectPtr self, float value)
{
    Source(self).SetVolume(value);
}

float AudioSource_Get_Custom_PropPitch(ScriptingObjectPtr self)
{
    return Source(self).GetPitch();
}

void AudioSource_Set_Custom_PropPitch(ScriptingObjectPtr self, float value)
{
    AudioSource& source = Source(self);
    // A refused value leaves the source's earlier pitch in place.
    if (std::isinf(value))
        WarnWithContext("Attempt to set pitch to infinite value from script ignored!", source);
    else if (std::isnan(value))
        WarnWithContext("Attempt to set pitch to NaN value from script ignored!", source);
    else
        source.SetPitch(value);
}

ScriptingObjectPtr AudioSource_Get_Custom_PropClip(ScriptingObjectPtr self)
{
    AudioClip* clip = Source(self).GetAudioClip();
    return clip != nullptr ? ScriptingObjectFromNative(clip) : nullptr;
}

void AudioSource_Set_Custom_PropClip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    Source(self).SetAudioClip(ClipOrNull(clip));
}

// A delay of 22050 samples reaches the source as -0.5, half a second from now; a delay of 0
// becomes negative zero, which compares equal to 0.
void AudioSource_CUSTOM_Play(ScriptingObjectPtr self, uint64_t delay)
{
    AudioSource& source = Source(self);
    if (delay != 0)
        WarnWithContext("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!",
            source);
    // The scheduler reads a negative time as a relative delay: `delay`
    // samples at 44100 Hz, whatever the output rate.
    source.Play(double(delay) * (-1.0 / 44100.0));
}

void AudioSource_CUSTOM_Stop(ScriptingObjectPtr self)
{
    Source(self).Stop(true);
}

bool AudioSource_Get_Custom_PropIsPlaying(ScriptingObjectPtr self)
{
    return Source(self).IsPlaying();
}

void AudioSource_CUSTOM_PlayOneShot(ScriptingObjectPtr self, ScriptingObjectPtr clip, float volumeScale)
{
    // The source is resolved before the clip is looked at, so a bad source raises even when the
    // clip is null.
    AudioSource& source = Source(self);
    if (AudioClip* native = ClipOrNull(clip))
        source.PlayOneShot(*native, volumeScale);
}
