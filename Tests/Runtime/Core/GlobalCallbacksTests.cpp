#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Tests/Runtime/Core/GlobalCallbacksStaticRegistration.h"
#include "Tests/Support/LogCapture.h"

namespace
{
std::string s_Trace;
void A() { s_Trace += "A"; }
void B() { s_Trace += "B"; }
void C() { s_Trace += "C"; }

std::string Raise(const GlobalEventCallbacks& list)
{
    s_Trace.clear();
    list.Invoke();
    return s_Trace;
}
}

TEST(GlobalCallbacksTests, ListsSitInTheirFixedOrder)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    const char* base = reinterpret_cast<const char*>(&callbacks);
    const size_t list = sizeof(GlobalEventCallbacks);
    const struct { const void* address; size_t index; } cases[] = {
        {&callbacks.singleSceneLoaded, 0},
        {&callbacks.unloadUnusedAssets, 8},
        {&callbacks.globalManagersLoaded, 10},
        {&callbacks.pauseStateChanged, 19},
        {&callbacks.playerShutdown, 20},
        {&callbacks.renderFrame, 23},
        {&callbacks.cullingKind[0], 27},
        {&callbacks.cullingKind[10], 37},
        {&callbacks.logCallbacks, 38},
        {&callbacks.gfxDeviceEvent, 40},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.index * list, size_t(static_cast<const char*>(c.address) - base)) << c.index;
    EXPECT_EQ(41 * list, sizeof(GlobalCallbacks));
}

TEST(GlobalCallbacksTests, ARegistrationFromAnotherUnitsStaticInitialiserSurvivesStartUp)
{
    const GlobalEventCallbacks& list = GlobalCallbacks::Get().playerShutdown;
    int found = 0;
    for (int i = 0; i < list.Count(); ++i)
        found += list[i] == StaticallyRegisteredCallback;
    EXPECT_EQ(1, found);
}

TEST(GlobalCallbacksTests, TheSixtyFifthCallbackIsRefusedAndTheFirstSixtyFourKeepRunning)
{
    GlobalEventCallbacks& list = GlobalCallbacks::Get().unused9;
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(list.Register(i == 0 ? A : B));
    LogCapture log;
    EXPECT_FALSE(list.Register(C));
    EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    EXPECT_EQ(64, list.Count());
    const std::string trace = Raise(list);
    EXPECT_EQ(std::string("A") + std::string(63, 'B'), trace);
    list.Clear();
    EXPECT_EQ(0, list.Count());
}

TEST(GlobalCallbacksTests, UnregisteringTheMiddleOfThreeKeepsTheOthersInOrder)
{
    GlobalEventCallbacks& list = GlobalCallbacks::Get().unused15;
    list.Register(A);
    list.Register(B);
    list.Register(C);
    list.Unregister(B);
    EXPECT_EQ(2, list.Count());
    EXPECT_EQ("AC", Raise(list));
    list.Clear();
}

namespace
{
GlobalEventCallbacks& AddingList()
{
    return GlobalCallbacks::Get().unused16;
}
void AddsC()
{
    s_Trace += "+";
    AddingList().Register(C);
}
void RemovesItself()
{
    s_Trace += "-";
    GlobalCallbacks::Get().unused17.Unregister(RemovesItself);
}
}

TEST(GlobalCallbacksTests, InvocationReadsTheCountAfterEveryCall)
{
    AddingList().Register(AddsC);
    EXPECT_EQ("+C", Raise(AddingList()));
    AddingList().Clear();

    // Removing itself shifts B into the running slot, so B waits for the next raise.
    GlobalEventCallbacks& list = GlobalCallbacks::Get().unused17;
    list.Register(RemovesItself);
    list.Register(B);
    EXPECT_EQ("-", Raise(list));
    EXPECT_EQ("B", Raise(list));
    list.Clear();
}

TEST(GlobalCallbacksTests, TypedListsPassTheirArguments)
{
    static int s_Paused = -1;
    static int s_Event = -1;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.pauseStateChanged.Register([](bool paused) { s_Paused = paused; });
    callbacks.gfxDeviceEvent.Register([](int event) { s_Event = event; });
    callbacks.pauseStateChanged.Invoke(true);
    callbacks.gfxDeviceEvent.Invoke(4240);
    EXPECT_EQ(1, s_Paused);
    EXPECT_EQ(4240, s_Event);
    callbacks.pauseStateChanged.Clear();
    callbacks.gfxDeviceEvent.Clear();
}

namespace
{
std::atomic<int> s_LogCallbackCalls{0};
void CountingLogCallback(const char*, const char*, LogType, bool)
{
    s_LogCallbackCalls.fetch_add(1, std::memory_order_relaxed);
}
void OtherLogCallback(const char*, const char*, LogType, bool)
{
}
}

// Run under ThreadSanitizer: the log list is raised by a logging thread while
// the main thread changes it.
TEST(GlobalCallbacksTests, LoggingWhileLogCallbacksComeAndGo)
{
    CallbackArray<LogCallbackFunction>& list = GlobalCallbacks::Get().logCallbacks;
    SetConsolePrintHook([](int, const char*, va_list) { return 0; });  // keeps the ticks off the console
    std::atomic<bool> done{false};
    std::thread logger([&done] {
        for (int i = 0; i < 2000; ++i)
            LogString("tick", 0, "", 0, kLogModeLog);
        done.store(true);
    });
    int changes = 0;
    while (!done.load() || changes < 200)
    {
        list.Register(CountingLogCallback);
        list.Register(OtherLogCallback);
        list.Unregister(CountingLogCallback);
        list.Unregister(OtherLogCallback);
        ++changes;
    }
    logger.join();
    list.Register(CountingLogCallback);
    const int before = s_LogCallbackCalls.load();
    LogString("last", 0, "", 0, kLogModeLog);
    EXPECT_EQ(before + 1, s_LogCallbackCalls.load());
    list.Unregister(CountingLogCallback);
    SetConsolePrintHook(nullptr);
}
