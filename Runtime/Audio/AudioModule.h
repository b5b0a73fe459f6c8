#pragma once

#include "Runtime/Audio/IAudio.h"

// The audio module's interface object: it forwards to the audio manager and
// the sound manager. It has no state of its own.
class AudioModule : public IAudio
{
public:
    void SetListenerPaused(bool paused) override;
    void SetApplicationPaused(bool paused) override;
    void FixedUpdate() override;
    void Update() override;
    void VideoTexturesOnQuit() override;
    void VideoTexturesUpdate() override;
    void VideoTexturesOnSceneLoaded() override;
    void VideoTexturesPauseAll() override;
    void VideoTexturesResumeAll() override;
    AudioClip* CreateAudioClipFromWWW(WWW& www) override;
    bool IsFormatSupportedByPlatform(const char* extension) override;
    FMOD::DSP* GetOrCreateDSPFromCustomFilter(AudioCustomFilter* filter) override;
    AudioCustomFilter* CreateAudioCustomFilter(Object* behaviour) override;
    void DestroyAudioCustomFilter(AudioCustomFilter* filter) override;
    FMOD::DSP* GetDSPFromAudioCustomFilter(AudioCustomFilter* filter) override;
    void SetBypass(FMOD::DSP* dsp, bool bypass) override;
    void AwakeFromLoadAudioManager(int mode) override;
    bool SetOutputDriverByGUID(const FMOD_GUID* guid) override;
    const FMOD_GUID* SetPreferredDriverGUID(const FMOD_GUID* guid) override;
};

// The module's three entries in the engine module callback lists: an empty
// hook, its creation (registered with SetIAudio) and its release.
void RegisterModule_Audio();
