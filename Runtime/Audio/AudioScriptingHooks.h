#pragma once

#include "Runtime/Objects/ScriptingTypes.h"

class AudioCustomFilter;
class AudioListener;
class Object;
namespace FMOD
{
class DSP;
}

// One block of a custom script filter: `length` frames of interleaved
// floats, `inChannels` per frame in, `outChannels` per frame out.
struct AudioFilterBlock
{
    const float* in;
    float* out;
    unsigned int length;
    int inChannels;
    int outChannels;
};

// What audio asks of scripting, which lives above the modules: the script
// notification of an audio configuration change, custom script filters and
// their managed arrays. Scripting installs it at its start-up; without it
// (null member) no script is told, no filter exists and no array is made.
//
// Thread safety: installed on the main thread; called on the main thread,
// except runCustomFilter (the kit's mixer thread) and newFloatArray (also
// from a thread that runCustomFilter attached).
struct AudioScriptingHooks
{
    // AudioSettings.InvokeOnAudioConfigurationChanged(deviceWasChanged).
    void (*invokeOnAudioConfigurationChanged)(bool deviceWasChanged);
    // The DSP of a script component's custom filter that should move into
    // `listener`'s chain (its listener link set), or null: no filter, or a
    // filter that stays with the source that uses it. Null member: none.
    FMOD::DSP* (*takeFilterForListener)(Object& scriptComponent, AudioListener& listener);
    // The custom filter of a script component, created when `create` and its
    // script has the audio filter read method; null when it has none.
    AudioCustomFilter* (*customFilterOf)(Object& scriptComponent, bool create);
    // Runs the filter's script on one block: attaches the calling thread,
    // locks the script buffer holder's filter mutex, hands the input to the
    // script and copies its answer into the output (unless it threw).
    void (*runCustomFilter)(AudioCustomFilter& filter, const AudioFilterBlock& block);
    // A new managed float array of `count` elements, null when refused; with
    // `handle` a new strong handle on it is stored there.
    ScriptingArrayPtr (*newFloatArray)(int count, ScriptingGCHandle* handle);
    void (*freeGCHandle)(ScriptingGCHandle handle);
};

void SetAudioScriptingHooks(const AudioScriptingHooks* hooks);
const AudioScriptingHooks& GetAudioScriptingHooks();
