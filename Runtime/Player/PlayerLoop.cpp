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
#include "Runtime/Files/BackgroundJobQueue.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/SubstanceSystem.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Network/NetworkManagers.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/Modules/PlayerLoopHooks.h"
#include "Runtime/Player/Managers/BuildSettings.h"
#include "Runtime/Player/Managers/GUIEventManager.h"
#include "Runtime/Player/Managers/InputManager.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Player/PlayerPlatformHooks.h"
#include "Runtime/Serialize/PreloadManager.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "artifacts/generated/common/runtime/KemraEngineApplicationBindings.h"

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

inline void CallHook(const PlayerLoopHooks& hooks, PlayerLoopHooks::Entry entry)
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

// The frame's phases, in the order PlayerLoop runs them.

void RunFrameStart(const PlayerLoopHooks& hooks)
{
    PlayerUpdateFrameTiming();
    CallHook(hooks, PlayerLoopHooks::kFrameStart);
    CallHook(hooks, PlayerLoopHooks::kFrameStartLate);
    CallHook(hooks, PlayerLoopHooks::kGuardedFrameStart);
    CallHook(hooks, PlayerLoopHooks::kAfterGuardedFrameStart);
    CallHook(hooks, PlayerLoopHooks::kBeforeMainThreadQueue);
    // The first frame makes the background queue and starts its workers.
    GetMainThreadQueue().Drain();
    // Resolution requests of the last frame take effect before anything
    // reads the screen's size in this one.
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->ApplyRequestedResolution();
}

// Web requests, finished loads, visibility and the caches that age by frame.
void RunLoadingAndCaches(const PlayerLoopHooks& hooks, const PlayerPlatformHooks& platform, bool performRendering)
{
    RunPlayerPlatformStep(platform.updateWebRequests);
    GetPreloadManager().UpdatePreloading();
    ProcessAsyncUploads();
    if (performRendering)
        GetCullingScene().NotifyVisibility();
    if (TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool())
        pool->GarbageCollect(kTemporaryRenderTextureFrames);
    CallHook(hooks, PlayerLoopHooks::kTextMeshGarbageCollect);
    CallHook(hooks, PlayerLoopHooks::kAfterTextMeshAndLateDelayedCalls);
}

void RunProcessInput(bool playing)
{
    if (!playing)
        return;
    if (InputManager* input = GetInputManagerPtr())
        input->ProcessInput();
}

// The work queued for the start of this frame: delayed calls, the platform's
// events, the main-thread callbacks, then the director's frame preparation.
void RunQueuedWork(const PlayerLoopHooks& hooks, const PlayerPlatformHooks& platform)
{
    RunDelayedCalls(DelayedCallManager::kRunStartupFrame);
    TimeManager* time = GetTimeManagerPtr();
    if (time != nullptr && std::fabs(time->GetTimeScale()) <= 0.000001f)
        CallHook(hooks, PlayerLoopHooks::kPhysicsZeroTimeScale);

    RunPlayerPlatformStep(platform.dispatchEvents);
    if (MainThreadCallbackQueue* queue = GetMainThreadCallbackQueue())
        queue->ExecuteAll();
    CallHook(hooks, PlayerLoopHooks::kDirectorPrepareFrame);
}

// One fixed step of the simulation while the world plays; `first` for the
// frame's first step.
void RunFixedStep(const PlayerLoopHooks& hooks, bool first)
{
    CallHook(hooks, PlayerLoopHooks::kDirectorFixedStep);
    if (first)
        CallHook(hooks, PlayerLoopHooks::kPhysicsFirstFixedStep);
    if (IAudio* audio = GetIAudio())
        audio->FixedUpdate();
    {
        TimedStage timed(s_FrameStats.fixedBehaviourUpdate);
        GetFixedBehaviourManager().Update();
        CallHook(hooks, PlayerLoopHooks::kDirectorFixedUpdate);
    }
    {
        TimedStage timed(s_FrameStats.animation);
        CallHook(hooks, PlayerLoopHooks::kLegacyAnimationUpdate);
    }
    CallHook(hooks, PlayerLoopHooks::kFixedStepAfterAnimation);
    {
        TimedStage timed(s_FrameStats.fixedPhysics);
        CallHook(hooks, PlayerLoopHooks::kPhysicsFixedStep);
        CallHook(hooks, PlayerLoopHooks::kFixedStepAfterPhysics);
    }
    CallHook(hooks, PlayerLoopHooks::kDirectorAfterFixedPhysics);
    RunDelayedCalls(DelayedCallManager::kRunFixedFrameRate);
}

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
            RunFixedStep(hooks, steps == 0);
        ++steps;
    }
    return steps;
}

void RunAfterFixedSteps(const PlayerLoopHooks& hooks, bool playing)
{
    if (!playing)
        return;
    CallHook(hooks, PlayerLoopHooks::kPhysicsAfterFixedStepLoop);
    CallHook(hooks, PlayerLoopHooks::kAfterFixedStepLoop);
}

// The scripts' mouse messages, while the world plays and the build uses
// them: SendMouseEvents.DoSendMouseEvents(1), cameras drawing into a texture
// skipped. An exception is logged and the frame goes on.
void RunScriptMouseEvents(bool playing)
{
    if (!playing)
        return;
    const BuildSettings* settings = GetBuildSettingsIfLoaded();
    if (settings == nullptr || !settings->usesOnMouseEvents)
        return;
    const CommonScriptingClasses* common = GetCommonScriptingClassesIfFilled();
    if (common == nullptr || !ScriptingMethodHasBody(common->doSendMouseEvents))
        return;
    ScriptingInvocation invocation(common->doSendMouseEvents);
    invocation.arguments.AddInt(1);
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception, false);
}

// The scripts' Update, then the coroutines waiting for the next frame.
void RunScriptUpdate(const PlayerLoopHooks& hooks, bool playing)
{
    CallHook(hooks, PlayerLoopHooks::kGUIProcessEvents);
    RunScriptMouseEvents(playing);
    CallHook(hooks, PlayerLoopHooks::kBeforeScriptUpdate);
    CallHook(hooks, PlayerLoopHooks::kTreeWindUpdate);
    {
        TimedStage timed(s_FrameStats.behaviourUpdate);
        GetBehaviourManager().Update();
        CallHook(hooks, PlayerLoopHooks::kDirectorUpdate);
    }
    RunDelayedCalls(DelayedCallManager::kRunDynamicFrameRate);
    CallHook(hooks, PlayerLoopHooks::kAfterUpdateDelayedCalls);
}

// While the world plays: the frame's animation between the director's
// animation phases, then the network managers.
void RunAnimationAndNetwork(const PlayerLoopHooks& hooks, bool playing)
{
    if (!playing)
        return;
    {
        TimedStage timed(s_FrameStats.animation);
        CallHook(hooks, PlayerLoopHooks::kDirectorBeforeAnimation);
        CallHook(hooks, PlayerLoopHooks::kLegacyAnimationUpdate);
        CallHook(hooks, PlayerLoopHooks::kDirectorAfterAnimation);
    }
    NetworkUpdateManagers();
    CallHook(hooks, PlayerLoopHooks::kAfterNetworkUpdate);
}

// The particle systems start their frame, then the scripts' LateUpdate and
// the coroutines waiting on it.
void RunLateUpdate(const PlayerLoopHooks& hooks)
{
    CallHook(hooks, PlayerLoopHooks::kParticleSystemStartFrame);
    {
        TimedStage timed(s_FrameStats.behaviourUpdate);
        GetLateBehaviourManager().Update();
        CallHook(hooks, PlayerLoopHooks::kAfterLateUpdate);
        CallHook(hooks, PlayerLoopHooks::kBeforeDirectorLateUpdate);
        CallHook(hooks, PlayerLoopHooks::kDirectorLateUpdate);
    }
    RunDelayedCalls(DelayedCallManager::kRunDynamicFrameRate);
    CallHook(hooks, PlayerLoopHooks::kAfterTextMeshAndLateDelayedCalls);
    CallHook(hooks, PlayerLoopHooks::kAfterLateFrameHook);
    CallHook(hooks, PlayerLoopHooks::kBeforeAudioUpdate);
}

// The modules' frame updates and the renderers' before culling.
void RunModuleUpdates(const PlayerLoopHooks& hooks, IAudio* audio, GfxDevice& device, bool performRendering)
{
    if (audio != nullptr)
        audio->Update();
    CallHook(hooks, PlayerLoopHooks::kLegacyParticlesUpdate);
    if (SubstanceSystem* substance = GetSubstanceSystem())
        substance->Update(false);
    if (performRendering && device.IsValidState())
        CallHook(hooks, PlayerLoopHooks::kPhysicsBeforeRender);
    CallHook(hooks, PlayerLoopHooks::kParticleSystemFinishFrame);
    UpdateRenderersBeforeCulling();
    CallHook(hooks, PlayerLoopHooks::kGlobalIlluminationUpdate);
}

// The plug-in messages and the additional update list, watched on both sides.
void RunAdditionalUpdates(const PlayerPlatformHooks& platform, IPlayerLoopObserver* observer)
{
    if (observer != nullptr)
        observer->OnPlayerLoopStep();
    RunPlayerPlatformStep(platform.deliverPluginMessages);
    GetUpdateManager().Update();
    if (observer != nullptr)
        observer->OnPlayerLoopStep();
}

// The audio's end of frame and the director's last phase, then one
// main-thread job.
void RunBeforeRender(const PlayerLoopHooks& hooks, IAudio* audio, GfxDevice& device, bool performRendering)
{
    if (performRendering && device.IsValidState())
    {
        if (audio != nullptr)
            audio->VideoTexturesUpdate();
        CallHook(hooks, PlayerLoopHooks::kDirectorBeforeRender);
    }
    CallHook(hooks, PlayerLoopHooks::kBeforeMainThreadJob);
    ExecuteOneMainThreadJob();
    CallHook(hooks, PlayerLoopHooks::kAfterMainThreadJob);
}

void RenderAndPresent(GfxDevice& device, bool batchMode, bool performRendering)
{
    // End-of-frame calls run in every frame, rendered or not: coroutines
    // waiting for the end of the frame would otherwise never resume in a
    // frame that does not render.
    if (performRendering)
    {
        TimedStage timed(s_FrameStats.rendering);
        if (batchMode)
        {
            GetRenderManager().UpdateCamerasWithoutRendering();
            // The frame's skinning jobs end although nothing draws them.
            device.EndAllGeometryJobs();
        }
        else
            PlayerRenderFrame(false);
    }
    PlayerEndOfFrameCalls();
    if (performRendering && !batchMode)
    {
        device.EndFrame();
        PlayerPresentFrame();
    }
}

// The per-frame clean-up once the frame is out.
void RunFrameCleanup(GfxDevice& device, const PlayerPlatformHooks& platform)
{
    GetCullingScene().ClearIntermediateRenderers();
    RenderManager::ClearCameraIntermediateRenderers();
    if (InputManager* input = GetInputManagerPtr())
        input->NextFrame();
    GetGUIEventManager().Clear();
    Shader::ProcessPendingSubShaderSelection();
    GetMemoryManager().FrameMaintenance(false);
    // Script objects the collector found unreachable are finalised here, on
    // the main thread and between frames, so their native clean-up (released
    // coroutine records, freed handles) never runs inside a script call.
    if (ScriptingGetDomain() != nullptr)
        ScriptingRunPendingFinalizers();
    RunPlayerPlatformStep(platform.dispatchServiceResult);
    device.NotifyDynamicVBOFrame(uint16_t(DynamicVBO::AdvanceFrame()));
    device.ResetFrameStats();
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
    const PlayerPlatformHooks& platform = GetPlayerPlatformHooks();
    GfxDevice& device = GetGfxDevice();

    RunFrameStart(hooks);
    if (!batchMode)
        PlayerUpdateScreenAndInput();
    const bool playing = IsWorldPlaying();
    RunLoadingAndCaches(hooks, platform, performRendering);
    RunProcessInput(playing);
    RunQueuedWork(hooks, platform);

    s_FrameStats.fixedUpdateCount = RunFixedSteps(hooks, playing);
    RunAfterFixedSteps(hooks, playing);

    RunScriptUpdate(hooks, playing);
    RunAnimationAndNetwork(hooks, playing);
    RunLateUpdate(hooks);
    IAudio* audio = GetIAudio();
    RunModuleUpdates(hooks, audio, device, performRendering);
    RunAdditionalUpdates(platform, observer);
    RunBeforeRender(hooks, audio, device, performRendering);

    RenderAndPresent(device, batchMode, performRendering);
    RunFrameCleanup(device, platform);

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
    ScreenManager* screen = GetScreenManagerPtr();
    const InputManager* input = GetInputManagerPtr();
    if (screen == nullptr || input == nullptr)
        return;
    const float* position = input->GetMousePosition();
    screen->SetPointerInsideScreen(position[0] >= 0.0f && position[1] >= 0.0f &&
        position[0] <= (float)screen->GetWidth() && position[1] <= (float)screen->GetHeight());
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
    // The off-screen cameras leave their targets bound; the displays draw into the back buffer.
    RenderTexture::SetActive(nullptr);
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

    device.EndAllGeometryJobs();
    if (presentNow)
    {
        device.EndFrame();
        PlayerPresentFrame();
    }
}

void PlayerEndOfFrameCalls()
{
    RunDelayedCalls(DelayedCallManager::kEndOfFrame);
    CallHook(GetPlayerLoopHooks(), PlayerLoopHooks::kEndOfFrame);
}

void PlayerPresentFrame()
{
    GfxDevice& device = GetGfxDevice();
    device.SetInvertProjectionMatrix(false);
    if (void (*present)() = GetPlayerPlatformHooks().presentFrame)
        present();
    else
        device.PresentFrame();
    std::memset(&s_FrameStats, 0, sizeof(s_FrameStats));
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

void InstallFrameRateBindingHooks()
{
    static const ApplicationBindingHooks kHooks = {&GetTargetFrameRate, &SetTargetFrameRate};
    SetApplicationBindingHooks(&kHooks);
}

FrameStats& GetFrameStats()
{
    return s_FrameStats;
}

void SleepBriefly()
{
    Thread::Sleep(0.01);
}
