#pragma once

class AudioListener;
class Object;
namespace FMOD
{
class DSP;
}

// What audio asks of scripting, which lives above the modules: the script
// notification of an audio configuration change. Scripting installs it at
// its start-up; without it (null member) no script is told.
//
// Thread safety: installed on the main thread; called on the main thread.
struct AudioScriptingHooks
{
    // AudioSettings.InvokeOnAudioConfigurationChanged(deviceWasChanged).
    void (*invokeOnAudioConfigurationChanged)(bool deviceWasChanged);
    // The DSP of a script component's custom filter that should move into
    // `listener`'s chain (its listener link set), or null: no filter, or a
    // filter that stays with the source that uses it. Null member: none.
    FMOD::DSP* (*takeFilterForListener)(Object& scriptComponent, AudioListener& listener);
};

void SetAudioScriptingHooks(const AudioScriptingHooks* hooks);
const AudioScriptingHooks& GetAudioScriptingHooks();
