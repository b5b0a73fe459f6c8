#pragma once

class AudioCustomFilter;
class Object;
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

    // The player loop's steps: each fixed step, the per-frame update (the
    // audio manager's update and the disposal of finished sounds), and the
    // end of the frame after skinning.
    virtual void FixedUpdate() = 0;
    virtual void Update() = 0;
    virtual void EndFrame() = 0;
    // Pauses or resumes all audio with the player.
    virtual void SetPause(bool paused) = 0;
    // Stops every sound when the application quits.
    virtual void StopAll() = 0;

    // A behaviour's custom audio filter, in the order the behaviour uses them:
    // the filter's processing unit, creating one for `behaviour`, destroying
    // it, its DSP unit, and bypassing a unit.
    virtual void ProcessCustomFilter(AudioCustomFilter* filter) = 0;
    virtual AudioCustomFilter* CreateAudioCustomFilter(Object* behaviour) = 0;
    virtual void DestroyAudioCustomFilter(AudioCustomFilter* filter) = 0;
    virtual FMOD::DSP* GetDSPFromAudioCustomFilter(AudioCustomFilter* filter) = 0;
    virtual void SetBypassOnDSP(FMOD::DSP* dsp, bool bypass) = 0;

    // A single-mode scene switch is about to destroy the replaced scenes.
    virtual void OnSceneChange() {}
};
