#pragma once

#include "Platform/FMOD/FMODObjects.h"
#include "Platform/FMOD/FMODTypes.h"

namespace FMOD
{
// The kit: drivers and output, the software mixer, the group tree, sounds,
// channels and DSP units.
//
// Output: SDL2 audio when KEMRA_AUDIO_OUTPUT=sdl or a display is present (a
// float32 device whose callback pulls blocks on SDL's audio thread); else the
// null sink, which has no drivers and renders blocks in real time on its
// thread "FMOD mixer"; KEMRA_AUDIO_OUTPUT=null asks for it, and
// KEMRA_AUDIO_OUTPUT=manual (or setOutput(FMOD_OUTPUTTYPE_MANUAL)) runs no
// thread: the caller renders with mixManual. KEMRA_AUDIO_CAPTURE=<file>
// writes what the output renders as a 16-bit PCM WAV file.
//
// Thread safety: one recursive lock per system guards all of its state and
// every object created from it. Setters take it briefly; the mixer holds it
// while it renders one block, and runs DSP read callbacks under it, so those
// callbacks may call the kit. 3D gains and the rolloff callback are computed
// in update, on the caller's (main) thread, and channel end callbacks and
// the system callback are delivered there too.
class System
{
public:
    FMOD_RESULT release();
    FMOD_RESULT setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose,
        FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek,
        FMOD_FILE_ASYNCREADCALLBACK userasyncread, FMOD_FILE_ASYNCCANCELCALLBACK userasynccancel,
        int blockalign);

    // Before init.
    FMOD_RESULT setOutput(FMOD_OUTPUTTYPE output);
    FMOD_RESULT getOutput(FMOD_OUTPUTTYPE* output);
    FMOD_RESULT getNumDrivers(int* numdrivers);
    FMOD_RESULT getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid);
    FMOD_RESULT getDriverCaps(int id, FMOD_CAPS* caps, int* controlpaneloutputrate,
        FMOD_SPEAKERMODE* controlpanelspeakermode);
    FMOD_RESULT setDriver(int driver);
    FMOD_RESULT getDriver(int* driver);
    // Mono and stereo (and the two-channel matrix mode 7) only.
    FMOD_RESULT setSpeakerMode(FMOD_SPEAKERMODE speakermode);
    FMOD_RESULT getSpeakerMode(FMOD_SPEAKERMODE* speakermode);
    FMOD_RESULT setDSPBufferSize(unsigned int bufferlength, int numbuffers);
    FMOD_RESULT getDSPBufferSize(unsigned int* bufferlength, int* numbuffers);
    // FMOD_ERR_INVALID_PARAM for a rate outside 8000 to 96000 Hz.
    FMOD_RESULT setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int numoutputchannels,
        int maxinputchannels, FMOD_DSP_RESAMPLER resamplemethod);
    FMOD_RESULT getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels,
        int* maxinputchannels, FMOD_DSP_RESAMPLER* resamplemethod, int* bits);
    // The real voices: above them the least important channels go virtual.
    FMOD_RESULT setSoftwareChannels(int numsoftwarechannels);
    FMOD_RESULT getSoftwareChannels(int* numsoftwarechannels);
    FMOD_RESULT setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT filebuffersizetype);
    // Recorded for tests; this host has no audio session.
    FMOD_RESULT setAudioSessionOptions(int category, bool forceSpeakerOutput, bool mixWithOthers);

    // `maxchannels` is the virtual-voice count: playSound answers
    // FMOD_ERR_CHANNEL_ALLOC above it.
    FMOD_RESULT init(int maxchannels, FMOD_INITFLAGS flags, void* extradriverdata);
    FMOD_RESULT close();
    // Main thread, once per frame: 3D gains, then channel end callbacks and
    // the system callback.
    FMOD_RESULT update();

    FMOD_RESULT setCallback(FMOD_SYSTEM_CALLBACK callback);
    FMOD_RESULT set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback);
    FMOD_RESULT set3DSettings(float dopplerscale, float distancefactor, float rolloffscale);
    FMOD_RESULT get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale);
    FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
        const FMOD_VECTOR* forward, const FMOD_VECTOR* up);
    FMOD_RESULT get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward,
        FMOD_VECTOR* up);

    FMOD_RESULT getMasterChannelGroup(ChannelGroup** channelgroup);
    FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** channelgroup);
    FMOD_RESULT createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp);
    // No built-in effect types exist here: FMOD_ERR_UNSUPPORTED.
    FMOD_RESULT createDSPByType(FMOD_DSP_TYPE type, DSP** dsp);
    // The count of output frames mixed since init.
    FMOD_RESULT getDSPClock(unsigned int* hi, unsigned int* lo);

    // From a name (read through the file callbacks, or the disk without them)
    // or, with FMOD_OPENMEMORY, from `exinfo->length` bytes at `name_or_data`.
    // Samples, compressed samples and streams are all decoded at creation.
    // An FMOD_NONBLOCKING sound from a file answers at once in the loading
    // open state and is read and decoded on a loader thread of its own;
    // until it is ready, playSound, getLength and setLoopPoints answer
    // FMOD_ERR_NOTREADY, and a failed open ends in FMOD_OPENSTATE_ERROR.
    // A range (fileoffset, length) that leaves the file fails.
    FMOD_RESULT createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
        Sound** sound);
    FMOD_RESULT createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
        Sound** sound);
    FMOD_RESULT playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel);
    FMOD_RESULT playDSP(FMOD_CHANNELINDEX channelid, DSP* dsp, bool paused, Channel** channel);

    // The manual output's render: `frames` frames of the software format into
    // `output`, in blocks of at most the DSP buffer length.
    FMOD_RESULT mixManual(float* output, unsigned int frames);

    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    System() = default;
    ~System() = default;
};

FMOD_RESULT System_Create(System** system);
// The kit has no debug output: FMOD_ERR_UNSUPPORTED.
FMOD_RESULT Debug_SetLevel(unsigned int level);
}
