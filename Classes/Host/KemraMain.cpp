// kemra-player: the shell's process entry. Starts the shell and hands the
// process to the application object with the KemraAppController delegate,
// which starts the engine on the player data of the bundle folder
// (`-bundle <folder>`, else $KEMRA_BUNDLE_PATH, else the executable's folder)
// and runs one engine frame per display-link tick. This build of the
// controller reports the first scene's game objects and level managers and
// ends the run after `-frames N` frames as a script's quit would; every end
// (a script's quit, `-frames`, a window close, SIGINT, SIGTERM) prints one
// summary line while the engine still answers. `-screenshot FILE` writes the
// picture of the last frame of a `-frames N` run (else of the first
// presented frame) as an RGB PNG file; a screenshot that was asked for and
// not written makes the run fail (exit code 3). `-help` prints the usage
// text and exits before anything starts. `-frame-time S` runs the engine on a
// clock that advances exactly S seconds a frame, and `-random-seed N` seeds
// the engine's random state before the first scene: together they make a
// run repeat frame for frame.
#include <cerrno>
#include <cmath>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <vector>
#include <unistd.h>

#include "Classes/Host/KemraAppController.h"
#include "Classes/Host/KemraDeviceInput.h"
#include "Classes/Host/KemraShellStartup.h"
#include "Classes/Host/PlayerUsage.h"
#include "Classes/Kemra/KemraFrameCallbacks.h"
#include "Classes/Kemra/KemraPaths.h"
#include "Classes/Kemra/KemraShellServices.h"
#include "Classes/Media/AdWrappers.h"
#include "Classes/Media/KemraADBanner.h"
#include "Classes/Media/MPVideoPlayback.h"
#include "Classes/Media/MediaHostHooks.h"
#include "Classes/Net/WWWConnection.h"
#include "Platform/AVFoundation/AVPlayer.h"
#include "Platform/AVKit/AVPlayerViewController.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Runtime/Camera/RenderRecord.h"
#include "Runtime/Core/CommandLine.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/RandomState.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GI/GIRealtimeDebug.h"
#include "Runtime/Graphics/ImageEncoding.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/Managers/PlayerClasses.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/PlayerFrame.h"
#include "Runtime/iOS/ScreenshotCapture.h"

namespace
{
// The names of the game objects alive after the first scene's load, in
// instance-ID order, and the scene's level managers. Objects hidden from the
// hierarchy are the engine's own (the renderers' identity transform), and
// persistent ones are assets (prefabs the resources keep loaded): neither is
// the scene's.
void PrintLoadedGameObjects()
{
    constexpr int kHideInHierarchy = 1;
    // A scene of thousands of objects must not print a wall of text: the
    // line names the first few and counts the rest.
    constexpr size_t kNamedGameObjects = 10;
    InstanceIDArray ids;
    Object::FindInstanceIDsOfClass(GameObject::kClassID, ids, true);
    std::string names;
    size_t count = 0;
    for (int32_t id : ids)
    {
        const Object* object = Object::IDToPointer(id);
        if (object == nullptr || object->IsPersistent() || (object->GetHideFlags() & kHideInHierarchy) != 0)
            continue;
        if (count < kNamedGameObjects)
        {
            if (!names.empty())
                names += ", ";
            names += object->GetName();
        }
        ++count;
    }
    if (count > kNamedGameObjects)
        names += " and " + std::to_string(count - kNamedGameObjects) + " more";
    std::printf("First scene loaded: %zu game object(s): %s\n", count, names.c_str());

    // Read from "level0" (instance IDs of the file, positive), or made
    // because it had none (run-time IDs, negative).
    std::string managers;
    for (int slot = kSceneSettings; slot <= kNavMeshSettings; ++slot)
    {
        if (const Object* manager = GetManagerFromContext(slot))
        {
            if (!managers.empty())
                managers += ", ";
            managers += std::string(manager->GetClassName()) + (manager->GetInstanceID() > 0 ? " (stored)" : " (made)");
        }
    }
    std::printf("Level managers: %s\n", managers.c_str());
    // The run goes on for as long as it is not stopped: what it loaded shows now.
    std::fflush(stdout);
}

// The word after the switch `-frames` as given: the command line's own
// values stop at a word starting with '-', which would hide "-1".
std::string RawFramesValue(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (strcasecmp(argv[i], "-frames") == 0)
            return i + 1 < argc ? std::string(argv[i + 1]) : std::string();
    return std::string();
}

// `-frames N`: N a whole number from 1 up; 0 when the switch is absent, -1
// (with the message printed) when its value is not such a number.
int ParseFrameLimit(int argc, char** argv)
{
    if (!HasCommandLineArgument("frames"))
        return 0;
    const std::string value = RawFramesValue(argc, argv);
    char* end = nullptr;
    errno = 0;
    const long frames = std::strtol(value.c_str(), &end, 10);
    const bool digitsOnly = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
    if (!digitsOnly || errno != 0 || *end != '\0' || frames < 1 || frames > INT_MAX)
    {
        std::fprintf(stderr, "kemra-player: -frames needs a whole number of frames from 1 up, not '%s'\n",
            value.c_str());
        return -1;
    }
    return (int)frames;
}

int s_FrameLimit = 0;

// `-frame-time S`: the frames run so far times S, 0 without the switch.
double s_FrameTime = 0.0;
long long s_ClockFrames = 0;

double FrameClock()
{
    return (double)s_ClockFrames * s_FrameTime;
}

// The display ticks so far times S: the frame clock, but counting on while
// the engine is paused.
long long s_DisplayTicks = 0;

double TickClock()
{
    return (double)s_DisplayTicks * s_FrameTime;
}

// `-frame-time S`: S seconds from above 0 up to 1; false (with the message
// printed) for any other value.
bool ReadFrameTime()
{
    if (!HasCommandLineArgument("frame-time"))
        return true;
    const EngineString value = GetFirstValueForArgument("frame-time");
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(value.c_str(), &end);
    if (value.empty() || errno != 0 || *end != '\0' || !std::isfinite(seconds) || seconds <= 0.0 || seconds > 1.0)
    {
        std::fprintf(stderr, "kemra-player: -frame-time needs a number of seconds above 0 and at most 1, not '%s'\n",
            value.c_str());
        return false;
    }
    s_FrameTime = seconds;
    SetPlatformTimeFunction(&FrameClock);
    // Movies play on the display's ticks at the same step: they run on while
    // the engine is paused under them, and a run repeats frame for frame.
    AVPlayer::SetClock(&TickClock);
    return true;
}

// `-random-seed N`: N a whole number from 0 to 4294967295; false (with the
// message printed) for any other value.
bool ReadRandomSeed()
{
    if (!HasCommandLineArgument("random-seed"))
        return true;
    const EngineString value = GetFirstValueForArgument("random-seed");
    char* end = nullptr;
    errno = 0;
    const unsigned long long seed = std::strtoull(value.c_str(), &end, 10);
    const bool digitsOnly = !value.empty() && value.find_first_not_of("0123456789") == EngineString::npos;
    if (!digitsOnly || errno != 0 || *end != '\0' || seed > 0xFFFFFFFFull)
    {
        std::fprintf(stderr, "kemra-player: -random-seed needs a whole number from 0 to 4294967295, not '%s'\n",
            value.c_str());
        return false;
    }
    GetGlobalRandom()->SetSeed((uint32_t)seed);
    return true;
}
// `-gi-debug-type N`: the GI texture type the debug view shows, 0 to 7
// (3, irradiance, without the switch); false (with the message printed) for
// any other value.
int s_GIDebugType = 3;

bool ReadGIDebugType()
{
    if (!HasCommandLineArgument("gi-debug-type"))
        return true;
    const EngineString value = GetFirstValueForArgument("gi-debug-type");
    if (value.size() != 1 || value[0] < '0' || value[0] > '7')
    {
        std::fprintf(stderr, "kemra-player: -gi-debug-type needs a GI texture type from 0 to 7, not '%s'\n",
            value.c_str());
        return false;
    }
    s_GIDebugType = value[0] - '0';
    return true;
}

// `-gi-debug-renderer NAME`: once the first scene is loaded, the real-time
// GI debug view watches the renderer of its game object NAME, which the
// scene's GI mapping must list; a message names one it cannot watch.
void WatchGIDebugRenderer()
{
    if (!HasCommandLineArgument("gi-debug-renderer") || !HasGIRealtimeState())
        return;
    const EngineString name = GetFirstValueForArgument("gi-debug-renderer");
    InstanceIDArray ids;
    Object::FindInstanceIDsOfClass(GameObject::kClassID, ids, true);
    GIRealtimeState& state = GetGIRealtimeState();
    for (int32_t id : ids)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::IDToPointer(id));
        Renderer* renderer = gameObject != nullptr && name == gameObject->GetName()
            ? gameObject->QueryComponent<Renderer>()
            : nullptr;
        if (renderer != nullptr && SelectGIRealtimeRenderer(state, renderer->GetInstanceID()))
        {
            state.textureType = s_GIDebugType;
            return;
        }
    }
    std::fprintf(stderr, "kemra-player: -gi-debug-renderer: no real-time GI renderer of a game object '%s'\n",
        name.c_str());
}

// `-screenshot FILE`, empty without it.
std::string s_ScreenshotPath;
// `-supersize N`: the screenshot at N times the screen's size in each direction.
int s_SuperSize = 1;

// `-supersize N`: N a whole number from 1 up; false (with the message
// printed) for any other value.
bool ReadSuperSize()
{
    if (!HasCommandLineArgument("supersize"))
        return true;
    const EngineString value = GetFirstValueForArgument("supersize");
    char* end = nullptr;
    errno = 0;
    const long factor = std::strtol(value.c_str(), &end, 10);
    const bool digitsOnly = !value.empty() && value.find_first_not_of("0123456789") == EngineString::npos;
    if (!digitsOnly || errno != 0 || *end != '\0' || factor < 1 || factor > INT_MAX)
    {
        std::fprintf(stderr, "kemra-player: -supersize needs a whole number from 1 up, not '%s'\n", value.c_str());
        return false;
    }
    s_SuperSize = (int)factor;
    return true;
}

// `-screenshot FILE` (with `-supersize N`): under -batchmode the engine
// draws nothing, so there is nothing to capture. False for a bad factor.
bool ReadScreenshotRequest()
{
    if (!ReadSuperSize())
        return false;
    const EngineString path = GetFirstValueForArgument("screenshot");
    if (path.empty())
        return true;
    if (IsBatchmode())
    {
        std::fprintf(stderr, "kemra-player: -screenshot is ignored with -batchmode (nothing is drawn)\n");
        return true;
    }
    s_ScreenshotPath = path.c_str();
    // Without a frame limit the first presented frame is the one captured.
    if (s_FrameLimit == 0)
        RequestScreenshotCapture(s_ScreenshotPath.c_str(), s_SuperSize);
    return true;
}

// The exit code of a run whose screenshot was asked for and not written: a
// script or CI must notice.
constexpr int kScreenshotFailedExitCode = 3;

// A scripted `screenshot FILE` line: the frame of its tick is captured, and
// what its cameras drew is written beside it as FILE.json for a checker.
void CaptureScriptedScreenshot(const char* path)
{
    if (IsBatchmode())
    {
        std::fprintf(stderr, "kemra-player: screenshot %s is ignored with -batchmode (nothing is drawn)\n", path);
        return;
    }
    RequestScreenshotCapture(path);
    RequestRenderRecord((std::string(path) + ".json").c_str());
}

// `-rendering-size WxH`, 0 x 0 without it.
int s_RenderingWidth = 0;
int s_RenderingHeight = 0;

// `-rendering-size WxH`: whole pixels from 1 to 16384 a side; false (with the
// message printed) for any other value.
bool ReadRenderingSize()
{
    if (!HasCommandLineArgument("rendering-size"))
        return true;
    const EngineString value = GetFirstValueForArgument("rendering-size");
    double width = 0.0, height = 0.0;
    if (!UIParseSizeArgument(value.c_str(), width, height))
    {
        std::fprintf(stderr, "kemra-player: -rendering-size needs WxH in whole pixels, not '%s'\n", value.c_str());
        return false;
    }
    s_RenderingWidth = int(width);
    s_RenderingHeight = int(height);
    return true;
}

// Asks for the rendering size as a script's resolution request would; the
// frame applies it.
void RequestRenderingSize()
{
    if (s_RenderingWidth == 0)
        return;
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->RequestResolution(s_RenderingWidth, s_RenderingHeight, 1, -1);
    s_RenderingWidth = 0;
}

// `-present-image FILE`, empty without it.
std::string s_PresentImagePath;

// The last picture the main display presented (the system buffer, after the
// final blit), as an RGB PNG; false when there is none or it cannot be
// written.
bool WritePresentedImage()
{
    UIView* view = KemraGetMainView();
    const std::vector<uint8_t>* rgba = nullptr;
    int width = 0, height = 0;
    if (view == nullptr || !view->GetPicture(&rgba, &width, &height) || rgba == nullptr || rgba->empty())
    {
        std::fprintf(stderr, "kemra-player: no presented image to write to %s\n", s_PresentImagePath.c_str());
        return false;
    }
    // The display shows no alpha: the file is RGB, as a screenshot is.
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (size_t pixel = 0; pixel < rgb.size() / 3; ++pixel)
        for (size_t channel = 0; channel < 3; ++channel)
            rgb[pixel * 3 + channel] = (*rgba)[pixel * 4 + channel];
    dynamic_array<uint8_t> png(kMemTempAlloc);
    FILE* file = nullptr;
    bool written = EncodePNG(rgb.data(), width, height, width * 3, kTexFormatRGB24, png)
        && (file = std::fopen(s_PresentImagePath.c_str(), "wb")) != nullptr
        && std::fwrite(png.data(), 1, png.size(), file) == png.size();
    if (file != nullptr && std::fclose(file) != 0)
        written = false;
    if (!written)
        std::fprintf(stderr, "kemra-player: could not write the presented image to %s\n", s_PresentImagePath.c_str());
    return written;
}

void FinishPresentImage()
{
    if (s_PresentImagePath.empty())
        return;
    if (WritePresentedImage())
        std::printf("Presented image written to %s\n", s_PresentImagePath.c_str());
    else
        KemraSetQuitExitCode(kScreenshotFailedExitCode);
    s_PresentImagePath.clear();
}

// The picture is on disk before the engine goes; one line names it.
void FinishScreenshot()
{
    if (s_ScreenshotPath.empty())
        return;
    // A request no presented frame took (the run ended first).
    if (KemraIsCapturingScreenshot())
    {
        RequestScreenshotCapture(nullptr);
        LogError("Failed to capture screen shot");
    }
    if (FinishScreenshotCapture())
        std::printf("Screenshot written to %s\n", s_ScreenshotPath.c_str());
    else
        KemraSetQuitExitCode(kScreenshotFailedExitCode);
    s_ScreenshotPath.clear();
}

// The run's summary from the engine's counters, printed by the quit notice
// while the engine still answers; a screenshot is finished first.
void PrintRunSummary()
{
    FinishScreenshot();
    FinishPresentImage();
    const TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return;
    const int frames = time->GetFrameCount();
    const double seconds = time->GetRealtimeSinceStartup();
    std::printf("Player ran %d frames in %.3f s (%.1f frames/s), game time %.3f s, %lld fixed steps\n", frames,
        seconds, seconds > 0.0 ? (double)frames / seconds : 0.0, (double)time->GetTime(),
        (long long)KemraGetPresentedFixedStepCount());
    const KemraFrameStats last = KemraGetLastFrameStats();
    std::printf("Last frame: %d draw calls, %d dynamic batches, %d static batches\n", last.deviceCounts[0],
        last.deviceCounts[6], last.deviceCounts[7]);
    std::fflush(stdout);
}

// A relative folder is the working directory's: the engine's file layer
// does not resolve relative paths against it.
std::string AbsoluteFolder(const char* folder)
{
    if (folder[0] == '/')
        return folder;
    char working[PATH_MAX];
    if (getcwd(working, sizeof(working)) == nullptr)
        return folder;
    return std::string(working) + "/" + folder;
}

// `-movie FILE`: a check hook, since nothing in the game starts a movie. A
// full-screen movie of FILE plays over the game from the frame after the
// first activation,
// ended by its end or a touch; each change of the engine's pause is logged.
std::string s_MoviePath;
bool s_MovieStarted = false;
int s_LoggedPause = 0;

void StartCheckMovie()
{
    if (s_MoviePath.empty() || s_MovieStarted)
        return;
    s_MovieStarted = true;
    std::printf("Movie check: playing %s from tick %lld\n", s_MoviePath.c_str(), s_DisplayTicks);
    CurrentMPMoviePlayback() =
        MPVideoPlayback::initAndPlay(NSURL::FileURLWithPath(s_MoviePath), MovieColor{0, 0, 0, 1}, 0, 1, true);
}

// `-ad-banner CODE`: a check hook, since nothing in the game makes an ad. A
// banner at the layout code is made and shown from the frame after the first
// activation; its loads and actions come from "ad-banner" event lines.
int s_AdBannerLayout = 0;
bool s_AdBannerWanted = false;
bool s_AdBannerMade = false;

// The check's banner also logs what the wrapper told the engine.
class CheckADBanner : public KemraADBanner
{
public:
    using KemraADBanner::KemraADBanner;
    bool bannerViewActionShouldBegin(ADBannerView* view, bool willLeaveApplication) override
    {
        const bool begins = KemraADBanner::bannerViewActionShouldBegin(view, willLeaveApplication);
        std::printf("Ad check: action began, pause %d at tick %lld\n", KemraIsPaused(), s_DisplayTicks);
        std::fflush(stdout);
        return begins;
    }
    void bannerViewActionDidFinish(ADBannerView* view) override
    {
        KemraADBanner::bannerViewActionDidFinish(view);
        std::printf("Ad check: action finished, pause %d and the finished report at tick %lld\n", KemraIsPaused(),
            s_DisplayTicks);
        std::fflush(stdout);
    }
};

void MakeCheckBanner()
{
    if (!s_AdBannerWanted || s_AdBannerMade || MediaRootView() == nullptr)
        return;
    s_AdBannerMade = true;
    std::printf("Ad check: banner with layout %d at tick %lld\n", s_AdBannerLayout, s_DisplayTicks);
    CheckADBanner* banner = new CheckADBanner(MediaRootView(), s_AdBannerLayout);
    banner->showBanner(true);
    // The engine's reference, as a script's banner object would hold it.
    RetainADBannerForEngine(banner);
}

// `-ad-banner CODE`: CODE a whole number from -1 to 15; false (with the
// message printed) for any other value.
bool ReadAdBanner()
{
    if (!HasCommandLineArgument("ad-banner"))
        return true;
    const EngineString value = GetFirstValueForArgument("ad-banner");
    char* end = nullptr;
    const long code = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || code < -1 || code > 15)
    {
        std::fprintf(stderr, "kemra-player: -ad-banner needs a layout code from -1 to 15, not '%s'\n", value.c_str());
        return false;
    }
    s_AdBannerLayout = int(code);
    s_AdBannerWanted = true;
    return true;
}

bool CheckHooksOn()
{
    return !s_MoviePath.empty() || s_AdBannerWanted;
}

void LogEnginePause()
{
    if (!CheckHooksOn() || GetKemraShellState().quitting || KemraIsPaused() == s_LoggedPause)
        return;
    s_LoggedPause = KemraIsPaused();
    std::printf("Check hook: engine %s at tick %lld\n", s_LoggedPause != 0 ? "paused" : "resumed", s_DisplayTicks);
    std::fflush(stdout);
}

// The player's build of the controller: reports the first scene and ends the
// run after the frame limit.
class KemraPlayerAppController : public KemraAppController
{
public:
    static UIApplicationDelegate* Make()
    {
        KemraPlayerAppController* controller = new KemraPlayerAppController();
        controller->Init();
        return controller;
    }

protected:
    void ShowGameUI() override
    {
        PrintLoadedGameObjects();
        WatchGIDebugRenderer();
        KemraAppController::ShowGameUI();
        m_GameUIShown = true;
    }

    void Repaint() override
    {
        ++s_DisplayTicks;
        KemraAppController::Repaint();
        LogEnginePause();
    }

    void RunFrame() override
    {
        RequestRenderingSize();
        // After the first activation, which resumes an engine it finds paused.
        if (m_GameUIShown)
        {
            StartCheckMovie();
            MakeCheckBanner();
        }
        ++s_ClockFrames;
        const bool last = ++m_Frames == s_FrameLimit;
        KemraShellState& state = GetKemraShellState();
        const bool unpresented = state.noPresent;
        // As a script's quit request during this frame would.
        if (last)
        {
            if (!s_ScreenshotPath.empty())
            {
                RequestScreenshotCapture(s_ScreenshotPath.c_str(), s_SuperSize);
                // The first frame is run before the game view shows and is
                // not presented; when it is the run's only frame, its
                // picture is wanted all the same.
                state.noPresent = false;
            }
            if (InputManager* input = static_cast<InputManager*>(GetManagerFromContext(kInputManager)))
                input->SetShouldQuit(true);
        }
        KemraAppController::RunFrame();
        state.noPresent = unpresented;
        // Data without an input manager has nowhere to keep the request.
        if (last)
            RunPlayerQuit();
    }

private:
    int m_Frames = 0;
    bool m_GameUIShown = false;
};

// The program's constant data, whose address the start-up log names.
const char kProgramConstants[] = "kemra-player";
}

int main(int argc, char** argv)
{
    if (IsPlayerUsageRequest(argc, argv))
    {
        PrintPlayerUsage(stdout);
        return 0;
    }
    KemraInitShell();
    KemraSetupCommandLine(argc, const_cast<const char**>(argv));
    {
        // Engine strings must be gone before the engine's clean-up takes the
        // allocators down.
        const EngineString bundleArgument = GetFirstValueForArgument("bundle");
        if (!bundleArgument.empty())
            KemraSetBundlePath(AbsoluteFolder(bundleArgument.c_str()).c_str());
    }
    if (KemraGetBundlePath() == nullptr)
    {
        std::fprintf(stderr, "kemra-player: no bundle folder (give -bundle <folder>)\n");
        return 2;
    }
    // The window system's main bundle: its information dictionary and the
    // launch images and nibs the splash screen shows.
    NSBundle::SetMainBundlePath(KemraGetBundlePath());
    s_FrameLimit = ParseFrameLimit(argc, argv);
    if (s_FrameLimit < 0 || !ReadFrameTime() || !ReadRandomSeed() || !ReadRenderingSize() || !ReadScreenshotRequest() ||
        !ReadAdBanner() || !ReadGIDebugType())
        return 2;
    {
        const EngineString presentImage = GetFirstValueForArgument("present-image");
        s_PresentImagePath = presentImage.c_str();
        const EngineString movie = GetFirstValueForArgument("movie");
        if (!movie.empty())
            s_MoviePath = AbsoluteFolder(movie.c_str());
    }
    KemraRegisterModules();
    NSLog("-> registered mono modules %p\n", static_cast<const void*>(kProgramConstants));
    KemraRegisterFeatures();
    InstallWWWConnections();
    AVKitInstallSystemFramework();
    std::signal(SIGPIPE, SIG_IGN);

    KemraSetQuitHandler(&PrintRunSummary);
    UIApplication::Shared().SetAccelerationSink(&KemraPostScriptedAcceleration);
    UIApplication::Shared().SetScreenshotSink(&CaptureScriptedScreenshot);
    UIApplication::Shared().SetDeviceInputSink(&KemraHandleDeviceInputLine);
    KemraAppController::RegisterClass(&KemraPlayerAppController::Make);
    UIApplicationMain(argc, argv, nullptr, "KemraAppController");
    KemraSetMainView(nullptr);
    std::fflush(stdout);
    return KemraGetQuitExitCode();
}
