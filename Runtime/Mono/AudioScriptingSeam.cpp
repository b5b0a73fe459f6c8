/*
 * Connects the audio code to scripts through a table of function pointers, set by
 * InstallAudioScriptingSeam and cleared by RemoveAudioScriptingSeam. Through it audio reports
 * configuration changes, finds or creates a script component's filter, and allocates float arrays.
 * For a filter block, RunCustomFilter checks the input and attaches the thread, then
 * InvokeFilterScript passes the samples through a script array and back to the output.
 */
#include "Runtime/Mono/AudioScriptingSeam.h"

#include <cstring>

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioScriptBuffers.h"
#include "Runtime/Audio/AudioScriptingHooks.h"
#include "Runtime/Mono/AudioScriptCache.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "Runtime/Mono/ScriptingUtility.h"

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

// The cast is unchecked, so callers must pass a MonoBehaviour. With create false the result can be
// null and no filter is made.
AudioCustomFilter* CustomFilterOf(Object& scriptComponent, bool create)
{
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(scriptComponent);
    return create ? behaviour.GetAudioCustomFilter() : behaviour.GetExistingAudioCustomFilter();
}

// A filter that a source plays as its generator stays there; any other moves
// into the listener's chain.
FMOD::DSP* TakeFilterForListener(Object& scriptComponent, AudioListener& listener)
{
    AudioCustomFilter* filter = CustomFilterOf(scriptComponent, true);
    // GetOrCreateDSP runs here so that GetDSP below has one to return.
    if (filter == nullptr || filter->GetOrCreateDSP() == nullptr || filter->GetPlayingSource() != nullptr)
        return nullptr;
    filter->SetListener(&listener);
    return filter->GetDSP();
}

// Returns null, and leaves the handle unwritten, when there is no scripting manager or no float
// class. A caller that passes a handle has to free it, for which the hook table carries
// ScriptingGCHandleFree.
ScriptingArrayPtr NewFloatArray(int count, ScriptingGCHandle* handle)
{
    ScriptingManager* manager = GetScriptingManager();
    ScriptingClassPtr single = manager != nullptr ? manager->GetCoreClasses().single : nullptr;
    if (single == nullptr)
        return nullptr;
    ScriptingArrayPtr array = ScriptingNewArray(single, count);
    if (handle != nullptr)
        *handle = ScriptingGCHandleNew(reinterpret_cast<ScriptingObjectPtr>(array));
    return array;
}

// Hands the block to "OnAudioFilterRead" (array, input channels) and copies
// what the script left in the array to the output, never more floats than
// the output holds. A script exception leaves the output as the kit gave it.
void InvokeFilterScript(AudioCustomFilter& filter, MonoBehaviour& owner, const AudioFilterBlock& block)
{
    // A length of 1024 with 2 input channels gives 2048 floats, so 8192 bytes are copied below.
    const int count = int(block.length) * block.inChannels;
    AudioScriptBuffers& holder = *GetAudioManager().GetScriptBufferHolder();
    // The array belongs to the shared holder, so the lock is held until the output is written;
    // otherwise another filter could overwrite the samples in between.
    MutexAutoLock lock(holder.m_FilterMutex);
    ScriptingArrayPtr array = holder.GetFilterArray(count);
    ScriptingObjectPtr instance = owner.GetInstance();
    if (array == nullptr || instance == nullptr)
        return;
    float* samples = static_cast<float*>(ScriptingArrayElementAddress4(array, 0));
    std::memcpy(samples, block.in, size_t(count) * sizeof(float));

    ScriptingInvocation invocation(owner.GetMethod(MonoBehaviour::kOnAudioFilterRead));
    invocation.object = instance;
    // Turned off because the exception is logged below, together with the owner's instance ID.
    invocation.logException = false;
    invocation.arguments.AddArray(array);
    invocation.arguments.AddInt(block.inChannels);
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception, false);
    if (exception != nullptr)
    {
        LogScriptingException(exception, owner.GetInstanceID(), nullptr);
        return;
    }
    filter.WriteOutput(samples, block);
}

void RunCustomFilter(AudioCustomFilter& filter, const AudioFilterBlock& block)
{
    // The manager is tested here because InvokeFilterScript takes it by reference.
    if (block.length == 0 || block.inChannels <= 0 || GetAudioManagerPtr() == nullptr)
        return;
    // Must come before any script object is touched, and lasts until the call is over.
    ScriptingThreadAttachScope attach(ScriptingGetDomain());
    InvokeFilterScript(filter, static_cast<MonoBehaviour&>(*filter.GetOwner()), block);
}

// Filled by position, so the order has to follow the members of AudioScriptingHooks. Static,
// because its address is handed out.
const AudioScriptingHooks kAudioScriptingHooks = {&InvokeOnAudioConfigurationChanged, &TakeFilterForListener,
    &CustomFilterOf, &RunCustomFilter, &NewFloatArray, &ScriptingGCHandleFree};
}

void InstallAudioScriptingSeam()
{
    SetAudioScriptingHooks(&kAudioScriptingHooks);
}

void RemoveAudioScriptingSeam()
{
    SetAudioScriptingHooks(nullptr);
}
