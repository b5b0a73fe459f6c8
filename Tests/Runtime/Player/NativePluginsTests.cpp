/*
 * Takes the native plug-in registry through one long test, with callbacks that append a word to a
 * shared trace string so that the order of calls can be compared as text. The test goes from an
 * empty registry to two plug-ins, then to render events without and with a device. The trace is
 * cleared between these steps, and the plug-ins are still registered when the test ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Player/NativePlugins.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
std::string s_Trace;
void DeviceEventList(int event)
{
    s_Trace += "list" + std::to_string(event) + " ";
}
void PluginDeviceEvent(void*, int deviceType, int event)
{
    s_Trace += "plugin" + std::to_string(deviceType) + ":" + std::to_string(event) + " ";
}
void PluginRenderEvent(int eventID)
{
    s_Trace += "render" + std::to_string(eventID) + " ";
}
int PluginAudioDefinitions(void**)
{
    return 3;
}
}

// One test: the registry is process-wide and gains a plug-in half-way.
TEST(NativePluginsTests, AnEmptyRegistryAnswersNothingAndEventsReachListAndPlugins)
{
    void* definitions = nullptr;
    EXPECT_EQ(0, GetNativePluginCount());
    for (int index : {-1, 0, 1, 1000})
        EXPECT_EQ(0, InvokeNativePluginAudioDefinitions(index, &definitions)) << index;

    GlobalCallbacks::Get().gfxDeviceEvent.Register(DeviceEventList);
    NotifyGfxDeviceEvent(nullptr, 8, 0);
    EXPECT_EQ(8, GetNativePluginDeviceType());
    NotifyGfxDeviceEvent(nullptr, 11, 2);  // not an initialise: the type stays
    EXPECT_EQ(8, GetNativePluginDeviceType());
    EXPECT_EQ("list0 list2 ", s_Trace);

    RegisterNativePlugin({"test", PluginDeviceEvent, PluginRenderEvent, PluginAudioDefinitions, nullptr, 0});
    // A plug-in may leave its callbacks null: it still counts, answers 0 audio definitions and
    // adds nothing to the trace.
    RegisterNativePlugin({"silent", nullptr, nullptr, nullptr, nullptr, 0});
    EXPECT_EQ(2, GetNativePluginCount());
    EXPECT_EQ(3, InvokeNativePluginAudioDefinitions(0, &definitions));
    EXPECT_EQ(0, InvokeNativePluginAudioDefinitions(1, &definitions));

    s_Trace.clear();
    NotifyGfxDeviceEvent(nullptr, 16, 1);
    // The list is called before the plug-ins: event 1 for device type 16 gives list1, then
    // plugin16:1.
    EXPECT_EQ("list1 plugin16:1 ", s_Trace);
    GlobalCallbacks::Get().gfxDeviceEvent.Unregister(DeviceEventList);

    // Without a device nothing renders; with one, the device brackets the plug-in.
    s_Trace.clear();
    IssuePluginRenderEvent(7);
    EXPECT_EQ("", s_Trace);
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    IssuePluginRenderEvent(7);
    // The device is a local, so the global pointer is cleared before it is destroyed.
    SetGfxDevice(nullptr);
    EXPECT_EQ("render7 ", s_Trace);
    EXPECT_EQ((std::vector<std::string>{"IssuePluginEvent(7)", "BeforePluginRender", "AfterPluginRender"}), device.calls);
}
