#include "Runtime/iOS/KemraEngineEntries.h"

#include <cstdio>
#include <unistd.h>

#include "Classes/Kemra/KemraApplication.h"
#include "Classes/Kemra/KemraShellServices.h"
#include "Platform/Foundation/DispatchGlobalQueue.h"
#include "Platform/Foundation/MonotonicClock.h"
#include "Platform/Foundation/NSURLConnection.h"
#include "Platform/Foundation/PlayerPrefs.h"
#include "Platform/Metal/MTLDevice.h"
#include "Runtime/Core/CommandLine.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/GfxFrameTime.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Mono/ScriptingStartup.h"
#include "Runtime/Player/Managers/BuildSettings.h"
#include "Runtime/Player/Managers/PlayerSettings.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/iOS/AssetCatalogFileSystemHandler.h"
#include "Runtime/iOS/EGLContextProbe.h"
#include "Runtime/iOS/GLESContext.h"
#include "Runtime/iOS/GameCenterBindings.h"
#include "Runtime/iOS/NotificationBindings.h"
#include "Runtime/iOS/WWWBindings.h"
#include "Runtime/iOS/IOSEvents.h"
#include "Runtime/iOS/IOSFileFlags.h"
#include "Runtime/iOS/IOSInput.h"
#include "Runtime/iOS/IOSPlayerPlatform.h"
#include "Runtime/iOS/KemraShellEntries.h"
#include "Runtime/iOS/MainBundle.h"
#include "Runtime/iOS/MetalDeviceEntries.h"
#include "Runtime/iOS/RenderingAPIs.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

namespace
{
KemraGfxDeviceFactory s_DeviceFactory = nullptr;
// The script runtime's argument vector: one empty argument.
const char* const kScriptingArguments[] = {""};
// The accelerometer is read at most this often a second; 60 is the settings' default.
constexpr int kMaxAccelerometerFrequency = 100;
constexpr int kDefaultAccelerometerFrequency = 60;
bool s_EngineCleanedUp = false;
// The "res:" asset catalog, mounted from start-up to clean-up.
AssetCatalogFileSystemHandler* s_AssetCatalog = nullptr;

void MountAssetCatalog()
{
    if (s_AssetCatalog != nullptr)
        return;
    void* memory = NewWithLabel(sizeof(AssetCatalogFileSystemHandler), kMemPermanent, 16, __FILE__, __LINE__);
    s_AssetCatalog = new (memory) AssetCatalogFileSystemHandler("res:");
    GetVirtualFileSystem().Mount(s_AssetCatalog);
}

void UnmountAssetCatalog()
{
    if (s_AssetCatalog == nullptr)
        return;
    GetVirtualFileSystem().Unmount(s_AssetCatalog);
    KEMRA_DELETE(s_AssetCatalog, kMemPermanent);
    s_AssetCatalog = nullptr;
}

// The web requests' threads (the pooled thread that runs a connection and
// the loading thread) let go of a cancelled request on their own time, and
// what they free goes through the engine's allocators: by the end of the
// player's clean-up every request is cancelled, so they are waited for here,
// before the allocators go. Bounded: a load that will not end leaves a
// warning rather than a player that never exits.
constexpr double kWebThreadsEndSeconds = 5.0;

void WaitForWebThreadsToEnd()
{
    if (!DispatchGlobalQueue::Drain(kWebThreadsEndSeconds) || !NSURLConnection::WaitForLoadsToEnd(kWebThreadsEndSeconds))
        LogWarning("Web requests still running at shutdown");
}

[[noreturn]] void FailStartup(const char* reason)
{
    std::printf("   %s\n", reason);
    // Engine threads are alive: no static destructor may run under them.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
}

// OpenGL ES 2 and 3 when Mesa's EGL makes a context of that version (the
// OS-version checks of the device answer "new enough" here); the OpenGL ES
// device then renders through Mesa's software rasteriser. Metal when the
// recording Metal layer gives a device ($KEMRA_METAL=0 makes it give none).
bool HostCanMake(int api)
{
    if (api == kKemraRenderingAPIOpenGLES2)
        return CanCreateGLESContext(2);
    if (api == kKemraRenderingAPIOpenGLES3)
        return CanCreateGLESContext(3);
    if (api == kKemraRenderingAPIMetal)
    {
        MTLDevice* device = MTLCreateSystemDefaultDeviceObject();
        const bool made = device != nullptr;
        MTLRelease(device);
        return made;
    }
    return false;
}

// The screen's rotation mask and requested orientation from the player settings.
void SetupScreenOrientation()
{
    PlayerSettings* player = GetPlayerSettings2();
    ScreenManager* screen = GetScreenManagerPtr();
    if (player == nullptr || screen == nullptr)
        return;
    StartupScreenOrientation settings;
    settings.portrait = player->allowedAutorotateToPortrait;
    settings.portraitUpsideDown = player->allowedAutorotateToPortraitUpsideDown;
    settings.landscapeRight = player->allowedAutorotateToLandscapeRight;
    settings.landscapeLeft = player->allowedAutorotateToLandscapeLeft;
    settings.defaultOrientation = player->defaultScreenOrientation;
    ApplyStartupScreenOrientation(settings, *screen);
}
}

void ApplyStartupScreenOrientation(const StartupScreenOrientation& settings, ScreenManager& screen)
{
    const bool flags[4] = {settings.portrait, settings.portraitUpsideDown, settings.landscapeRight, settings.landscapeLeft};
    screen.SetAutorotationFromPlayerSettings(flags);
    // The settings count portrait, upside down, right, left, then
    // auto-rotation, which only the launch asks for.
    constexpr int kAutorotationSetting = 4;
    if (settings.defaultOrientation == kAutorotationSetting)
        screen.SetRequestedOrientation(ScreenManager::kAutorotation);
    else
        screen.SetDefaultOrientationFromPlayerSettings(settings.defaultOrientation);
}

void KemraSetGfxDeviceFactory(KemraGfxDeviceFactory factory)
{
    s_DeviceFactory = factory;
}

extern "C" int KemraGetRenderingAPIs(int capacity, int* outList)
{
    const BuildSettings* build = GetBuildSettingsIfLoaded();
    return build != nullptr
        ? KemraMapRenderingAPIs(capacity, outList, build->GetGraphicsAPIs().data(), (int)build->GetGraphicsAPIs().size())
        : KemraMapRenderingAPIs(capacity, outList, nullptr, 0);
}

namespace
{
// The rendering interface for the device: the shell's choice; the engine
// started without the shell application (its own tests, tools) takes the
// first interface of the build's list this host can make, as the shell would.
int RenderingAPIForDevice()
{
    if (KemraGetAppHooks() != nullptr)
        return KemraSelectedRenderingAPI();
    int apis[3] = {};
    const int count = KemraGetRenderingAPIs(3, apis);
    for (int i = 0; i < count; ++i)
    {
        if (HostCanMake(apis[i]))
            return apis[i];
    }
    return 0;
}
}

extern "C" void KemraSetupCommandLine(int argc, const char* argv[])
{
    InstallIOSLocalFileSystemHooks();
    RuntimeInitialize();
    ParseCommandLine(argc, argv);
}

AssetCatalogFileSystemHandler* KemraGetAssetCatalogHandler()
{
    return s_AssetCatalog;
}

bool KemraRefuseAfterCleanup(const char* entry)
{
    if (!s_EngineCleanedUp)
        return false;
    LogWarning(FormatString("%s called after KemraCleanupEngine: ignored", entry));
    return true;
}

extern "C" void KemraInitEngineNoGraphics(const char* bundlePath)
{
    s_EngineCleanedUp = false;
    // The platform side joins the player before any of its start-up runs.
    InstallIOSPlayerPlatform();
    const EngineString bundle = bundlePath != nullptr ? bundlePath : "";
    const EngineString dataFolder = AppendPathName(bundle, "Data");
    const EngineString managedFolder = AppendPathName(dataFolder, "Managed");
    if (!InitializeScripting(
            managedFolder.c_str(), managedFolder.c_str(), 1, kScriptingArguments, &RegisterAllInternalCalls))
        FailStartup("COVANE intialization failed");
    RegisterGameCenterBindings();
    RegisterWWWBindings();
    RegisterNotificationBindings();
    MountAssetCatalog();
    // The quality level is a preference: the file is open before the player reads it.
    LoadMainBundleInfo(bundle.c_str());
    OpenPreferencesForMainBundle();
    if (!PlayerInitEngineNoGraphics(dataFolder.c_str(), bundle.c_str()))
        FailStartup("engine intialization failed");
    SetupScreenOrientation();
}

extern "C" void KemraInitEngineGraphics(void)
{
    // Device creation reads the chosen interface from the device layer.
    SetSelectedRenderingAPI(RenderingAPIForDevice());
    if (s_DeviceFactory != nullptr)
    {
        const int api = GetSelectedRenderingAPI();
        if (GfxDevice* device = api != 0 ? s_DeviceFactory(api) : nullptr)
            SetGfxDevice(device);
        if (!IsGfxDevicePresent())
            FailStartup("gfx device intialization failed");
    }
    else if (CreateGfxDevice(0) == nullptr)
        FailStartup("gfx device intialization failed");
    KemraNotifyGfxInited();
    if (!PlayerInitEngineGraphics())
        FailStartup("gfx intialization failed");
    static const KemraMotionHooks kMotionHooks = {&KemraGetAccelerometerFrequency, &KemraReportAccelerometer,
        &KemraSetGyroRotationRate, &KemraSetGyroRotationRateUnbiased, &KemraSetGravity, &KemraSetUserAcceleration,
        &KemraSetAttitude, &KemraSetJoystickAxis, &KemraSetJoystickButton, &KemraGetKeyCodeByName, &KemraSetLastLocation,
        &KemraSetLastHeading};
    KemraSetMotionHooks(&kMotionHooks);
    KemraStartMotionSensors();
    InitTouches();
}

extern "C" void KemraLoadFirstLevel(void)
{
    PlayerStartFirstScene();
    // Loading the first scene is not a frame: the frame time starts afresh.
    RestartGfxFrameTime(GetTimeSinceStartup());
}

extern "C" void KemraCleanupEngine(void)
{
    if (KemraRefuseAfterCleanup("KemraCleanupEngine"))
        return;
    s_EngineCleanedUp = true;
    // No sample may reach the accelerometer store while the engine goes.
    KemraStopMotionSensors();
    UnmountAssetCatalog();
    PlayerCleanup(true);
    WaitForWebThreadsToEnd();
    // The shell made the device; it goes once the engine no longer uses it,
    // and the display's surface after it.
    DestroyGfxDevice();
    ReleaseFinalBlitMetal();
    ForgetAllMetalViews();
    GLESDestroyMasterContext();
    RuntimeCleanup();
}

extern "C" void KemraSetConsolePrintHook(KemraConsolePrintHook hook)
{
    SetConsolePrintHook(hook);
}

extern "C" void KemraSetLogEntryHandler(KemraConsolePrintHook handler)
{
    KemraSetConsolePrintHook(handler);
}

extern "C" void KemraPause(int paused)
{
    if (KemraRefuseAfterCleanup("KemraPause"))
        return;
    PlayerSetPauseState(paused != 0 ? kPlayerPaused : kPlayerRunning, true);
    // Every pause and resume saves: the process may be killed while paused.
    PlayerPrefsSync();
}

extern "C" int KemraIsPaused(void)
{
    return PlayerGetPauseState() == kPlayerPaused ? 1 : 0;
}

extern "C" void KemraWillResignActive(void)
{
    if (!KemraRefuseAfterCleanup("KemraWillResignActive"))
        QueueWillResignActiveEvent();
}

extern "C" void KemraDidBecomeActive(void)
{
    if (!KemraRefuseAfterCleanup("KemraDidBecomeActive"))
        QueueDidBecomeActiveEvent();
}

extern "C" void KemraNotifyFocusChanged(int focused)
{
    if (!KemraRefuseAfterCleanup("KemraNotifyFocusChanged"))
        NotifyApplicationFocus(focused != 0);
}

extern "C" void KemraShowKeyboardIfRequested(void)
{
    if (!KemraRefuseAfterCleanup("KemraShowKeyboardIfRequested"))
        ShowKeyboardIfRequested();
}

extern "C" void KemraUpdateInput(void)
{
    if (KemraRefuseAfterCleanup("KemraUpdateInput") || KemraIsPaused())
        return;
    KemraUpdateGyroscopeData(0);
    UpdateTouches();
}

extern "C" int KemraGetChosenRenderingAPI(void)
{
    return GetSelectedRenderingAPI();
}

// The stored settings come from a file that may be damaged: a value outside
// what the shell knows is its default where it is read.
extern "C" int KemraGetAccelerometerFrequency(void)
{
    const PlayerSettings* player = GetPlayerSettings2();
    if (player == nullptr)
        return 0;
    const int frequency = player->accelerometerFrequency;
    return frequency >= 0 && frequency <= kMaxAccelerometerFrequency ? frequency : kDefaultAccelerometerFrequency;
}

extern "C" int KemraUseOSAutorotation(void)
{
    const PlayerSettings* player = GetPlayerSettings2();
    return player != nullptr && player->useOSAutorotation ? 1 : 0;
}

extern "C" int KemraDisableDepthAndStencilBuffers(void)
{
    const PlayerSettings* player = GetPlayerSettings2();
    return player != nullptr && player->disableDepthAndStencilBuffers ? 1 : 0;
}

extern "C" int KemraGetTargetAntiAliasing(int defaultSamples)
{
    const QualitySettings* quality = static_cast<const QualitySettings*>(GetManagerFromContext(kQualitySettings));
    const int samples = quality != nullptr ? quality->GetCurrentAntiAliasing() : defaultSamples;
    return samples < 0 ? 0 : (samples > 4 ? 4 : samples);
}

extern "C" int KemraIsLinearColorSpace(void)
{
    return GetActiveColorSpace() == kLinearColorSpace ? 1 : 0;
}

extern "C" int KemraGetAppInBackgroundBehavior(void)
{
    // 0 custom, 1 suspend, 2 exit.
    const PlayerSettings* player = GetPlayerSettings2();
    const int behaviour = player != nullptr ? player->iosAppInBackgroundBehavior : 0;
    return behaviour >= 0 && behaviour <= 2 ? behaviour : 0;
}
