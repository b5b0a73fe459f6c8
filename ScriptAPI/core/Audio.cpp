/*
 * Forwards the audio source's calls to engine natives and registers the source and the listener as
 * script classes. The members defined here keep no state of their own: each names its native by
 * the full managed signature, passes this as the first argument and returns what comes back. The
 * tables at the end bind script names to these members, so a script call runs from the table
 * through the member into the native.
 */
#include "ScriptAPI/core/Audio.h"

#include "Runtime/Mono/ScriptingBindings.h"

namespace KemraEngine
{
float AudioSource::get_volume()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.AudioSource::get_volume()", float(covane::Object*))(this);
}

void AudioSource::set_volume(float value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.AudioSource::set_volume(System.Single)",
        void(covane::Object*, float))(this, value);
}

float AudioSource::get_pitch()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.AudioSource::get_pitch()", float(covane::Object*))(this);
}

void AudioSource::set_pitch(float value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.AudioSource::set_pitch(System.Single)",
        void(covane::Object*, float))(this, value);
}

bool AudioSource::get_isPlaying()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.AudioSource::get_isPlaying()", bool(covane::Object*))(this);
}

AudioClip* AudioSource::get_clip()
{
    // The native is typed as returning a plain object, so the cast restores the clip type without
    // a run-time check; a null result stays null.
    return static_cast<AudioClip*>(KEMRA_INTERNAL_CALL("KemraEngine.AudioSource::get_clip()",
        covane::Object*(covane::Object*))(this));
}

void AudioSource::set_clip(AudioClip* value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.AudioSource::set_clip(KemraEngine.AudioClip)",
        void(covane::Object*, covane::Object*))(this, value);
}

// The delay is an unsigned 64-bit count, matching System.UInt64 in the native's signature. The
// overload without a delay ends here too, with 0.
void AudioSource::Play(uint64_t delay)
{
    KEMRA_INTERNAL_CALL("KemraEngine.AudioSource::Play(System.UInt64)", void(covane::Object*, uint64_t))(this, delay);
}

void AudioSource::Stop()
{
    KEMRA_INTERNAL_CALL("KemraEngine.AudioSource::Stop()", void(covane::Object*))(this);
}

void AudioSource::PlayOneShot(AudioClip* clip, float volumeScale)
{
    // The scale is passed on unclamped; PlayOneShotAtFullVolume arrives here with 1.0.
    KEMRA_INTERNAL_CALL("KemraEngine.AudioSource::PlayOneShot(KemraEngine.AudioClip,System.Single)",
        void(covane::Object*, covane::Object*, float))(this, clip, volumeScale);
}

namespace
{
using namespace covane;

KEMRA_ENGINE_CLASS(AudioListener, DeclareEngineClass("KemraEngine", "AudioListener", "KemraEngine.Behaviour",
    kTypePublic | kTypeSealed, sizeof(AudioListener)))

constexpr MethodDef kSourceMethods[] = {
    COVANE_METHOD(AudioSource, get_volume, kMethodPublic),
    COVANE_METHOD(AudioSource, set_volume, kMethodPublic),
    COVANE_METHOD(AudioSource, get_pitch, kMethodPublic),
    COVANE_METHOD(AudioSource, set_pitch, kMethodPublic),
    COVANE_METHOD(AudioSource, get_isPlaying, kMethodPublic),
    COVANE_METHOD(AudioSource, get_clip, kMethodPublic),
    COVANE_METHOD(AudioSource, set_clip, kMethodPublic),
    COVANE_METHOD_NAMED("Play", static_cast<void (AudioSource::*)(uint64_t)>(&AudioSource::Play), kMethodPublic),
    COVANE_METHOD_NAMED("Play", static_cast<void (AudioSource::*)()>(&AudioSource::Play), kMethodPublic),
    COVANE_METHOD(AudioSource, Stop, kMethodPublic),
    COVANE_METHOD(AudioSource, PlayOneShot, kMethodPublic),
    COVANE_METHOD_NAMED("PlayOneShot", &AudioSource::PlayOneShotAtFullVolume, kMethodPublic),
};
// The two Play rows need a cast because the address of an overloaded member is ambiguous without a
// target type. PlayOneShotAtFullVolume has a C++ name of its own and needs none, though scripts
// see it as PlayOneShot.
KEMRA_ENGINE_CLASS(AudioSource, WithMethods(DeclareEngineClass("KemraEngine", "AudioSource", "KemraEngine.Behaviour",
    kTypePublic | kTypeSealed, sizeof(AudioSource)), kSourceMethods))
}
}
