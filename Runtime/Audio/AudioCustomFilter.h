#pragma once

#include "Platform/FMOD/fmod.hpp"

class AudioListener;
struct AudioFilterBlock;
class AudioSource;
class Behaviour;

// A script component's audio filter: a kit DSP unit whose read callback
// hands each block to the script's "OnAudioFilterRead" and copies the
// script's answer back. The unit sits at the head of the game object's
// source's wet group, in the listener's chain, or is played by a source
// without a clip as a sound generator. A new filter starts bypassed; the
// component's enabling clears the bypass.
//
// Thread safety: built, attached and released on the main thread; the read
// callback runs on the kit's mixer thread and reaches scripting only through
// the audio scripting seam, which serialises it on the script buffer
// holder's filter mutex.
class AudioCustomFilter
{
public:
    explicit AudioCustomFilter(Behaviour* owner);
    virtual ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    // Creates the unit (bypassed); nothing while audio is disabled, a logged
    // kit failure leaves no unit.
    void Init();
    FMOD::DSP* GetOrCreateDSP();
    FMOD::DSP* GetDSP() const { return m_DSP; }
    // Stops a source that plays the unit as a generator, then releases it.
    void Release();
    // The kit was closed and took every unit with it: the filter lets go of
    // its unit (and of the source and listener that held it) without a kit
    // call; GetOrCreateDSP makes a new one on the next kit.
    void ForgetDSP();
    // Filters that hold a unit now: with none, closing the kit has no
    // filter to visit among all the loaded objects.
    static size_t GetUnitCount();

    Behaviour* GetOwner() const { return m_Owner; }
    bool IsInCallback() const { return m_InCallback; }
    AudioSource* GetPlayingSource() const { return m_PlayingSource; }
    void SetPlayingSource(AudioSource* source) { m_PlayingSource = source; }
    AudioListener* GetListener() const { return m_Listener; }
    void SetListener(AudioListener* listener) { m_Listener = listener; }

    // Kept across a kit restart: saved before the kit closes, put back after.
    bool m_SavedBypassState = false;

    // The kit's read callback (mixer thread); always answers FMOD_OK.
    static FMOD_RESULT ReadCallback(FMOD_DSP_STATE* state, float* inBuffer, float* outBuffer,
        unsigned int length, int inChannels, int outChannels);

    // Copies the script's answer (the block's input layout) into the kit's
    // output, never more than the output holds: with other channel counts
    // each frame's common channels, with one warning per filter.
    void WriteOutput(const float* samples, const AudioFilterBlock& block);

private:
    FMOD::DSP* m_DSP = nullptr;
    Behaviour* m_Owner;
    bool m_InCallback = false;
    bool m_ChannelMismatchLogged = false;
    AudioSource* m_PlayingSource = nullptr;
    AudioListener* m_Listener = nullptr;
};
