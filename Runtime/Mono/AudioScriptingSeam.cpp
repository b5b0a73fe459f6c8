#include "Runtime/Mono/AudioScriptingSeam.h"

#include "Runtime/Audio/AudioScriptingHooks.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
// AudioSettings.InvokeOnAudioConfigurationChanged(deviceWasChanged); nothing
// before the script classes are looked up.
void InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
{
    CommonScriptingClasses* classes = GetCommonScriptingClassesIfFilled();
    if (classes == nullptr || classes->invokeOnAudioConfigurationChanged.IsNull())
        return;
    ScriptingInvocation invocation(classes->invokeOnAudioConfigurationChanged);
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
