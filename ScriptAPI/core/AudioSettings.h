#pragma once

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "ScriptAPI/core/EngineAssembly.h"

// KemraEngine.AudioSettings: the audio configuration as scripts see it.
// Static class.
namespace KemraEngine
{
struct AudioSettings : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.AudioSettings";
    // The handlers of a configuration change, of the delegate type
    // "KemraEngine.AudioSettings/AudioConfigurationChangeHandler" (bool deviceWasChanged).
    static covane::Delegate* onAudioConfigurationChanged;

    // Called by the engine after the audio output was rebuilt: runs the
    // handlers, else nothing. A handler's exception goes to the caller.
    static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged);
};
}
