#include "Runtime/iOS/PlayerFrame.h"

#include <algorithm>

#include "Classes/Kemra/KemraApplication.h"
#include "Classes/Kemra/KemraFrameCallbacks.h"
#include "Platform/Foundation/MonotonicClock.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/Managers/PlayerClasses.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/iOS/GLESContext.h"
#include "Runtime/iOS/KemraEngineEntries.h"

void NotifyFramePresented()
{
    // The player's durations lead the record, in their order, then the
    // fixed-step count; the device's counters of the frame close it.
    const FrameStats& frame = GetFrameStats();
    KemraFrameStats stats = {};
    stats.timings[0] = frame.fixedBehaviourUpdate;
    stats.timings[1] = frame.fixedPhysics;
    stats.timings[2] = frame.behaviourUpdate;
    stats.timings[3] = frame.delayedCalls;
    stats.timings[4] = frame.skinning;
    stats.timings[5] = frame.animation;
    stats.timings[6] = frame.rendering;
    for (int i = 0; i < 7; ++i)
        stats.timings[7] += stats.timings[i];
    stats.timings[8] = GetMonotonicClockTicks();
    stats.counts[0] = (int32_t)frame.fixedUpdateCount;
    if (const TimeManager* time = static_cast<const TimeManager*>(GetManagerFromContext(kTimeManager)))
    {
        stats.counts[1] = time->GetFrameCount();
        stats.value = (uint64_t)std::max(0.0, (double)time->GetDeltaTime() * 1e6);
        stats.secondValue = (uint64_t)std::max(0.0, time->GetRealtimeSinceStartup() * 1e6);
    }
    stats.moreCounts[0] = KemraGetTargetFrameRate();
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        stats.moreCounts[1] = screen->GetWidth();
        stats.moreCounts[2] = screen->GetHeight();
    }
    FillDeviceFrameCounts(GetGfxDevice().GetFrameStats(), stats.deviceCounts);
    KemraNotifyPresent(&stats);
}

void FillDeviceFrameCounts(const GfxDeviceStats& device, int32_t counts[8])
{
    const GfxDeviceStats::FrameCounters& frame = device.m_Frame;
    counts[0] = frame.drawCalls;
    counts[1] = frame.primitives;
    counts[2] = frame.vertices;
    counts[3] = frame.drawBufferCalls;
    counts[4] = frame.setPassCalls;
    counts[5] = frame.renderTargetChanges;
    counts[6] = frame.dynamicBatches;
    counts[7] = frame.staticBatches;
}

void PresentPlayerFrame()
{
    // The shell takes the frame before the OpenGL ES device swaps its
    // surface; the Metal device hands its drawable over itself
    // (NotifyFramePresented) once its render pass has ended.
    GfxDevice& device = GetGfxDevice();
    if (device.GetRenderer() != kGfxRendererMetal)
        NotifyFramePresented();
    device.PresentFrame();
}

extern "C" int KemraGetTargetFrameRate(void)
{
    const int rate = GetTargetFrameRate2();
    if (rate <= 0)
        return kDefaultTargetFrameRate;
    return rate > kMaxTargetFrameRate ? kMaxTargetFrameRate : rate;
}

bool RunPlayerLoopAndHandleQuit()
{
    if (KemraRefuseAfterCleanup("KemraPlayerLoop"))
        return true;
    PlayerLoop(false, true, nullptr);
    const InputManager* input = static_cast<const InputManager*>(GetManagerFromContext(kInputManager));
    if (input == nullptr || !input->GetShouldQuit())
        return false;
    RunPlayerQuit();
    return true;
}

void RunPlayerQuit()
{
    // A signal or a window close after a script's quit: the engine is gone.
    if (KemraRefuseAfterCleanup("RunPlayerQuit"))
        return;
    KemraNotifyApplicationQuit();
    KemraCleanupEngine();
    // The application ends now (or hands over to its quit handler).
    KemraQuitApplication();
}

extern "C" int KemraPlayerLoop(void)
{
    return RunPlayerLoopAndHandleQuit() ? 1 : 0;
}
