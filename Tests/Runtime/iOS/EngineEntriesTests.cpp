// A program of its own: one environment starts the engine through the shell's
// entries on built player data; the tests then drive the entries as the
// shell does, and the last one quits the way a script does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Classes/Kemra/KemraApplication.h"
#include "Classes/Kemra/KemraFrameCallbacks.h"
#include "Classes/Kemra/KemraPaths.h"
#include "Classes/Kemra/KemraShellServices.h"
#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Platform/CoreMotion/CMMotionManager.h"
#include "Platform/Foundation/PlayerPrefs.h"
#include "Platform/SystemConfiguration/Reachability.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UITouch.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Serialize/SceneSwitchHooks.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/GfxDevice/GfxFrameTime.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/iOS/MainDisplayEntries.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/Managers/PlayerClasses.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/iOS/AssetCatalogFileSystemHandler.h"
#include "Runtime/iOS/GameCenterScripts.h"
#include "Runtime/iOS/IOSEvents.h"
#include "Runtime/iOS/IOSInput.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/KemraShellEntries.h"
#include "Runtime/iOS/ScreenManagerIPhone.h"
#include "Runtime/Player/Managers/GUIEventManager.h"
#include "Runtime/Player/Managers/InputManager.h"
#include "Runtime/iOS/PlayerFrame.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"
#include "artifacts/generated/common/runtime/KemraEngineInputBindings.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Starts the engine once for the whole process in the shell's order: command line, start without
// graphics, graphics, first level. The shell counters are copied between the stages because the
// running tests reset them, and the copies show which stage made a call.
class EngineEntriesEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        BuildPlayerDataFixture(s_Data.Path());
        // The preferences file goes below a root of the test's own.
        setenv("KEMRA_APP_ROOT", s_AppRoot.Path().c_str(), 1);
        KemraResetDirectories();
        const char* argv[] = {"test_ios_entries", "-batchmode"};
        KemraSetupCommandLine(2, argv);
        KemraInitEngineNoGraphics(s_Data.Path().c_str());
        s_CountsAfterNoGraphics = KemraGetShellServiceCounts();
        KemraInitEngineGraphics();
        s_CountsAfterGraphics = KemraGetShellServiceCounts();
        KemraLoadFirstLevel();
    }

    void TearDown() override
    {
        // The test of a script's quit cleans the engine up itself and sets the flag; a second
        // clean-up from here would merely be refused with a warning.
        if (!s_CleanedUp)
            KemraCleanupEngine();
    }

    // Static, because the tests use these after SetUp: the player runs take the data folder and
    // the preferences test the application root.
    static TemporaryFolder s_Data;
    static TemporaryFolder s_AppRoot;
    static bool s_CleanedUp;
    static KemraShellServiceCounts s_CountsAfterNoGraphics;
    static KemraShellServiceCounts s_CountsAfterGraphics;
};

TemporaryFolder EngineEntriesEnvironment::s_Data;
TemporaryFolder EngineEntriesEnvironment::s_AppRoot;
bool EngineEntriesEnvironment::s_CleanedUp = false;
KemraShellServiceCounts EngineEntriesEnvironment::s_CountsAfterNoGraphics;
KemraShellServiceCounts EngineEntriesEnvironment::s_CountsAfterGraphics;

// Registering during static initialisation puts the environment in place before the test run
// starts. Google Test owns the object and deletes it.
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new EngineEntriesEnvironment());

// Names of the script methods called, in call order; the fixture empties it before each test.
std::vector<std::string> s_ScriptCalls;

// Stands in for a script method's body. It notes the name alone, so one function serves all the
// methods, and returns null as there is no result to hand back.
covane::Object* RecordCall(const covane::Method* method, covane::Object*, void**)
{
    s_ScriptCalls.push_back(method->name);
    return nullptr;
}

// Records before it raises, so the call still appears in the list. RaiseNew does not come back,
// which is why no return follows.
covane::Object* RecordAndThrow(const covane::Method* method, covane::Object* target, void** args)
{
    RecordCall(method, target, args);
    covane::RaiseNew("System", "InvalidOperationException", "display list broken");
}

// The static script method behind each flag, with the body the test gives it.
struct ScriptEvent
{
    // The method is held as a pointer to a member because this table is filled during static
    // initialisation, when the engine has not started; MethodOf looks the member up later, when a
    // test needs it.
    void (*queue)();
    ScriptingMethod CommonScriptingClasses::*method;
    const char* name;
};

// The rows stand in the order in which pending events are delivered, which the order tests below
// rely on.
const ScriptEvent kScriptEvents[] = {
    {&QueueDisplaysUpdatedEvent, &CommonScriptingClasses::fireDisplaysUpdated, "FireDisplaysUpdated"},
    {&QueueBannerWasClickedEvent, &CommonScriptingClasses::fireBannerWasClicked, "FireBannerWasClicked"},
    {&QueueBannerWasLoadedEvent, &CommonScriptingClasses::fireBannerWasLoaded, "FireBannerWasLoaded"},
    {&QueueBannerFailedToLoadEvent, &CommonScriptingClasses::fireBannerFailedToLoad, "FireBannerFailedToLoad"},
    {&QueueInterstitialWasLoadedEvent, &CommonScriptingClasses::fireInterstitialWasLoaded,
        "FireInterstitialWasLoaded"},
    {&QueueInterstitialWasViewedEvent, &CommonScriptingClasses::fireInterstitialWasViewed,
        "FireInterstitialWasViewed"},
};

const covane::Method* MethodOf(const ScriptEvent& event)
{
    return (GetCommonScriptingClasses().*event.method).method;
}

// Gives the six script callbacks recording bodies for one test.
class ScriptEventTest : public testing::Test
{
protected:
    // Flags left pending by earlier code would add calls to the record, so they are dropped before
    // the bodies are replaced.
    void SetUp() override
    {
        s_ScriptCalls.clear();
        ResetPendingIOSEvents();
        for (const ScriptEvent& event : kScriptEvents)
        {
            ASSERT_NE(nullptr, MethodOf(event)) << event.name;
            covane::ReplaceInvokerForTests(MethodOf(event), &RecordCall);
        }
    }
    void TearDown() override
    {
        // A null invoker takes the recording body away again, so no later test runs into it.
        for (const ScriptEvent& event : kScriptEvents)
            covane::ReplaceInvokerForTests(MethodOf(event), nullptr);
    }
};

int QuitHandlerRuns = 0;
void CountQuit()
{
    ++QuitHandlerRuns;
}
}

TEST(EngineEntriesTests, StartUpTellsTheShellAndMountsTheAssetCatalog)
{
    // The two snapshots place the graphics notice in the second stage: none after the start
    // without graphics, one after it.
    EXPECT_EQ(0, EngineEntriesEnvironment::s_CountsAfterNoGraphics.gfxInited);
    EXPECT_EQ(1, EngineEntriesEnvironment::s_CountsAfterGraphics.gfxInited);
    EXPECT_EQ(1, EngineEntriesEnvironment::s_CountsAfterGraphics.motionSensorsStarted);
    // Loading the first scene restarts the device's frame-time measurement.
    EXPECT_TRUE(IsGfxFrameTimeRestartMarked());
    EXPECT_GT(GetGfxFrameTimeRestartTime(), 0.0);
    AssetCatalogFileSystemHandler* catalog = KemraGetAssetCatalogHandler();
    ASSERT_NE(nullptr, catalog);
    EXPECT_EQ("res:", std::string(catalog->GetPrefix().c_str()));
    // The same asset name reaches the catalog with the prefix and some other handler without it,
    // so the mount does not swallow ordinary paths.
    EXPECT_EQ(catalog, GetVirtualFileSystem().FindHandler("res:data/level0"));
    EXPECT_NE(catalog, GetVirtualFileSystem().FindHandler("data/level0"));
}

TEST(EngineEntriesTests, TheMotionSensorsReportThroughTheEngineEntries)
{
    CMMotionManager* manager = KemraGetMotionManager();
    // The data's default rate, 60 updates a second.
    ASSERT_TRUE(manager->IsAccelerometerActive());
    EXPECT_FLOAT_EQ(1.0f / 60.0f, (float)manager->GetAccelerometerUpdateInterval());
    // A posted sample is visible at once, whereas the gyroscope and attitude values below need
    // KemraUpdateInput to copy them into the records.
    KemraPostScriptedAcceleration(0.25, -1.0, 0.5);
    EXPECT_EQ(Vector3f(0.25f, -1.0f, 0.5f), GetLastAcceleration());

    manager->SetGyroRotationRate(1.5, -2.0, 0.25);
    // The four groups are, in order, the unbiased rotation rate, gravity, the user's acceleration
    // and the attitude as x, y, z, w. Each check below reads a non-zero component of its group, so
    // swapped groups would be noticed.
    manager->SetDeviceMotion(CMDeviceMotion{{0.5, 0.0, 0.0}, {0.0, -1.0, 0.0}, {0.125, 0.0, 0.0}, {0.0, 0.0, 0.5, 0.5}});
    KemraUpdateInput();
    const MotionRecords& records = GetMotionRecords();
    EXPECT_EQ(-2.0f, records.rotationRate[1]);
    EXPECT_EQ(0.5f, records.rotationRateUnbiased[0]);
    EXPECT_EQ(-1.0f, records.gravity[1]);
    EXPECT_EQ(0.125f, records.userAcceleration[0]);
    EXPECT_EQ(0.5f, records.attitude[2]);
    // Puts the simulated device back to rest, with the identity attitude (0, 0, 0, 1), and runs
    // one update so that the engine's records follow.
    manager->SetGyroRotationRate(0.0, 0.0, 0.0);
    manager->SetDeviceMotion(CMDeviceMotion{{}, {}, {}, {0.0, 0.0, 0.0, 1.0}});
    KemraUpdateInput();
    SetLastAcceleration(Vector3f(0.0f, 0.0f, 0.0f));
}

TEST_F(ScriptEventTest, EachFlagCallsItsScriptMethodOnce)
{
    for (const ScriptEvent& event : kScriptEvents)
    {
        s_ScriptCalls.clear();
        // Queued twice but delivered once: an event is a flag, not a counter.
        event.queue();
        event.queue();
        DispatchPendingIOSEvents();
        EXPECT_EQ(std::vector<std::string>({event.name}), s_ScriptCalls);
        DispatchPendingIOSEvents();
        EXPECT_EQ(1u, s_ScriptCalls.size()) << event.name << " was not cleared";
    }
}

TEST_F(ScriptEventTest, FlagsAreDeliveredInTheirOrderPastAThrowingMethod)
{
    // The first method in the order throws, so the other two can appear in the record only if
    // delivery carries on after the exception.
    covane::ReplaceInvokerForTests(MethodOf(kScriptEvents[0]), &RecordAndThrow);
    // Queued against the delivery order and with one event doubled, so the expected list shows
    // that neither the order nor the number of requests matters.
    QueueInterstitialWasViewedEvent();
    QueueBannerWasLoadedEvent();
    QueueDisplaysUpdatedEvent();
    QueueBannerWasLoadedEvent();
    LogCapture log;
    DispatchPendingIOSEvents();
    EXPECT_EQ(std::vector<std::string>({"FireDisplaysUpdated", "FireBannerWasLoaded", "FireInterstitialWasViewed"}),
        s_ScriptCalls);
    EXPECT_TRUE(log.Contains("display list broken"));
}

// Of two screens the one without a display surface is left out; the script
// side gets the list at once and the displays-updated event the next frame.
TEST_F(ScriptEventTest, TheDisplayListReachesTheScriptSideAtOnceAndItsEventNextFrame)
{
    // This method is not in the event table, so the fixture does not replace it; the test installs
    // the recording body and removes it itself.
    const covane::Method* recreate = GetCommonScriptingClasses().recreateDisplayList.method;
    ASSERT_NE(nullptr, recreate);
    covane::ReplaceInvokerForTests(recreate, &RecordCall);
    KemraAppHooks hooks = {};
    // Only the main screen counts as available, so of the two connected screens one remains in the
    // list.
    hooks.isDisplayAvailable = [](void* screen) { return screen == UIScreen::MainScreen() ? 1 : 0; };
    KemraSetAppHooks(&hooks);
    UIScreen::Connect(640, 480, 1);
    KemraUpdateDisplayList();
    KemraSetAppHooks(nullptr);
    // At this point the list has been rebuilt but the event is merely pending; it appears after
    // the dispatch further down.
    EXPECT_EQ(std::vector<std::string>({"RecreateDisplayList"}), s_ScriptCalls);
    EXPECT_EQ(1, KemraGetDisplayListCount());
    EXPECT_EQ(UIScreen::MainScreen(), KemraGetDisplayListHandle(0));
    DispatchPendingIOSEvents();
    EXPECT_EQ(std::vector<std::string>({"RecreateDisplayList", "FireDisplaysUpdated"}), s_ScriptCalls);
    covane::ReplaceInvokerForTests(recreate, nullptr);
    // Takes away the screen connected above, which is the last in the list.
    UIScreen::Disconnect(UIScreen::Screens().size() - 1);
}

TEST(EngineEntriesTests, TheKeyboardIsShownOnceForItsRequests)
{
    // The counters run on over the whole process, so a test that checks absolute numbers resets
    // them first.
    KemraResetShellServiceCounts();
    KemraShowKeyboardIfRequested();
    EXPECT_EQ(0, KemraGetShellServiceCounts().keyboardShows);
    // Two requests before a show collapse into one, and the show uses the request up: the second
    // KemraShowKeyboardIfRequested finds none.
    RequestKeyboardShow();
    RequestKeyboardShow();
    KemraShowKeyboardIfRequested();
    KemraShowKeyboardIfRequested();
    EXPECT_EQ(1, KemraGetShellServiceCounts().keyboardShows);
    EXPECT_EQ(1, KemraIsKeyboardShown());
}

TEST(EngineEntriesTests, PauseSetsTheRunStateAndInputWaitsForTheResume)
{
    KemraResetShellServiceCounts();
    EXPECT_EQ(0, KemraIsPaused());
    KemraUpdateInput();
    EXPECT_EQ(1, KemraGetShellServiceCounts().gyroscopeUpdates);
    // Any non-zero value pauses, and pausing again changes nothing.
    KemraPause(7);
    EXPECT_EQ(1, KemraIsPaused());
    KemraPause(1);
    EXPECT_EQ(1, KemraIsPaused());
    // While paused no gyroscope update is asked of the shell, so the count stays at 1; after the
    // resume the next update makes it 2.
    KemraUpdateInput();
    EXPECT_EQ(1, KemraGetShellServiceCounts().gyroscopeUpdates);
    KemraPause(0);
    EXPECT_EQ(0, KemraIsPaused());
    KemraUpdateInput();
    EXPECT_EQ(2, KemraGetShellServiceCounts().gyroscopeUpdates);
    // Frames run on after a resume.
    EXPECT_EQ(0, KemraPlayerLoop());
}

TEST(EngineEntriesTests, EveryPauseAndResumeSavesThePreferences)
{
    const std::string path = EngineEntriesEnvironment::s_AppRoot.Path() + "/Library/Preferences/com.Company.ProductName.plist";
    EXPECT_EQ(path, PlayerPrefsGetFilePath());
    // The value differs between the two rounds, so the file must have been written anew by the
    // resume and not just by the pause.
    for (int paused : {1, 0})
    {
        // Nothing here asks for a save: the text read back below reaches the file through
        // KemraPause.
        PlayerPrefsSetInt("paused", paused);
        KemraPause(paused);
        std::ifstream file(path);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_NE(std::string::npos, text.find("<integer>" + std::to_string(paused) + "</integer>")) << text;
    }
}

// Last: a script's quit ends the frame, cleans up once and quits; a signal
// or window close after that reaches nothing but a warning.
TEST(EngineEntriesTests, AScriptQuitCleansUpOnceAndLaterEntriesOnlyWarn)
{
    // Counted from 0 through a handler of the test's own, so that the quit can be observed without
    // ending the process.
    QuitHandlerRuns = 0;
    KemraSetQuitHandler(&CountQuit);
    InputManager* input = static_cast<InputManager*>(GetManagerFromContext(kInputManager));
    ASSERT_NE(nullptr, input);
    input->SetShouldQuit(true);
    // The loop returns 1 to tell its caller to stop; an ordinary frame returns 0.
    EXPECT_EQ(1, KemraPlayerLoop());
    // Set right after the loop has cleaned up, so that the environment does not do it again even
    // if a check below fails.
    EngineEntriesEnvironment::s_CleanedUp = true;
    EXPECT_EQ(1, QuitHandlerRuns);
    // Both lookups answer null after the clean-up, so the InputManager pointer fetched above must
    // not be used from here on.
    EXPECT_EQ(nullptr, KemraGetAssetCatalogHandler());
    EXPECT_EQ(nullptr, GetManagerFromContext(kInputManager));
    // No sample reaches an engine that is gone.
    const CMMotionManager* manager = KemraGetMotionManager();
    EXPECT_TRUE(manager == nullptr || !manager->IsAccelerometerActive());

    LogCapture log;
    RunPlayerQuit();
    KemraCleanupEngine();
    // Even an ignored call answers 1, so a shell that keeps ticking is still told to stop.
    EXPECT_EQ(1, KemraPlayerLoop());
    KemraPause(1);
    KemraPause(0);
    KemraUpdateInput();
    KemraNotifyFocusChanged(1);
    KemraWillResignActive();
    KemraDidBecomeActive();
    KemraShowKeyboardIfRequested();
    EXPECT_EQ(1, QuitHandlerRuns);
    // One warning for each of the ten calls since the capture began, counting the two calls of
    // KemraPause separately.
    EXPECT_EQ(10u, log.CountContaining("called after KemraCleanupEngine: ignored"));
    EXPECT_EQ(1u, log.CountContaining("KemraCleanupEngine called after"));
    EXPECT_EQ(1u, log.CountContaining("RunPlayerQuit called after"));
    KemraSetQuitHandler(nullptr);
}

namespace
{
// The player program on the environment's data with an events file.
ProcessResult RunPlayerWithEvents(const std::string& lines, int frames)
{
    const std::string path = EngineEntriesEnvironment::s_Data.Path() + "/run.events";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the player reads it. Each run overwrites the file of the one before.
    std::ofstream(path) << lines;
    // The paths stand in single quotes so that a space in the temporary folder's name does not
    // split an argument.
    return RunProgram(std::string(KEMRA_PLAYER_BINARY) + " -batchmode -bundle '" + EngineEntriesEnvironment::s_Data.Path() +
        "' -frames " + std::to_string(frames) + " -events '" + path + "'");
}

// Moves on by one character after a hit, so overlapping occurrences count too: "aa" is found twice
// in "aaa".
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
}

TEST(PlayerEventsTests, ASwipeRunsCleanAndTheFrameLoopEnds)
{
    // A line gives the frame, the kind of event, the finger, the phase and the position. The touch
    // begins, moves and ends in frames 5 to 7, within the 8 frames of the run.
    const ProcessResult run =
        RunPlayerWithEvents("5 touch 0 began 10 10\n6 touch 0 moved 60 10\n7 touch 0 ended 60 10\n", 8);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(0u, Occurrences(run.output, "Stale touch detected!")) << run.output;
    EXPECT_EQ(0u, Occurrences(run.output, "Out of free touches!")) << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, "Player ran 8 frames")) << run.output;
}

TEST(PlayerEventsTests, AccelerometerLinesRunThroughTheMotionQueue)
{
    // Two samples arrive in different frames, the second together with a touch. That touch gets no
    // end before the run is over, and the exit code must still be 0.
    const ProcessResult run = RunPlayerWithEvents("2 accel 0 -1 0\n3 accel 0.5 0.5 -0.5\n3 touch 0 began 5 5\n", 4);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, "Player ran 4 frames")) << run.output;
}

TEST(PlayerEventsTests, The129thTouchAndADroppedTouchAreReportedOnce)
{
    std::string lines;
    // 128 fingers fill the free slots, all in frame 2, and the 129th finds none. Its message may
    // appear just once although that finger stays down for several frames.
    for (int i = 0; i < 129; ++i)
        lines += "2 touch " + std::to_string(i) + " began " + std::to_string(i) + " 10\n";
    // The 129th tries again with each report: its end comes once the others freed their slots.
    for (int i = 0; i < 128; ++i)
        lines += "4 touch " + std::to_string(i) + " ended " + std::to_string(i) + " 10\n";
    lines += "5 touch 128 ended 128 10\n";
    // "drop" makes finger 0 vanish without an end, so its slot is still taken when finger 1
    // begins; this is the one stale touch expected.
    lines += "6 touch 0 began 1 1\n7 touch 0 drop 0 0\n8 touch 1 began 2 2\n9 touch 1 ended 2 2\n";
    const ProcessResult run = RunPlayerWithEvents(lines, 10);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, "Out of free touches!")) << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, "Stale touch detected!")) << run.output;
}

TEST(PlayerEventsTests, ABadLineStopsTheRunBeforeLaunch)
{
    // The first line is valid, so the absent first scene shows that the whole file is parsed
    // before anything runs. Lines are numbered from 1 in the message.
    const ProcessResult run = RunPlayerWithEvents("1 touch 0 began 1 1\n2 touch 0 sideways 1 1\n", 3);
    EXPECT_EQ(2, run.exitCode);
    EXPECT_NE(std::string::npos, run.output.find("line 2: unknown touch phase 'sideways'")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("First scene loaded")) << run.output;
}

namespace
{
template<class F>
F ResolveNative(const char* name)
{
    // Failures are recorded with EXPECT because a fatal assertion cannot be used in a function
    // that returns a value; callers check the pointers for null before they call. The cast checks
    // nothing, so F has to match the native's real signature.
    covane::InternalCallEntry entry{};
    EXPECT_TRUE(covane::ResolveInternalCall(name, entry)) << name;
    EXPECT_NE(nullptr, entry.function) << name << " has no native";
    return reinterpret_cast<F>(entry.function);
}
}

TEST(PlatformNativesTests, TheFiveMembersResolveToThePlatformSide)
{
    auto touchCount = ResolveNative<int32_t (*)()>("KemraEngine.Input::get_touchCount()");
    auto getTouch = ResolveNative<void (*)(int32_t, ScriptTouch*)>("KemraEngine.Input::GetTouch(System.Int32)");
    auto acceleration = ResolveNative<void (*)(Vector3f*)>("KemraEngine.Input::INTERNAL_get_acceleration()");
    auto reachability = ResolveNative<int32_t (*)()>("KemraEngine.Application::get_internetReachability()");
    auto generation = ResolveNative<int32_t (*)()>("KemraEngine.iOS.Device::get_generation()");
    ASSERT_TRUE(touchCount && getTouch && acceleration && reachability && generation);

    UIView* view = UIView::Create(1024, 768);
    UITouch* touch = UITouch::Create(view);
    touch->location = touch->previousLocation = CGPoint{512, 384};
    UIEvent event;
    event.allTouches.Add(touch);
    // The shell's call delivers the touch, and UpdateTouches then carries it into the state that
    // scripts read.
    KemraSendTouchesBegin(&event.allTouches, &event);
    UpdateTouches();
    EXPECT_EQ(1, touchCount());
    ScriptTouch bytes{};
    getTouch(0, &bytes);
    Touch read;
    // The script's touch is a plain block of bytes with the layout of Touch, so copying it gives
    // access to the fields.
    std::memcpy(&read, bytes.bytes, sizeof(read));
    EXPECT_EQ(0, read.fingerId);
    EXPECT_EQ(UITouch::kBegan, read.phase);
    std::string raised;
    try
    {
        // One touch exists, so index 1 is the first invalid one. The script exception travels as a
        // C++ exception; if none came, raised would stay empty and the comparison below would
        // fail.
        getTouch(1, &bytes);
    }
    catch (const covane::ExceptionCarrier& carrier)
    {
        raised = std::string(carrier.Get()->m_Class->fullName.c_str()) + ": " + covane::ExceptionGetMessage(carrier.Get());
    }
    EXPECT_EQ("System.ArgumentException: Index out of bounds.", raised);
    // The set lets go of the touch before its release, and ResetTouches clears the engine's own
    // record so that later tests start without a finger down.
    event.allTouches.Clear();
    touch->Release();
    view->Release();
    ResetTouches();

    SetLastAcceleration(Vector3f(0.25f, -1.0f, 0.5f));
    Vector3f value;
    acceleration(&value);
    EXPECT_EQ(-1.0f, value.y);
    SetLastAcceleration(Vector3f(0.0f, 0.0f, 0.0f));

    struct Reachability
    {
        bool readable;
        uint32_t flags;
        int32_t answer;
    };
    // The answer is 1 over a mobile network, 2 over another and 0 for none. Being reachable is not
    // enough if a connection must be made first, and flags that could not be read count as no
    // network whatever they contain.
    const Reachability cases[] = {
        {true, kReachabilityReachable | kReachabilityIsWWAN, 1},
        {true, kReachabilityReachable, 2},
        {true, 0, 0},
        {true, kReachabilityReachable | kReachabilityConnectionRequired, 0},
        {false, kReachabilityReachable, 0},
    };
    for (const Reachability& row : cases)
    {
        SetReachabilityOverride(row.readable, row.flags);
        EXPECT_EQ(row.answer, reachability()) << row.flags;
    }
    // The override acts on the whole process, so it is removed once the rows are done.
    ClearReachabilityOverride();
    EXPECT_EQ(KemraGetDeviceGeneration(), generation());
}

TEST_F(ScriptEventTest, TheAdEntriesRaiseTheirFlags)
{
    // The names do not match one to one: a finished banner action is reported as a click, and the
    // beginning of an interstitial's action as a view.
    KemraADBannerActionFinished();
    KemraADBannerLoaded();
    KemraADBannerFailedToLoad();
    KemraInterstitialAdLoaded();
    KemraInterstitialAdActionBegan();
    DispatchPendingIOSEvents();
    EXPECT_EQ(std::vector<std::string>({"FireBannerWasClicked", "FireBannerWasLoaded", "FireBannerFailedToLoad",
                  "FireInterstitialWasLoaded", "FireInterstitialWasViewed"}),
        s_ScriptCalls);
}

TEST(ShellEntriesTests, KeyCodesByNameAndTheKeyboard)
{
    // 0 is the answer for a null, an empty and an unknown name alike, so callers can treat it as
    // "no key".
    EXPECT_EQ(0, KemraGetKeyCodeByName(nullptr));
    EXPECT_EQ(0, KemraGetKeyCodeByName(""));
    EXPECT_EQ(0, KemraGetKeyCodeByName("no such key"));
    EXPECT_NE(0, KemraGetKeyCodeByName("joystick 1 button 2"));
    KemraResetShellServiceCounts();
    TouchScreenKeyboardRecord record;
    TouchScreenKeyboardOpen(record, "name", 3, true, false, false, false, "Your name");
    EXPECT_EQ("Your name", record.placeholder);
    EXPECT_EQ("name", TouchScreenKeyboardGetText());
    // Opening the keyboard is just a request; it is shown when the shell next asks through
    // KemraShowKeyboardIfRequested.
    EXPECT_EQ(0, KemraGetShellServiceCounts().keyboardShows);
    KemraShowKeyboardIfRequested();
    EXPECT_EQ(1, KemraIsKeyboardShown());
    // The argument is not a plain truth value: 1 shows the keyboard and 2 hides it.
    TouchScreenKeyboardSetActive(2);
    EXPECT_EQ(0, KemraIsKeyboardShown());
    TouchScreenKeyboardSetActive(1);
    EXPECT_EQ(1, KemraIsKeyboardShown());
    TouchScreenKeyboardDestroy(record);
    // The state 5 shows that any non-zero value counts as pressed.
    KemraSetJoystickButton(KemraGetKeyCodeByName("joystick 1 button 2"), 5);
    InputManager* input = GetInputManagerPtr();
    ASSERT_NE(nullptr, input);
    EXPECT_TRUE(input->GetKey(KemraGetKeyCodeByName("joystick 1 button 2")));
    // Press and release follow each other without a frame in between, and each must be visible as
    // its own edge.
    KemraSetKeyState(282, 1);
    EXPECT_TRUE(input->GetKeyDown(282)) << "F1";
    KemraSetKeyState(282, 0);
    EXPECT_TRUE(input->GetKeyUp(282));
    // Joystick 99 has no check of its own; the call has to return and leave the valid axis set
    // next working.
    KemraSetJoystickAxis(99, 0, 1.0f);
    KemraSetJoystickAxis(1, 2, 0.5f);
    EXPECT_EQ(0.5f, input->GetJoystickAxis(1, 2));
    KemraSetAttitude(0, 0.0f, 0.0f, 0.5f, 0.5f);
    EXPECT_EQ(0.5f, GetMotionRecords().attitude[3]);
}

TEST(ShellEntriesTests, TouchesDriveTheMouseAndItsGUIEvents)
{
    InputManager* input = GetInputManagerPtr();
    ASSERT_NE(nullptr, input);
    UIView* view = UIView::Create(1024, 768);
    // Surface and view have the same size, so positions in the view and mouse positions agree
    // without scaling.
    KemraUpdateSurfaceSize(1024, 768, 3);
    UITouch* touch = UITouch::Create(view);
    touch->location = touch->previousLocation = CGPoint{100, 100};
    UIEvent event;
    event.allTouches.Add(touch);
    // The shell passes the touches that changed separately from all the touches of the event, so
    // the test keeps both sets.
    UITouchSet changed;
    changed.Add(touch);
    KemraSendTouchesBegin(&changed, &event);
    // Emptied before each update so that the counts below concern that update alone.
    GetGUIEventManager().Clear();
    UpdateTouches();
    EXPECT_TRUE(input->GetMouseButton(0));
    EXPECT_FALSE(input->GetMouseButton(1));
    // Held and moved for two frames: a drag of button 0.
    for (double x : {120.0, 140.0})
    {
        touch->MoveTo(CGPoint{x, 100});
        touch->phase = UITouch::kMoved;
        KemraSendTouchesMoved(&changed, &event);
        GetGUIEventManager().Clear();
        UpdateTouches();
        ASSERT_EQ(1u, GetGUIEventManager().GetEventCount());
        EXPECT_EQ(GUIEvent::kMouseDrag, GetGUIEventManager().GetEvent(0).type);
        EXPECT_EQ(0, GetGUIEventManager().GetEvent(0).button);
        EXPECT_FLOAT_EQ(x, GetGUIEventManager().GetEvent(0).mousePosition.x);
        // The y stays 100 and is not turned into 768 - 100 = 668, so GUI positions count from the
        // same edge as the touch.
        EXPECT_FLOAT_EQ(100.0f, GetGUIEventManager().GetEvent(0).mousePosition.y);
    }
    touch->phase = UITouch::kEnded;
    KemraSendTouchesEnded(&changed, &event);
    // The lifted finger is taken out of the event's set, so the next update finds no touch left to
    // drive the mouse.
    event.allTouches.Clear();
    GetGUIEventManager().Clear();
    // The lift releases the button with the next update.
    UpdateTouches();
    // No frame ended in between: the press of this test is still this frame's.
    EXPECT_TRUE(input->GetKeyUp(323));
    ASSERT_EQ(2u, GetGUIEventManager().GetEventCount());
    EXPECT_EQ(GUIEvent::kMouseUp, GetGUIEventManager().GetEvent(0).type);
    EXPECT_EQ(0, GetGUIEventManager().GetEvent(0).button);
    EXPECT_EQ(GUIEvent::kMouseUp, GetGUIEventManager().GetEvent(1).type);
    // The second event carries the largest float as its position, which lies outside any surface.
    EXPECT_EQ(3.4028235e38f, GetGUIEventManager().GetEvent(1).mousePosition.x);
    EXPECT_EQ(3.4028235e38f, GetGUIEventManager().GetEvent(1).mousePosition.y);
    GetGUIEventManager().Clear();
    changed.Clear();
    touch->Release();
    view->Release();
}

namespace
{
// What the script side of the game service received, read back through the
// fields the record classes register.
struct ReceivedRecord
{
    // The numbers start at -1 and the texts empty, so a value that never arrived differs from the
    // expected ones.
    std::string method;
    std::string userName;
    bool userIDNull = false;
    int32_t isFriend = -1;
    int32_t index = -1;
    int32_t arrayLength = -1;
    int64_t firstScore = 0;
    std::string firstPlayer;
};
ReceivedRecord s_Received;

ScriptingClassPtr GameCenterClass(const char* name)
{
    return FindScriptingClassQuiet("KemraEngine.dll", "KemraEngine.SocialPlatforms.GameCenter", name);
}

template<class T>
T FieldOf(const void* record, const char* klass, const char* field)
{
    // Field offsets count from the start of an object including its header, but a record passed by
    // value has none, so the header size is subtracted. T must have the size of the field; an
    // unknown field gives a zero value.
    ScriptingFieldPtr found = ScriptingClassGetFieldByName(GameCenterClass(klass), field);
    T value{};
    if (found != nullptr)
        std::memcpy(&value,
            static_cast<const char*>(record) + ScriptingFieldGetOffset(found) - covane::kObjectHeaderSize, sizeof(T));
    return value;
}

std::string Text(covane::String* text)
{
    std::string out;
    // Narrows each character to one byte, which is enough for the plain ASCII texts used here.
    for (int32_t i = 0; i < covane::StringLength(text); ++i)
        out += (char)covane::StringChars(text)[i];
    return out;
}

covane::Object* ReceiveUser(const covane::Method* method, covane::Object*, void** args)
{
    s_Received.method = method->name;
    // A record passed by value arrives as the address of its bytes and the integer as the address
    // of an int32_t, whereas the array in ReceiveScores arrives as the object itself.
    s_Received.userName = Text(FieldOf<covane::String*>(args[0], "GcUserProfileData", "m_UserName"));
    s_Received.userIDNull = FieldOf<covane::String*>(args[0], "GcUserProfileData", "m_UserID") == nullptr;
    s_Received.isFriend = FieldOf<int32_t>(args[0], "GcUserProfileData", "m_IsFriend");
    s_Received.index = *static_cast<int32_t*>(args[1]);
    return nullptr;
}

covane::Object* ReceiveScores(const covane::Method* method, covane::Object*, void** args)
{
    s_Received.method = method->name;
    covane::Array* array = static_cast<covane::Array*>(args[0]);
    s_Received.arrayLength = (int32_t)covane::ArrayLength(array);
    // An empty array has no first element to take an address of, so the score fields then keep
    // their initial values.
    if (s_Received.arrayLength > 0)
    {
        const size_t size = covane::ArrayGetElementSize(array);
        const void* first = covane::ArrayElementAddress(array, 0, size);
        s_Received.firstScore = FieldOf<int64_t>(first, "GcScoreData", "m_Value");
        s_Received.firstPlayer = Text(FieldOf<covane::String*>(first, "GcScoreData", "m_PlayerID"));
    }
    return nullptr;
}
}

TEST(GameCenterScriptsTests, RecordsReachTheScriptMethodsThroughTheirRegisteredFields)
{
    ScriptingClassPtr platform = GameCenterClass("GameCenterPlatform");
    ASSERT_NE(nullptr, platform);
    // The methods are looked up in the metadata because the recording bodies are attached to the
    // method itself, while CallGameCenterScript finds it again by name.
    ScriptingMethod setUserMethod;
    ScriptingMethod scoresMethod;
    ScriptingMethodLookup(setUserMethod, platform, "SetUser", -1);
    ScriptingMethodLookup(scoresMethod, platform, "ScoreLoaderCallbackWrapper", -1);
    const covane::Method* setUser = setUserMethod.method;
    const covane::Method* scores = scoresMethod.method;
    ASSERT_NE(nullptr, setUser);
    ASSERT_NE(nullptr, scores);
    covane::ReplaceInvokerForTests(setUser, &ReceiveUser);
    covane::ReplaceInvokerForTests(scores, &ReceiveScores);

    // The user ID is left unset and must reach the script as null rather than as an empty string.
    GcUserProfileRecord user;
    user.userName = GKText("Ada");
    user.isFriend = true;
    CallGameCenterScript("SetUser", GameCenterArgument::UserProfile(&user), GameCenterArgument::Int(4));
    EXPECT_EQ("SetUser", s_Received.method);
    EXPECT_EQ("Ada", s_Received.userName);
    EXPECT_TRUE(s_Received.userIDNull);
    EXPECT_EQ(1, s_Received.isFriend);
    EXPECT_EQ(4, s_Received.index);

    // Both elements count towards the length, but just the first is filled and read back.
    std::vector<GcScoreRecord> records(2);
    records[0].value = 500;
    records[0].playerID = GKText("G:1");
    CallGameCenterScript("ScoreLoaderCallbackWrapper", GameCenterArgument::Scores(&records));
    EXPECT_EQ(2, s_Received.arrayLength);
    EXPECT_EQ(500, s_Received.firstScore);
    EXPECT_EQ("G:1", s_Received.firstPlayer);

    // A method the class lacks is reported and nothing else happens.
    LogCapture log;
    CallGameCenterScript("NoSuchCallback");
    EXPECT_GE(log.Count(), 1u);
    covane::ReplaceInvokerForTests(setUser, nullptr);
    covane::ReplaceInvokerForTests(scores, nullptr);
}

TEST(SettingQueriesTests, TheTargetFrameRateIsClampedForTheTick)
{
    // Zero and negative rates become 30 and anything above 60 becomes 60; rates between pass
    // unchanged.
    const int rows[][2] = {{0, 30}, {-1, 30}, {120, 60}, {45, 45}, {60, 60}, {1, 1}};
    for (const auto& row : rows)
    {
        SetTargetFrameRate(row[0]);
        EXPECT_EQ(row[1], KemraGetTargetFrameRate()) << row[0];
    }
    // Leaves the rate unset again for whatever runs next.
    SetTargetFrameRate(-1);
}

TEST(SettingQueriesTests, AntiAliasingComesFromTheCurrentQualityLevelWithin0To4)
{
    QualitySettings* quality = static_cast<QualitySettings*>(GetManagerFromContext(kQualitySettings));
    ASSERT_NE(nullptr, quality);
    // The result is held within 0 and 4, so 8 becomes 4 and -1 becomes 0. The default passed below
    // is 3, which no row expects, so falling back to it would be noticed.
    const int rows[][2] = {{8, 4}, {-1, 0}, {2, 2}, {0, 0}};
    for (const auto& row : rows)
    {
        quality->SetCurrentAntiAliasing(row[0]);
        // The default is for data without quality settings.
        EXPECT_EQ(row[1], KemraGetTargetAntiAliasing(3)) << row[0];
    }
    quality->SetCurrentAntiAliasing(0);
}

TEST(SettingQueriesTests, TheColourSpaceIsLinearOnlyForLinear)
{
    // Written to hold for either colour space of the data; the second check rules out that both
    // sides agree merely because none was set.
    EXPECT_EQ(GetActiveColorSpace() == kLinearColorSpace ? 1 : 0, KemraIsLinearColorSpace());
    EXPECT_NE(kUninitializedColorSpace, GetActiveColorSpace());
}

TEST(SettingQueriesTests, ASceneSwitchHidesTheKeyboardThroughThePlatform)
{
    KemraShowKeyboard();
    ASSERT_EQ(1, KemraIsKeyboardShown());
    // The hook is called directly here, without switching scenes, so it must be installed first;
    // calling a null one would crash.
    ASSERT_NE(nullptr, GetSceneSwitchHooks().hideKeyboard);
    GetSceneSwitchHooks().hideKeyboard();
    EXPECT_EQ(0, KemraIsKeyboardShown());
    KemraShowKeyboard();
    TouchScreenKeyboardSetActive(2);
    EXPECT_EQ(0, KemraIsKeyboardShown());
}

TEST(PlatformNativesTests, PreferencesMembersReachTheStoreAndSaveWritesItsFile)
{
    auto setInt = ResolveNative<bool (*)(ScriptingStringPtr, int32_t)>("KemraEngine.PlayerPrefs::TrySetInt");
    auto setFloat = ResolveNative<bool (*)(ScriptingStringPtr, float)>("KemraEngine.PlayerPrefs::TrySetFloat");
    auto setString =
        ResolveNative<bool (*)(ScriptingStringPtr, ScriptingStringPtr)>("KemraEngine.PlayerPrefs::TrySetSetString");
    auto getInt = ResolveNative<int32_t (*)(ScriptingStringPtr, int32_t)>("KemraEngine.PlayerPrefs::GetInt");
    auto getFloat = ResolveNative<float (*)(ScriptingStringPtr, float)>("KemraEngine.PlayerPrefs::GetFloat");
    auto getString =
        ResolveNative<ScriptingStringPtr (*)(ScriptingStringPtr, ScriptingStringPtr)>("KemraEngine.PlayerPrefs::GetString");
    auto hasKey = ResolveNative<bool (*)(ScriptingStringPtr)>("KemraEngine.PlayerPrefs::HasKey");
    auto deleteKey = ResolveNative<void (*)(ScriptingStringPtr)>("KemraEngine.PlayerPrefs::DeleteKey");
    auto save = ResolveNative<void (*)()>("KemraEngine.PlayerPrefs::Save");
    ASSERT_TRUE(setInt && setFloat && setString && getInt && getFloat && getString && hasKey && deleteKey && save);

    EXPECT_TRUE(setInt(ScriptingStringNew("level"), 7));
    EXPECT_TRUE(setFloat(ScriptingStringNew("volume"), 0.25f));
    // This key contains a character that the file does not keep: it is written as name_home, while
    // reads through the API go on using the original spelling.
    EXPECT_TRUE(setString(ScriptingStringNew("name@home"), ScriptingStringNew("Ada")));
    EXPECT_EQ(7, getInt(ScriptingStringNew("level"), 0));
    EXPECT_EQ(0.25f, getFloat(ScriptingStringNew("volume"), 1.0f));
    EngineString name;
    ScriptingStringToUTF8(name, getString(ScriptingStringNew("name@home"), ScriptingStringNew("")));
    EXPECT_EQ("Ada", std::string(name.c_str()));
    // A string read as an integer gives the default; the key is still there.
    EXPECT_EQ(-3, getInt(ScriptingStringNew("name@home"), -3));
    EXPECT_TRUE(hasKey(ScriptingStringNew("name@home")));
    deleteKey(ScriptingStringNew("volume"));
    EXPECT_FALSE(hasKey(ScriptingStringNew("volume")));

    // The entries read above came from memory; the file is examined only after this explicit save.
    save();
    std::ifstream file(PlayerPrefsGetFilePath());
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, text.find("<key>name_home</key>")) << text;
    EXPECT_NE(std::string::npos, text.find("<integer>7</integer>")) << text;
}

namespace
{
std::vector<std::string> s_GameServiceCalls;
// These callbacks take a bool as their first argument, passed by address, so this recorder adds it
// to the name. It must not be attached to a method without such an argument.
covane::Object* RecordGameServiceCall(const covane::Method* method, covane::Object*, void** args)
{
    s_GameServiceCalls.push_back(std::string(method->name) + (*static_cast<bool*>(args[0]) ? " true" : " false"));
    return nullptr;
}
}

// The player runs without the game service (KEMRA_GAMESERVICE unset).
TEST(PlatformNativesTests, TheGameServiceMembersResolveToTheWrappers)
{
    const char* const platformMembers[] = {"Internal_Authenticate", "Internal_Authenticated", "Internal_UserName",
        "Internal_UserID", "Internal_Underage", "Internal_UserImage", "Internal_LoadFriends", "Internal_LoadUsers",
        "Internal_LoadAchievementDescriptions", "Internal_LoadAchievements", "Internal_ReportProgress",
        "Internal_ReportScore", "Internal_LoadScores", "Internal_ResetAllAchievements",
        "Internal_ShowDefaultAchievementBanner", "Internal_ShowAchievementsUI", "Internal_ShowLeaderboardUI",
        "Internal_ShowSpecificLeaderboardUI"};
    // Each member must be known by name and also have a function behind it, since an entry can be
    // found without one.
    for (const char* member : platformMembers)
    {
        covane::InternalCallEntry entry{};
        const std::string name = std::string("KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform::") + member;
        ASSERT_TRUE(covane::ResolveInternalCall(name.c_str(), entry)) << member;
        EXPECT_NE(nullptr, entry.function) << member;
    }
    for (const char* member : {"Internal_LoadScores", "Internal_LoadScoresWithUsers", "Loading", "Dispose"})
    {
        covane::InternalCallEntry entry{};
        const std::string name = std::string("KemraEngine.SocialPlatforms.GameCenter.GcLeaderboard::") + member;
        ASSERT_TRUE(covane::ResolveInternalCall(name.c_str(), entry)) << member;
        EXPECT_NE(nullptr, entry.function) << member;
    }

    auto authenticate = ResolveNative<void (*)()>("KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Authenticate");
    auto authenticated = ResolveNative<bool (*)()>("KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Authenticated");
    auto userName = ResolveNative<ScriptingStringPtr (*)()>("KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserName");
    auto loading = ResolveNative<bool (*)(ScriptingObjectPtr)>("KemraEngine.SocialPlatforms.GameCenter.GcLeaderboard::Loading");
    auto loadScores = ResolveNative<void (*)(ScriptingObjectPtr, ScriptingStringPtr, int32_t, int32_t, int32_t, int32_t)>(
        "KemraEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScores");
    auto dispose = ResolveNative<void (*)(ScriptingObjectPtr)>("KemraEngine.SocialPlatforms.GameCenter.GcLeaderboard::Dispose");
    ASSERT_TRUE(authenticate && authenticated && userName && loading && loadScores && dispose);

    ScriptingMethod callback;
    ScriptingMethodLookup(callback, GameCenterClass("GameCenterPlatform"), "AuthenticateCallbackWrapper", -1);
    ASSERT_NE(nullptr, callback.method);
    covane::ReplaceInvokerForTests(callback.method, &RecordGameServiceCall);
    s_GameServiceCalls.clear();
    // Without the service the callback runs inside this call and reports false, which is why the
    // record can be checked straight away with no dispatch in between.
    authenticate();
    EXPECT_EQ(std::vector<std::string>({"AuthenticateCallbackWrapper false"}), s_GameServiceCalls);
    EXPECT_FALSE(authenticated());
    EngineString name;
    ScriptingStringToUTF8(name, userName());
    EXPECT_TRUE(name.empty());
    covane::ReplaceInvokerForTests(callback.method, nullptr);

    // A script leaderboard keeps its handle until it is disposed.
    ScriptingObjectPtr board = ScriptingNewObject(GameCenterClass("GcLeaderboard"));
    ASSERT_NE(nullptr, board);
    // Asking for scores gives the script object its native leaderboard, whose address is kept in
    // the object's m_InternalLeaderboard field.
    loadScores(board, ScriptingStringNew("board"), 1, 10, 0, 2);
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(GameCenterClass("GcLeaderboard"), "m_InternalLeaderboard");
    ASSERT_NE(nullptr, field);
    void* handle = nullptr;
    // The board is a whole object, so the field offset applies from its start; no header size is
    // subtracted as in FieldOf.
    std::memcpy(&handle, reinterpret_cast<char*>(board) + ScriptingFieldGetOffset(field), sizeof(handle));
    EXPECT_NE(nullptr, handle);
    // With no service running there is no request under way, so the board does not report itself
    // as loading.
    EXPECT_FALSE(loading(board));
    dispose(board);
    std::memcpy(&handle, reinterpret_cast<char*>(board) + ScriptingFieldGetOffset(field), sizeof(handle));
    EXPECT_EQ(nullptr, handle);
    // The first dispose set the handle to null, and disposing again must cope with that.
    dispose(board);
}
