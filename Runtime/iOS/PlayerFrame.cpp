#include "Runtime/iOS/PlayerFrame.h"

#include "Classes/Kemra/KemraApplication.h"
#include "Classes/Kemra/KemraFrameCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/Managers/PlayerClasses.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/iOS/KemraEngineEntries.h"

void GLESPresentFrame()
{
    GetGfxDevice().PresentFrame();
    // The player's durations lead the record, in their order, then the
    // fixed-step count; the device's own counters stay zero on this host.
    const FrameStats& frame = GetFrameStats();
    KemraFrameStats stats = {};
    stats.timings[0] = frame.fixedBehaviourUpdate;
    stats.timings[1] = frame.fixedPhysics;
    stats.timings[2] = frame.behaviourUpdate;
    stats.timings[3] = frame.delayedCalls;
    stats.timings[4] = frame.skinning;
    stats.timings[5] = frame.animation;
    stats.timings[6] = frame.rendering;
    stats.counts[0] = (int32_t)frame.fixedUpdateCount;
    KemraNotifyPresent(&stats);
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
