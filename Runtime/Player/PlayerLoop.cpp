#include "Runtime/Player/PlayerLoop.h"

#include <cmath>
#include <cstring>

#include "Classes/Kemra/KemraFrameCallbacks.h"
#include "Platform/Foundation/MonotonicClock.h"
#include "Runtime/Audio/IAudio.h"
#include "Runtime/Camera/CullingScene.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MainThreadCallbackQueue.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Network/NetworkManagers.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/Modules/PlayerLoopHooks.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Serialize/PreloadManager.h"
#include "Runtime/iOS/GameCenterCallbacks.h"
#include "Runtime/iOS/IOSEvents.h"
#include "Runtime/iOS/LiveWWWRequests.h"
#include "Runtime/iOS/PlayerFrame.h"
#include "Runtime/iOS/PluginMessageQueue.h"

namespace
{
bool s_InsidePlayerLoop = false;
int s_TargetFrameRate = -1;
FrameStats s_FrameStats = {};

// The main display: the platform reports one.
constexpr int kMainDisplay = 0;
// What the screen reports when it knows no refresh rate.
constexpr int kDefaultRefreshRate = 60;
constexpr float kMaximumFrameRate = 1000.0f;

// Adds the ticks between construction and destruction to one statistic.
class TimedStage
{
public:
    explicit TimedStage(uint64_t& statistic) : m_Statistic(statistic), m_Start(GetMonotonicClockTicks()) {}
    ~TimedStage() { m_Statistic += GetMonotonicClockTicks() - m_Start; }
    TimedStage(const TimedStage&) = delete;
    TimedStage& operator=(const TimedStage&) = delete;

private:
    uint64_t& m_Statistic;
    uint64_t m_Start;
};

inline void CallHook(const PlayerLoopHooks& hooks, int entry)
{
    if (PlayerLoopHook hook = hooks.entries[entry])
        hook();
}

void RunDelayedCalls(int mask)
{
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
    {
        TimedStage timed(s_FrameStats.delayedCalls);
        calls->Update(mask);
    }
}

int GetVerticalSyncCount()
{
    const QualitySettings* quality = static_cast<const QualitySettings*>(GetManagerFromContext(kQualitySettings));
    return quality != nullptr ? quality->GetVSyncCount() : 0;
}

int GetDisplayRefreshRate()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetCurrentResolution().refreshRate : kDefaultRefreshRate;
}

// Temporary render textures unused for this many frames are released.
constexpr int kTemporaryRenderTextureFrames = 15;

// The fixed-step loop: as many steps as the time manager answers for,
// simulating only while the world plays. Answers the step count.
uint32_t RunFixedSteps(const PlayerLoopHooks& hooks, bool playing)
{
    TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return 0;
    uint32_t steps = 0;
    while (time->StepFixedTime())
    {
        if (playing)
        {
            CallHook(hooks, 31);
            if (steps == 0)
                CallHook(hooks, PlayerLoopHooks::kPhysicsFirstFixedStep);
            if (IAudio* audio = GetIAudio())
                audio->FixedUpdate();
            {
                TimedStage timed(s_FrameStats.fixedBehaviourUpdate);
                GetFixedBehaviourManager().Update();
                CallHook(hooks, 25);
            }
            {
                TimedStage timed(s_FrameStats.animation);
                CallHook(hooks, PlayerLoopHooks::kLegacyAnimationUpdate);
            }
            CallHook(hooks, 37);
            {
                TimedStage timed(s_FrameStats.fixedPhysics);
                CallHook(hooks, PlayerLoopHooks::kPhysicsFixedStep);
                CallHook(hooks, 8);
            }
            CallHook(hooks, 28);
            RunDelayedCalls(DelayedCallManager::kRunFixedFrameRate);
        }
        ++steps;
    }
    return steps;
}
}

void PlayerLoop(bool batchMode, bool performRendering, IPlayerLoopObserver* observer)
{
    // The guard comes first: a re-entrant call must not advance time or run
    // the start-of-frame work a second time in one frame.
    if (s_InsidePlayerLoop)
    {
        LogError("An abnormal situation has occurred: the PlayerLoop internal function has been called "
                 "recursively. Please contact Customer Support with a sample project so that we can reproduce "
                 "the problem and troubleshoot it.");
        return;
    }
    s_InsidePlayerLoop = true;

    const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    GfxDevice& device = GetGfxDevice();

    PlayerUpdateFrameTiming();
    CallHook(hooks, 18);
    CallHook(hooks, 17);
    CallHook(hooks, 39);
    CallHook(hooks, 34);
    CallHook(hooks, 35);

    if (!batchMode)
        PlayerUpdateScreenAndInput();
    const bool playing = IsWorldPlaying();

    UpdateLiveWWWRequests();
    GetPreloadManager().UpdatePreloading();
    if (performRendering)
        GetCullingScene().NotifyVisibility();
    if (TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool())
        pool->GarbageCollect(kTemporaryRenderTextureFrames);
    CallHook(hooks, PlayerLoopHooks::kTextMeshGarbageCollect);
    CallHook(hooks, 14);

    RunDelayedCalls(DelayedCallManager::kRunStartupFrame);
    TimeManager* time = GetTimeManagerPtr();
    if (time != nullptr && std::fabs(time->GetTimeScale()) <= 0.000001f)
        CallHook(hooks, PlayerLoopHooks::kPhysicsZeroTimeScale);

    DispatchPendingIOSEvents();
    if (MainThreadCallbackQueue* queue = GetMainThreadCallbackQueue())
        queue->ExecuteAll();
    CallHook(hooks, 30);

    s_FrameStats.fixedUpdateCount = RunFixedSteps(hooks, playing);

    if (playing)
    {
        CallHook(hooks, PlayerLoopHooks::kPhysicsAfterFixedStepLoop);
        CallHook(hooks, 7);
    }
    CallHook(hooks, 43);
    CallHook(hooks, 0);
    CallHook(hooks, 32);
    {
        TimedStage timed(s_FrameStats.behaviourUpdate);
        GetBehaviourManager().Update();
        CallHook(hooks, 23);
    }
    RunDelayedCalls(DelayedCallManager::kRunDynamicFrameRate);
    CallHook(hooks, 1);
    if (playing)
    {
        {
            TimedStage timed(s_FrameStats.animation);
            CallHook(hooks, 26);
            CallHook(hooks, PlayerLoopHooks::kLegacyAnimationUpdate);
            CallHook(hooks, 27);
        }
        NetworkUpdateManagers();
        CallHook(hooks, 36);
    }
    CallHook(hooks, PlayerLoopHooks::kParticleSystemStartFrame);
    {
        TimedStage timed(s_FrameStats.behaviourUpdate);
        GetLateBehaviourManager().Update();
        CallHook(hooks, 38);
        CallHook(hooks, 40);
        CallHook(hooks, 24);
    }
    RunDelayedCalls(DelayedCallManager::kRunDynamicFrameRate);
    CallHook(hooks, 14);
    CallHook(hooks, 15);
    CallHook(hooks, 16);
    IAudio* audio = GetIAudio();
    if (audio != nullptr)
        audio->Update();
    CallHook(hooks, PlayerLoopHooks::kLegacyParticlesUpdate);

    if (performRendering && device.IsValidState())
        CallHook(hooks, PlayerLoopHooks::kPhysicsBeforeRender);
    CallHook(hooks, PlayerLoopHooks::kParticleSystemFinishFrame);
    UpdateRenderersBeforeCulling();
    CallHook(hooks, PlayerLoopHooks::kGlobalIlluminationUpdate);

    if (observer != nullptr)
        observer->OnPlayerLoopStep();
    GetPluginMessageQueue().Deliver();
    GetUpdateManager().Update();
    if (observer != nullptr)
        observer->OnPlayerLoopStep();

    if (performRendering && device.IsValidState())
    {
        if (audio != nullptr)
            audio->EndFrame();
        CallHook(hooks, 29);
    }
    CallHook(hooks, 11);
    ExecuteOneMainThreadJob();
    CallHook(hooks, 12);

    // End-of-frame calls run in every frame, rendered or not: coroutines
    // waiting for the end of the frame would otherwise never resume in a
    // frame that does not render.
    if (performRendering)
    {
        TimedStage timed(s_FrameStats.rendering);
        if (batchMode)
            GetRenderManager().UpdateCamerasWithoutRendering();
        else
            PlayerRenderFrame(false);
    }
    PlayerEndOfFrameCalls();
    if (performRendering && !batchMode)
    {
        device.EndFrame();
        PlayerHandleDeviceReset();
    }

    GetCullingScene().ClearIntermediateRenderers();
    GetMemoryManager().FrameMaintenance(false);
    // Script objects the collector found unreachable are finalised here, on
    // the main thread and between frames, so their native clean-up (released
    // coroutine records, freed handles) never runs inside a script call.
    if (ScriptingGetDomain() != nullptr)
        ScriptingRunPendingFinalizers();
    GameCenterDispatchPendingCallback();
    device.NotifyDynamicVBOFrame(device.GetDynamicVBO().AdvanceFrame());
    device.ResetFrameStats();

    s_InsidePlayerLoop = false;
}

void PlayerUpdateFrameTiming()
{
    TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return;
    const int vSyncCount = GetVerticalSyncCount();
    const float rate = GetEffectiveTargetFrameRate(vSyncCount);
    time->SetVSyncFrameRate(vSyncCount > 0 ? (int32_t)rate : 0);
    time->Update();
}

float ComputeEffectiveTargetFrameRate(int targetFrameRate, int vSyncCount, int refreshRate)
{
    float rate;
    if (vSyncCount >= 1)
        rate = (float)(refreshRate > 0 ? refreshRate : kDefaultRefreshRate) / (float)vSyncCount;
    else
        rate = (float)targetFrameRate;
    if (rate <= 0.0f || rate > kMaximumFrameRate)
        return kMaximumFrameRate;
    return rate;
}

float GetEffectiveTargetFrameRate(int vSyncCount)
{
    return ComputeEffectiveTargetFrameRate(s_TargetFrameRate, vSyncCount, GetDisplayRefreshRate());
}

void PlayerUpdateScreenAndInput()
{
    // The screen learns whether the mouse lies on it once the input manager
    // tracks a mouse position.
}

void PlayerRenderFrame(bool presentNow)
{
    GfxDevice& device = GetGfxDevice();
    while (!device.IsValidState())
    {
        if (!device.HandleInvalidState())
        {
            LogError("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
            return;
        }
    }
    RenderManager& renderManager = GetRenderManager();
    renderManager.RenderOffscreenCameras();
    if (!device.IsInsideFrame())
        device.BeginFrame();

    const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    device.SetActiveDisplay(kMainDisplay);
    renderManager.RenderCameras(kMainDisplay);
    if (hooks.renderDisplay != nullptr)
        hooks.renderDisplay(kMainDisplay);
    const bool sRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    if (hooks.guiRepaint != nullptr)
        hooks.guiRepaint(kMainDisplay);
    device.SetSRGBWrite(sRGBWrite);

    device.EndDynamicVBOFrame();
    if (presentNow)
    {
        device.EndFrame();
        device.SetInvertProjectionMatrix(false);
        device.PresentFrame();
    }
}

void PlayerEndOfFrameCalls()
{
    RunDelayedCalls(DelayedCallManager::kEndOfFrame);
    CallHook(GetPlayerLoopHooks(), 41);
}

void PlayerResetGraphicsFrame()
{
    GetGfxDevice().SetInvertProjectionMatrix(false);
    GLESPresentFrame();
    std::memset(&s_FrameStats, 0, sizeof(s_FrameStats));
}

void PlayerHandleDeviceReset()
{
    PlayerResetGraphicsFrame();
}

int GetTargetFrameRate()
{
    return s_TargetFrameRate;
}

int GetTargetFrameRate2()
{
    return s_TargetFrameRate;
}

void SetTargetFrameRate(int framesPerSecond)
{
    s_TargetFrameRate = framesPerSecond;
    KemraNotifyFramerateChange(framesPerSecond);
}

FrameStats& GetFrameStats()
{
    return s_FrameStats;
}

void SleepBriefly()
{
    Thread::Sleep(0.01);
}
