/*
 * Keeps the plug-in records in one mutex-guarded registry and fans device, render and audio
 * requests out to them. Registration appends a record and then installs the device's render-event
 * hook. Paths that call plug-in functions first copy what they need under the lock and make the
 * calls after releasing it.
 */
#include "Runtime/Player/NativePlugins.h"

#include <map>
#include <vector>

#include "Runtime/Audio/AudioEffectProviderHooks.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/RuntimeStatic.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
struct NativePluginRegistry
{
    Mutex mutex;
    // Only ever appended to here, so a plug-in's index is its registration order and stays valid
    // once handed out.
    std::vector<NativePluginRecord, stl_allocator<NativePluginRecord, kMemManager>> plugins;
    // Beside the registry for plug-ins that publish named values; nothing does here.
    std::map<EngineString, EngineString, std::less<EngineString>,
        stl_allocator<std::pair<const EngineString, EngineString>, kMemManager>>
        strings;
    int deviceType = 0;
};

RuntimeStatic<NativePluginRegistry> s_Registry(kMemManager, 16, "", "NativePluginRegistry");

NativePluginRegistry& GetRegistry()
{
    // Asked for on every access, so whichever function runs first brings the registry into being.
    s_Registry.Create();
    return *s_Registry.Get();
}

// A copy to call outside the lock: a plug-in function may call back in.
std::vector<NativePluginRecord> CopyPlugins()
{
    NativePluginRegistry& registry = GetRegistry();
    MutexAutoLock lock(registry.mutex);
    return std::vector<NativePluginRecord>(registry.plugins.begin(), registry.plugins.end());
}

// The device's plug-in seam: the render-event functions, in registration order.
int CollectRenderEvents(GfxPluginRenderEventFunc* out, int capacity)
{
    int count = 0;
    for (const NativePluginRecord& plugin : CopyPlugins())
    {
        if (plugin.renderEvent == nullptr)
            continue;
        if (count < capacity)
            out[count] = plugin.renderEvent;
        // Counts past the capacity too, so the answer is the total and not the number written:
        // with capacity 2 and three render functions, two are stored and 3 is returned. A caller
        // must limit its reads to the capacity.
        ++count;
    }
    return count;
}

// Static storage keeps the table valid after its address is handed to the device.
const GfxDevicePluginHooks kDevicePluginHooks = {&CollectRenderEvents};
}

void NotifyGfxDeviceEvent(void* device, int deviceType, int event)
{
    // The type is stored before anyone is told, so a callback that asks for it during event 0
    // already gets the new value. The lock ends with this block, ahead of the callbacks.
    if (event == 0)
    {
        NativePluginRegistry& registry = GetRegistry();
        MutexAutoLock lock(registry.mutex);
        registry.deviceType = deviceType;
    }
    GlobalCallbacks::Get().gfxDeviceEvent.Invoke(event);
    for (const NativePluginRecord& plugin : CopyPlugins())
    {
        if (plugin.deviceEvent != nullptr)
            plugin.deviceEvent(device, deviceType, event);
    }
}

int GetNativePluginDeviceType()
{
    NativePluginRegistry& registry = GetRegistry();
    MutexAutoLock lock(registry.mutex);
    return registry.deviceType;
}

void IssuePluginRenderEvent(int eventID)
{
    if (IsGfxDevicePresent())
        GetGfxDevice().IssuePluginEvent(eventID);
}

int GetNativePluginCount()
{
    NativePluginRegistry& registry = GetRegistry();
    MutexAutoLock lock(registry.mutex);
    return int(registry.plugins.size());
}

int InvokeNativePluginAudioDefinitions(int index, void** definitions)
{
    NativePluginAudioDefinitionsFunction function = nullptr;
    {
        NativePluginRegistry& registry = GetRegistry();
        MutexAutoLock lock(registry.mutex);
        // The negative test must come first: cast to size_t, -1 would become a huge index.
        if (index < 0 || size_t(index) >= registry.plugins.size())
            return 0;
        function = registry.plugins[size_t(index)].audioDefinitions;
    }
    // Called after the lock is released, through the pointer copied above.
    return function != nullptr ? function(definitions) : 0;
}

// The device collects the plug-ins' render events once one is registered.
static void InstallGfxDevicePluginHooks()
{
    SetGfxDevicePluginHooks(&kDevicePluginHooks);
}

void RegisterNativePlugin(const NativePluginRecord& record)
{
    {
        NativePluginRegistry& registry = GetRegistry();
        MutexAutoLock lock(registry.mutex);
        // Duplicates are not filtered: a record registered twice has its functions called twice
        // per event.
        registry.plugins.push_back(record);
    }
    // Runs on each registration, passing the same table every time.
    InstallGfxDevicePluginHooks();
}

void InstallAudioEffectProviderHooks()
{
    static const AudioEffectProviderHooks kHooks = {&GetNativePluginCount, &InvokeNativePluginAudioDefinitions};
    SetAudioEffectProviderHooks(&kHooks);
}
