#pragma once

#include "Platform/FMOD/FMODTypes.h"

// The kit's sounds, channels, channel groups and DSP units. Every call locks
// the system the object belongs to (see FMODSystem.h, "Thread safety"), so
// each may be made from any thread; the engine makes them on the main thread
// except inside DSP read callbacks.
namespace FMOD
{
class System;
class ChannelGroup;
class DSP;
class DSPConnection;
class SystemImpl;

// A loaded sound: decoded PCM, its default frequency, loop points and mode.
class Sound
{
public:
    FMOD_RESULT release();
    FMOD_RESULT getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype);
    FMOD_RESULT getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits);
    FMOD_RESULT getDefaults(float* frequency, float* volume, float* pan, int* priority);
    FMOD_RESULT setDefaults(float frequency, float volume, float pan, int priority);
    FMOD_RESULT setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend,
        FMOD_TIMEUNIT loopendtype);
    FMOD_RESULT getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int* loopend,
        FMOD_TIMEUNIT loopendtype);
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving,
        bool* diskbusy);
    FMOD_RESULT getNumSubSounds(int* numsubsounds);
    FMOD_RESULT getSubSound(int index, Sound** subsound);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);
    FMOD_RESULT getSystemObject(System** system);

protected:
    // The kit's own records derive from it.
    Sound() = default;
    ~Sound() = default;
};

// One play of a sound or of a generator unit. A channel is a handle: it stays
// valid until its end has been reported from System::update, after which
// every call answers FMOD_ERR_INVALID_HANDLE.
class Channel
{
public:
    FMOD_RESULT stop();
    FMOD_RESULT isPlaying(bool* isplaying);
    FMOD_RESULT isVirtual(bool* isvirtual);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setFrequency(float frequency);
    FMOD_RESULT getFrequency(float* frequency);
    // Balance: the left channel gets min(1, 1 - pan), the right min(1, 1 + pan).
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT getPan(float* pan);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);
    // 0 is the most important, 256 the least.
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT getPriority(int* priority);
    // DSP-clock start and end are exact to the sample; the millisecond end and
    // the pause clock are kept and not acted on.
    FMOD_RESULT setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo);
    FMOD_RESULT getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo);
    FMOD_RESULT setPosition(unsigned int position, FMOD_TIMEUNIT postype);
    FMOD_RESULT getPosition(unsigned int* position, FMOD_TIMEUNIT postype);
    // The loop bits (FMOD_LOOP_OFF, FMOD_LOOP_NORMAL) and FMOD_2D / FMOD_3D.
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend,
        FMOD_TIMEUNIT loopendtype);
    FMOD_RESULT setLoopCount(int loopcount);
    FMOD_RESULT setChannelGroup(ChannelGroup* channelgroup);
    FMOD_RESULT getChannelGroup(ChannelGroup** channelgroup);
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel);
    FMOD_RESULT set3DMinMaxDistance(float mindistance, float maxdistance);
    FMOD_RESULT get3DMinMaxDistance(float* mindistance, float* maxdistance);
    // Blends 2D (0) and 3D (1) gain and pan.
    FMOD_RESULT set3DPanLevel(float level);
    FMOD_RESULT set3DSpread(float angle);
    FMOD_RESULT set3DDopplerLevel(float level);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);
    // Type 0 (the channel ended) arrives from System::update, never from stop.
    FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback);
    FMOD_RESULT getCurrentSound(Sound** sound);
    FMOD_RESULT getSystemObject(System** system);

private:
    Channel() = delete;
};

// A node of the group tree: its channels and child groups are summed, run
// through its DSP chain and scaled by its volume, and feed its parent.
class ChannelGroup
{
public:
    FMOD_RESULT release();
    // Moves `group` (with its subtree) below this one.
    FMOD_RESULT addGroup(ChannelGroup* group);
    FMOD_RESULT getParentGroup(ChannelGroup** group);
    FMOD_RESULT getNumGroups(int* numgroups);
    // Child `index` in the order the children were added.
    FMOD_RESULT getGroup(int index, ChannelGroup** group);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setPitch(float pitch);
    // The gain a mixer's fader gives the group, kept apart from the volume
    // above. Recorded only: the fader unit scales the signal itself.
    FMOD_RESULT setMixerVolume(float volume);
    FMOD_RESULT getMixerVolume(float* volume);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT setMute(bool mute);
    // Inserts `dsp` at the head of the group's chain (it runs last).
    FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
    FMOD_RESULT getDSPHead(DSP** dsp);
    FMOD_RESULT getName(char* name, int namelen);
    FMOD_RESULT getNumChannels(int* numchannels);
    FMOD_RESULT getSystemObject(System** system);

protected:
    // The kit's own records derive from it.
    ChannelGroup() = default;
    ~ChannelGroup() = default;
};

// A processing unit of the mix graph. Custom units run their read callback on
// the mixer thread with (in, out, length, in channels, out channels).
class DSP
{
public:
    FMOD_RESULT release();
    FMOD_RESULT getSystemObject(System** system);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);
    FMOD_RESULT setBypass(bool bypass);
    FMOD_RESULT getBypass(bool* bypass);
    // An inactive custom unit passes nothing on; an inactive group head
    // silences its group without rendering anything below it.
    FMOD_RESULT setActive(bool active);
    FMOD_RESULT getActive(bool* active);
    // Takes the unit out of its chain, joining its inputs to its outputs.
    FMOD_RESULT remove();
    FMOD_RESULT getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight);
    FMOD_RESULT getNumInputs(int* numinputs);
    FMOD_RESULT getNumOutputs(int* numoutputs);
    FMOD_RESULT getInput(int index, DSP** input, DSPConnection** inputconnection);
    FMOD_RESULT getOutput(int index, DSP** output, DSPConnection** outputconnection);
    FMOD_RESULT disconnectAll(bool inputs, bool outputs);
    FMOD_RESULT addInput(DSP* target, DSPConnection** connection);
    FMOD_RESULT setParameter(int index, float value);
    FMOD_RESULT getParameter(int index, float* value, char* valuestr, int valuestrlen);
    FMOD_RESULT reset();

protected:
    // The kit's own records derive from it.
    DSP() = default;
    ~DSP() = default;
};

// A connection between two units: the input's output reaches the output
// unit scaled by the connection's mix (1 when made). Valid until the two are
// disconnected.
class DSPConnection
{
public:
    FMOD_RESULT setMix(float volume);
    FMOD_RESULT getMix(float* volume);

protected:
    // The kit's own records derive from it.
    DSPConnection() = default;
    ~DSPConnection() = default;
};
}
