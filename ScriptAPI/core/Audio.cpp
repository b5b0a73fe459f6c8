#include "ScriptAPI/core/Audio.h"

#include "Runtime/Mono/ScriptingBindings.h"

namespace KemraEngine
{
float AudioSource::get_volume()
{
    static InternalCallSlot<float(covane::Object*)> s_Native;
    return s_Native.Get("KemraEngine.AudioSource::get_volume")(this);
}

void AudioSource::set_volume(float value)
{
    static InternalCallSlot<void(covane::Object*, float)> s_Native;
    s_Native.Get("KemraEngine.AudioSource::set_volume")(this, value);
}

void AudioSource::set_pitch(float value)
{
    static InternalCallSlot<void(covane::Object*, float)> s_Native;
    s_Native.Get("KemraEngine.AudioSource::set_pitch")(this, value);
}

bool AudioSource::get_isPlaying()
{
    static InternalCallSlot<bool(covane::Object*)> s_Native;
    return s_Native.Get("KemraEngine.AudioSource::get_isPlaying")(this);
}

AudioClip* AudioSource::get_clip()
{
    static InternalCallSlot<covane::Object*(covane::Object*)> s_Native;
    return static_cast<AudioClip*>(s_Native.Get("KemraEngine.AudioSource::get_clip")(this));
}

void AudioSource::set_clip(AudioClip* value)
{
    static InternalCallSlot<void(covane::Object*, covane::Object*)> s_Native;
    s_Native.Get("KemraEngine.AudioSource::set_clip")(this, value);
}

void AudioSource::Play()
{
    // The native takes a delay in samples; none plays now.
    static InternalCallSlot<void(covane::Object*, uint64_t)> s_Native;
    s_Native.Get("KemraEngine.AudioSource::Play")(this, 0);
}

void AudioSource::Stop()
{
    static InternalCallSlot<void(covane::Object*)> s_Native;
    s_Native.Get("KemraEngine.AudioSource::Stop")(this);
}

void AudioSource::PlayOneShot(AudioClip* clip, float volumeScale)
{
    static InternalCallSlot<void(covane::Object*, covane::Object*, float)> s_Native;
    s_Native.Get("KemraEngine.AudioSource::PlayOneShot")(this, clip, volumeScale);
}

namespace
{
using namespace covane;

KEMRA_ENGINE_CLASS(AudioListener, DeclareEngineClass("KemraEngine", "AudioListener", "KemraEngine.Behaviour",
    kTypePublic | kTypeSealed, sizeof(AudioListener)))

constexpr MethodDef kSourceMethods[] = {
    COVANE_METHOD(AudioSource, get_volume, kMethodPublic),
    COVANE_METHOD(AudioSource, set_volume, kMethodPublic),
    COVANE_METHOD(AudioSource, set_pitch, kMethodPublic),
    COVANE_METHOD(AudioSource, get_isPlaying, kMethodPublic),
    COVANE_METHOD(AudioSource, get_clip, kMethodPublic),
    COVANE_METHOD(AudioSource, set_clip, kMethodPublic),
    COVANE_METHOD(AudioSource, Play, kMethodPublic),
    COVANE_METHOD(AudioSource, Stop, kMethodPublic),
    COVANE_METHOD(AudioSource, PlayOneShot, kMethodPublic),
    COVANE_METHOD_NAMED("PlayOneShot", &AudioSource::PlayOneShotAtFullVolume, kMethodPublic),
};
KEMRA_ENGINE_CLASS(AudioSource, WithMethods(DeclareEngineClass("KemraEngine", "AudioSource", "KemraEngine.Behaviour",
    kTypePublic | kTypeSealed, sizeof(AudioSource)), kSourceMethods))
}
}
