#include "Runtime/Mono/AudioScriptingSeam.h"

#include "Runtime/Audio/AudioScriptingHooks.h"
#include "Runtime/Mono/AudioScriptCache.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
// AudioSettings.InvokeOnAudioConfigurationChanged(deviceWasChanged), through
// the audio script cache (this is its first user); nothing before the script
// classes are looked up.
void InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
{
    if (GetCommonScriptingClassesIfFilled() == nullptr)
        return;
    const ScriptingMethod& method = GetAudioScriptCache().invokeOnAudioConfigurationChanged;
    if (method.IsNull())
        return;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddBoolean(deviceWasChanged);
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception, false);
}

const AudioScriptingHooks kAudioScriptingHooks = {&InvokeOnAudioConfigurationChanged, nullptr};
}

void InstallAudioScriptingSeam()
{
    SetAudioScriptingHooks(&kAudioScriptingHooks);
}

void RemoveAudioScriptingSeam()
{
    SetAudioScriptingHooks(nullptr);
}
