/*
 * Stubs out the audio interface so that a test can publish a module with no audio engine behind
 * it. Actions return at once, yes-or-no questions answer false and functions that return pointers
 * answer null. No state is kept, so the calls may come in any order.
 */
#pragma once

#include "Runtime/Audio/IAudio.h"

// An audio module that does nothing and hands out no objects: tests derive
// from it and override only the calls they watch.
class NullAudio : public IAudio
{
public:
    void FixedUpdate() override {}
    void Update() override {}
    void VideoTexturesUpdate() override {}
    void VideoTexturesOnQuit() override {}
    void VideoTexturesOnSceneLoaded() override {}
    void VideoTexturesPauseAll() override {}
    void VideoTexturesResumeAll() override {}
    // A test whose code uses the clip must override this, since the caller gets null.
    AudioClip* CreateAudioClipFromWWW(WWW&) override { return nullptr; }
    bool IsFormatSupportedByPlatform(const char*) override { return false; }
    FMOD::DSP* GetOrCreateDSPFromCustomFilter(AudioCustomFilter*) override { return nullptr; }
    void AwakeFromLoadAudioManager(int) override {}
    bool SetOutputDriverByGUID(const FMOD_GUID*) override { return false; }
    const FMOD_GUID* SetPreferredDriverGUID(const FMOD_GUID*) override { return nullptr; }
    void SetListenerPaused(bool) override {}
    void SetApplicationPaused(bool) override {}
    AudioCustomFilter* CreateAudioCustomFilter(Object*) override { return nullptr; }
    // Nothing to free: CreateAudioCustomFilter above hands out null.
    void DestroyAudioCustomFilter(AudioCustomFilter*) override {}
    FMOD::DSP* GetDSPFromAudioCustomFilter(AudioCustomFilter*) override { return nullptr; }
    void SetBypass(FMOD::DSP*, bool) override {}
};
