#pragma once

#include <cstdint>

// The registry of native plug-in entry points. Nothing in this system loads a
// native plug-in, so it stays empty; the operations still run as they would
// with plug-ins, so the engine's callers work unchanged.
// Thread safety: one mutex guards the registry and the string map beside it.

typedef void (*NativePluginDeviceEventFunction)(void* device, int deviceType, int event);
typedef void (*NativePluginRenderEventFunction)(int eventID);
typedef int (*NativePluginAudioDefinitionsFunction)(void** definitions);

// One plug-in's entry points; any function may be null.
struct NativePluginRecord
{
    const char* identifier;
    NativePluginDeviceEventFunction deviceEvent;
    NativePluginRenderEventFunction renderEvent;
    NativePluginAudioDefinitionsFunction audioDefinitions;
    // Kept for the plug-in loader: the library handle and its load flags.
    void* libraryHandle;
    uintptr_t flags;
};

// Tells the plug-ins about a device event. Event 0 (initialise) also records
// `deviceType`, which GetNativePluginDeviceType then answers. Runs the
// gfxDeviceEvent list of GlobalCallbacks with the event, then every plug-in's
// device-event function.
void NotifyGfxDeviceEvent(void* device, int deviceType, int event);
// The device type of the last initialise event (0 before any).
int GetNativePluginDeviceType();
// When a device exists: the device's IssuePluginEvent, which runs each
// plug-in's render-event function between BeforePluginRender and
// AfterPluginRender (the registry installs the device's plug-in seam when
// the first plug-in is registered).
void IssuePluginRenderEvent(int eventID);
int GetNativePluginCount();
// The audio-effect definitions function's answer for plug-in `index`; 0 when
// the index is out of range or the plug-in has none.
int InvokeNativePluginAudioDefinitions(int index, void** definitions);

// Makes the plug-ins the audio effect adapter's providers (start-up).
void InstallAudioEffectProviderHooks();

// Adds a plug-in; the identifier is borrowed and must outlive the registry.
void RegisterNativePlugin(const NativePluginRecord& record);
