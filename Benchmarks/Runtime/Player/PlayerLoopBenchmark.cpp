#include <benchmark/benchmark.h>

#include "Platform/Foundation/MonotonicClock.h"
#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Modules/PlayerLoopHooks.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/iOS/IOSPlayerPlatform.h"
#include "Tests/Support/ObjectModelStartup.h"

// The player loop's own cost: one frame with nothing to update (no hooks, no
// behaviours, no delayed calls, the null device, no pacing) beside one raw
// read of the monotonic clock; and the same frame with all 44 hooks set to
// empty functions.

namespace
{
void EmptyHook() {}
void EmptyDisplayHook(int) {}

void StartEngineForBenchmarks()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    GetMemoryManager().ThreadInitialize();
    StartObjectModel();

    static NullGfxDevice device;
    SetGfxDevice(&device);
    // The frames the platform side runs: its steps and the present to the shell.
    InstallIOSPlayerPlatform();
    TimeManager* time = static_cast<TimeManager*>(
        CreateObjectFromClassID(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    time->AwakeFromLoad(kDefaultAwakeFromLoad);
    time->ResetTime(true);
    SetManagerInContext(kTimeManager, time);
    SetManagerInContext(kDelayedCallManager,
        CreateObjectFromClassID(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // Past the first frames, whatever they create on first use.
    for (int i = 0; i < 10; ++i)
        PlayerLoop(false, true, nullptr);
}

void SetAllHooks(bool set)
{
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    for (PlayerLoopHook& entry : hooks.entries)
        entry = set ? &EmptyHook : nullptr;
    hooks.renderDisplay = set ? &EmptyDisplayHook : nullptr;
    hooks.guiRepaint = set ? &EmptyDisplayHook : nullptr;
}

void BM_RawClockRead(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(GetMonotonicClockTicks());
}
BENCHMARK(BM_RawClockRead);

void BM_EmptyPlayerLoop(benchmark::State& state)
{
    StartEngineForBenchmarks();
    SetAllHooks(false);
    for (auto _ : state)
        PlayerLoop(false, true, nullptr);
}
BENCHMARK(BM_EmptyPlayerLoop);

void BM_PlayerLoopWithEmptyHooks(benchmark::State& state)
{
    StartEngineForBenchmarks();
    SetAllHooks(true);
    for (auto _ : state)
        PlayerLoop(false, true, nullptr);
    SetAllHooks(false);
}
BENCHMARK(BM_PlayerLoopWithEmptyHooks);
}
