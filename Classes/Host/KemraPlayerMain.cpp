// kemra-player: the shell's host build. Starts the engine through its entries
// in the shell's order on the player data of the bundle folder
// (`-bundle <folder>`, else $KEMRA_BUNDLE_PATH, else the executable's folder),
// loads the first scene, reports its game objects and level managers, then runs frames on the
// headless tick until a quit: a script's, `-frames N` after frame N, or
// SIGINT/SIGTERM between frames. Every quit takes the engine's own clean-up
// path and prints one summary line. `-events FILE` scripts the window
// system's events (UIEventScript.h), delivered before each frame's input
// update; a bad line ends the run with exit code 2 before launch.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Classes/Kemra/KemraFrameCallbacks.h"
#include "Classes/Kemra/KemraFrameTick.h"
#include "Classes/Kemra/KemraPaths.h"
#include "Classes/Kemra/KemraShellServices.h"
#include "Platform/UIKit/UIEventScript.h"
#include "Runtime/Core/CommandLine.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/Managers/PlayerClasses.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/iOS/IOSInput.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/PlayerFrame.h"
#include "Runtime/iOS/ScreenManagerIPhone.h"

namespace
{
// The names of the game objects alive after the first scene's load, in
// instance-ID order.
void PrintLoadedGameObjects()
{
    InstanceIDArray ids;
    Object::FindInstanceIDsOfClass(GameObject::kClassID, ids, true);
    std::string names;
    for (int32_t id : ids)
    {
        if (const Object* object = Object::IDToPointer(id))
        {
            if (!names.empty())
                names += ", ";
            names += object->GetName();
        }
    }
    std::printf("First scene loaded: %zu game object(s): %s\n", ids.size(), names.c_str());

    // The scene's level managers: read from "level0" (instance IDs of the
    // file, positive), or made because it had none (run-time IDs, negative).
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

// `-frames N`: N a whole number from 1 up; 0 when the switch is absent, -1
// (with the message printed) when its value is not such a number.
int ParseFrameLimit()
{
    if (!HasCommandLineArgument("frames"))
        return 0;
    const EngineString value = GetFirstValueForArgument("frames");
    char* end = nullptr;
    errno = 0;
    const long frames = std::strtol(value.c_str(), &end, 10);
    const bool digitsOnly = !value.empty() && value.find_first_not_of("0123456789") == EngineString::npos;
    if (!digitsOnly || errno != 0 || *end != '\0' || frames < 1 || frames > INT_MAX)
    {
        std::fprintf(stderr, "kemra-player: -frames needs a whole number of frames from 1 up, not '%s'\n",
            value.c_str());
        return -1;
    }
    return (int)frames;
}

// The run's summary from the engine's counters, printed by the quit path
// while the engine still answers.
void PrintRunSummary()
{
    const TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return;
    const int frames = time->GetFrameCount();
    const double seconds = time->GetRealtimeSinceStartup();
    std::printf("Player ran %d frames in %.3f s (%.1f frames/s), game time %.3f s, %lld fixed steps\n", frames,
        seconds, seconds > 0.0 ? (double)frames / seconds : 0.0, (double)time->GetTime(),
        (long long)KemraGetPresentedFixedStepCount());
    std::fflush(stdout);
}

// The headless window: one main view the size of the default screen, laid
// out once the device exists, as the shell's view reports itself.
constexpr int kViewWidth = 1024;
constexpr int kViewHeight = 768;

UIView* MakeMainView()
{
    UIView* view = UIView::Create(kViewWidth, kViewHeight);
    KemraSetMainView(view);
    view->Release();
    const int requested = KemraGetRequestedOrientation();
    KemraUpdateSurfaceSize(kViewWidth, kViewHeight, requested >= 1 && requested <= 4 ? requested : 3);
    return view;
}

void DeliverTouches(const UITouchSet& touches, const UIEvent& event)
{
    KemraSendTouchesMoved(&touches, &event);
}

// `-events FILE` read before launch; false (the reason printed) for a bad file.
bool ReadEventScript(UIEventScript& events)
{
    if (!HasCommandLineArgument("events"))
        return true;
    const EngineString path = GetFirstValueForArgument("events");
    std::string error;
    if (events.ParseFile(path.c_str(), error))
        return true;
    std::fprintf(stderr, "kemra-player: -events %s: %s\n", path.c_str(), error.c_str());
    return false;
}

// One engine frame per tick until a quit; each quit ends in the engine's
// clean-up. Each repaint: the keyboard request, the scripted events, then,
// unless paused, the input update and the frame.
void RunFrames(int frameLimit, UIEventScript& events, UIView* view)
{
    KemraSetQuitHandler(&PrintRunSummary);
    KemraInstallQuitSignalHandlers();
    KemraFrameTick tick(KemraStartupFrameInterval(KemraGetTargetFrameRate()));
    for (int frame = 1;; ++frame)
    {
        if (!tick.WaitForNextTick())
        {
            RunPlayerQuit();
            return;
        }
        tick.FollowFramerateChanges();
        if (frame == frameLimit)
        {
            // As a script's quit request during this frame would.
            if (InputManager* input = static_cast<InputManager*>(GetManagerFromContext(kInputManager)))
                input->SetShouldQuit(true);
        }
        KemraShowKeyboardIfRequested();
        events.DeliverFrame(frame, view, &DeliverTouches, &KemraPostScriptedAcceleration);
        if (!KemraIsPaused())
            KemraUpdateInput();
        if (RunPlayerLoopAndHandleQuit())
            return;
        if (frame == frameLimit)
        {
            // Data without an input manager has nowhere to keep the request.
            RunPlayerQuit();
            return;
        }
    }
}
}

namespace
{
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
}

int main(int argc, char** argv)
{
    KemraSetupCommandLine(argc, const_cast<const char**>(argv));
    {
        // Engine strings must be gone before the engine's clean-up takes the
        // allocators down.
        const EngineString bundleArgument = GetFirstValueForArgument("bundle");
        if (!bundleArgument.empty())
            KemraSetBundlePath(AbsoluteFolder(bundleArgument.c_str()).c_str());
    }
    const char* bundle = KemraGetBundlePath();
    if (bundle == nullptr)
    {
        std::fprintf(stderr, "kemra-player: no bundle folder (give -bundle <folder>)\n");
        return 2;
    }
    const std::string bundlePath = bundle;
    const int frameLimit = ParseFrameLimit();
    if (frameLimit < 0)
        return 2;
    UIEventScript events;
    if (!ReadEventScript(events))
        return 2;

    KemraInitEngineNoGraphics(bundlePath.c_str());
    KemraInitEngineGraphics();
    UIView* view = MakeMainView();
    KemraLoadFirstLevel();
    PrintLoadedGameObjects();
    RunFrames(frameLimit, events, view);
    KemraSetMainView(nullptr);
    std::fflush(stdout);
    return 0;
}
