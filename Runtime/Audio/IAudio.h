#pragma once

class AudioCustomFilter;
class AudioClip;
class Object;
class WWW;
struct FMOD_GUID;
namespace FMOD
{
class DSP;
}

// What core code asks of the audio module. Published with SetIAudio when the
// module is created; core code skips audio when GetIAudio answers null.
class IAudio
{
public:
    virtual ~IAudio() {}

    virtual void SetListenerPaused(bool paused) = 0;
    // Pauses or resumes all audio with the player.
    virtual void SetApplicationPaused(bool paused) = 0;
    // Each fixed step.
    virtual void FixedUpdate() = 0;
    // Once per frame after the scripts' late update: the audio manager's
    // update, then the sound manager's.
    virtual void Update() = 0;
    // The movie-texture operations: when the player quits (after the quit
    // notification to scripts), once per frame, when a scene has loaded, and
    // two more. No movie plays in this system, so they find nothing.
    virtual void VideoTexturesOnQuit() = 0;
    virtual void VideoTexturesUpdate() = 0;
    virtual void VideoTexturesOnSceneLoaded() = 0;
    virtual void VideoTexturesPauseAll() = 0;
    virtual void VideoTexturesResumeAll() = 0;
    // A run-time clip fed by a web request; nothing in this system asks for one.
    virtual AudioClip* CreateAudioClipFromWWW(WWW& www) = 0;
    // True for "mp2", "mp3", "wav", "it", "xm", "s3m" and "mod" in any case.
    virtual bool IsFormatSupportedByPlatform(const char* extension) = 0;

    // A behaviour's custom audio filter, in the order the behaviour uses them:
    // its DSP unit (created when missing), creating one for `behaviour`,
    // destroying it, its DSP unit or null, and bypassing a unit.
    virtual FMOD::DSP* GetOrCreateDSPFromCustomFilter(AudioCustomFilter* filter) = 0;
    virtual AudioCustomFilter* CreateAudioCustomFilter(Object* behaviour) = 0;
    virtual void DestroyAudioCustomFilter(AudioCustomFilter* filter) = 0;
    virtual FMOD::DSP* GetDSPFromAudioCustomFilter(AudioCustomFilter* filter) = 0;
    virtual void SetBypass(FMOD::DSP* dsp, bool bypass) = 0;

    virtual void AwakeFromLoadAudioManager(int mode) = 0;
    // False without an audio manager.
    virtual bool SetOutputDriverByGUID(const FMOD_GUID* guid) = 0;
    // Null without an audio manager.
    virtual const FMOD_GUID* SetPreferredDriverGUID(const FMOD_GUID* guid) = 0;

    // A single-mode scene switch is about to destroy the replaced scenes.
    virtual void OnSceneChange() {}
};
