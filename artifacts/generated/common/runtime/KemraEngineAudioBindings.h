#pragma once

#include <cstdint>

#include "Runtime/Mono/ScriptingObject.h"

// Natives of the audio script classes. Each raises NullReferenceException
// (no message) for a null script object or one without a native object.

// KemraEngine.AudioClip::get_length(): the stored length in seconds.
float AudioClip_Get_Custom_PropLength(ScriptingObjectPtr self);
// KemraEngine.AudioSource::get_volume() / set_volume(System.Single).
float AudioSource_Get_Custom_PropVolume(ScriptingObjectPtr self);
void AudioSource_Set_Custom_PropVolume(ScriptingObjectPtr self, float value);
// KemraEngine.AudioSource::get_pitch(): the source's pitch.
float AudioSource_Get_Custom_PropPitch(ScriptingObjectPtr self);
// KemraEngine.AudioSource::set_pitch(System.Single): infinity and NaN are
// refused with a warning; any finite value goes to the source.
void AudioSource_Set_Custom_PropPitch(ScriptingObjectPtr self, float value);
// KemraEngine.AudioSource::get_clip() / set_clip(KemraEngine.AudioClip): a
// null clip, or one without a native object, sets none.
ScriptingObjectPtr AudioSource_Get_Custom_PropClip(ScriptingObjectPtr self);
void AudioSource_Set_Custom_PropClip(ScriptingObjectPtr self, ScriptingObjectPtr clip);
// KemraEngine.AudioSource::Play(System.UInt64): a non-zero delay warns that
// it is deprecated, then plays `delay` samples at 44100 Hz from now.
void AudioSource_CUSTOM_Play(ScriptingObjectPtr self, uint64_t delay);
// KemraEngine.AudioSource::Stop(): the source and its one-shots.
void AudioSource_CUSTOM_Stop(ScriptingObjectPtr self);
// KemraEngine.AudioSource::get_isPlaying().
bool AudioSource_Get_Custom_PropIsPlaying(ScriptingObjectPtr self);
// KemraEngine.AudioSource::PlayOneShot(KemraEngine.AudioClip,System.Single):
// a null clip (or one without a native object) does nothing.
void AudioSource_CUSTOM_PlayOneShot(ScriptingObjectPtr self, ScriptingObjectPtr clip, float volumeScale);
