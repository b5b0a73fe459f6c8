// The controller over a recording stand-in of the engine: each scenario of
// the life cycle drives the controller as the window system would and
// compares the engine entries it reached, in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Classes/Display/DisplayManager.h"
#include "Classes/Display/GlesHelper.h"
#include "Classes/Host/KemraAppController.h"
#include "Classes/Host/KemraView.h"
#include "Classes/Kemra/KemraApplication.h"
#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Classes/Kemra/KemraFrameCallbacks.h"
#include "Classes/Kemra/KemraOSVersion.h"
#include "Classes/Kemra/KemraShellServices.h"
#include "Platform/EAGL/EAGLDrawable.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSException.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/ObjC/ObjCRuntime.h"
#include "Platform/QuartzCore/CADisplayLink.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"
#include "Tests/Classes/Host/RecordingEngine.h"

namespace
{
// Filled by RecordAssertion and emptied by SetUp. Tests compare the whole list or its size, so an
// unexpected assertion shows up as well as a missing one.
std::vector<std::string> s_Assertions;

// Joins the parts as "file:line text", the form the expected strings use, for example
// "Classes/KemraAppController:115 [KemraAppController startKemra:] called ...". It records and
// returns, so the code that asserted carries on and a test can see what it does next.
void RecordAssertion(const char* file, int line, const char* text)
{
    s_Assertions.push_back(std::string(file) + ":" + std::to_string(line) + " " + text);
}

// The notice goes into the same list as the engine entries, so one string comparison proves that
// it comes before KemraCleanupEngine.
void RecordQuitNotice()
{
    RecordingEngine::Get().calls.push_back("quit notice");
}

// One complete frame as the engine sees it. The commit comes last, so a frame that quits inside
// the player loop lacks it, which the test of a quit with a handler relies on.
const char* const kFrame = "KemraUpdateInput, KemraStartFrameOnMainDisplay, KemraPlayerLoop, KemraCommitMetalCommandBuffer";
// The graphics start builds the main display's surface (the device's start
// calls back); the game's show rebuilds it and draws two frames, the first
// unpresented.
const std::string kStartGraphics = std::string("KemraInitEngineGraphics, KemraReplaceMainDisplaySurfaces, "
                                               "KemraUpdateDisplayList, KemraLoadFirstLevel, "
                                               "KemraReplaceMainDisplaySurfaces, ") +
                                   kFrame + ", " + kFrame + ", KemraNotifyFocusChanged(1)";
// Everything from an empty record to the end of the scheduled start. DidFinishLaunching makes the
// first two entries by itself; the rest is kept apart as kStartGraphics for the test that sets its
// mark after the launch.
const std::string kStart = "KemraInitEngineNoGraphics, KemraGetRenderingAPIs, " + kStartGraphics;

// Most of the state behind these tests is shared by the whole process: the engine record, the
// shell state, the run loop, the notification centre and the application. SetUp and TearDown are
// therefore written to be repeatable, and table tests call them by hand between rows to get a
// fresh controller.
class ControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // This also clears the engine settings a test made, so a test that calls SetUp itself has
        // to set the frame rate, the APIs and the like after it.
        RecordingEngine::Get().Reset();
        ResetKemraShellState();
        NSRunLoop::Main().Reset();
        NSNotificationCenter::Default().Reset();
        s_Assertions.clear();
        // Installed before Init, so that an assertion raised while the controller is initialised
        // is recorded too.
        NSSetAssertionHandler(&RecordAssertion);
        // Version 9.3 is recent enough for Metal and OpenGL ES 3. A test that needs another system
        // version calls this again after SetUp.
        KemraComputeOSVersionFlags("9.3");
        KemraSetQuitHandler(&RecordQuitNotice);
        KemraAppController::RegisterClass();
        // The delegate is made from its class name, so the class has to be registered first. The
        // cast is unchecked and holds because that name belongs to KemraAppController. The fixture
        // owns the result and deletes it in TearDown.
        m_Controller = static_cast<KemraAppController*>(UIApplicationMakeDelegate("KemraAppController"));
        m_Controller->Init();
        UIApplication::Shared().SetDelegate(m_Controller);
    }

    void TearDown() override
    {
        // The shared application outlives the controller, so its pointer to the delegate is taken
        // away before the delete.
        UIApplication::Shared().SetDelegate(nullptr);
        UIApplication::Shared().SetKeyWindow(nullptr);
        delete m_Controller;
        DisplayManager::DestroyForTesting();
        KemraSetAppHooks(nullptr);
        KemraSetQuitHandler(nullptr);
        KemraSetMainView(nullptr);
        // Drops turns still queued, such as a start that was scheduled but not run, because the
        // controller they were meant for has just been deleted.
        NSRunLoop::Main().Reset();
        NSSetAssertionHandler(nullptr);
    }

    UIApplication& App() { return UIApplication::Shared(); }
    RecordingEngine& Engine() { return RecordingEngine::Get(); }

    // Launch, the first activation and the turn that runs the scheduled start.
    void Launch()
    {
        // The engine's graphics do not start in either of the first two calls: the activation
        // queues the start and the run loop turn performs it. A test that needs the state in
        // between makes these calls itself.
        m_Controller->DidFinishLaunching(App(), UILaunchOptions());
        m_Controller->DidBecomeActive(App());
        NSRunLoop::Main().RunOnce();
    }

    // A refresh is one run loop turn followed by one display link tick, so work queued earlier
    // runs before the frame of the same refresh. The number of frames depends on the frame
    // interval: 16 refreshes at interval 2 draw 8 frames.
    void Refresh(int refreshes)
    {
        for (int i = 0; i < refreshes; ++i)
        {
            NSRunLoop::Main().RunOnce();
            CADisplayLink::Refresh();
        }
    }

    // Returns the engine entries recorded from that index on, joined by ", ", or an empty string
    // when there were none. Tests take calls.size() as the mark just before the step they examine.
    std::string Since(size_t from) const { return RecordingEngine::Get().CallsSince(from); }

    // Replaced whenever a test calls TearDown and SetUp itself, so a pointer to the controller or
    // its views taken before that must not be used after it.
    KemraAppController* m_Controller = nullptr;
};

// Repeats a piece in the same form that Since returns, with the separator between pieces but not
// before the first. Times(kFrame, 2) is kFrame, ", " and kFrame; a count of 0 gives an empty
// string.
std::string Times(const std::string& what, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i > 0 ? ", " : "") + what;
    return text;
}
}

TEST_F(ControllerTest, LaunchAndActivationStartTheEngineInOrderThenTicksRunFrames)
{
    // Set before Launch because the start reads it to choose the frame interval. At 60 the
    // interval is 1, so the two refreshes below draw two frames; at 30 they would draw one.
    Engine().targetFrameRate = 60;
    testing::internal::CaptureStdout();
    Launch();
    Refresh(2);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(kStart + ", " + Times(kFrame, 2), Since(0));
    // Searched for and not compared whole, so other output may surround the two lines, but they
    // must follow each other directly.
    EXPECT_NE(std::string::npos, out.find("-> applicationDidFinishLaunching()\n-> applicationDidBecomeActive()\n")) << out;
    const KemraShellState& state = GetKemraShellState();
    EXPECT_TRUE(state.appReady);
    EXPECT_TRUE(state.renderingInited);
    EXPECT_FALSE(state.inactive);
    EXPECT_EQ(2, m_Controller->GetSelectedRenderingAPI());
    EXPECT_EQ(1, m_Controller->GetDisplayLink()->GetFrameInterval());
    ASSERT_NE(nullptr, m_Controller->GetMainDisplay()->GetSurface());
    EXPECT_EQ(1, m_Controller->GetMainDisplay()->GetSurface()->screenshotCapture);
    // The window is key with the root controller over the game view.
    ASSERT_NE(nullptr, App().GetKeyWindow());
    EXPECT_EQ(m_Controller->GetRootViewController(), App().GetKeyWindow()->GetRootViewController());
    EXPECT_EQ(m_Controller->GetRootView(), App().GetTouchView());
    EXPECT_EQ(m_Controller->GetKemraView(), (void*)KemraGetMainView());
    EXPECT_TRUE(s_Assertions.empty());
}

TEST_F(ControllerTest, AnActivationBeforeTheStartOnlySchedulesItOnce)
{
    m_Controller->DidFinishLaunching(App(), UILaunchOptions());
    // The mark lies after the launch's own two entries, so the comparisons below see just what the
    // activations cause.
    const size_t launched = Engine().calls.size();
    m_Controller->DidBecomeActive(App());
    m_Controller->WillResignActive(App());
    m_Controller->DidBecomeActive(App());
    // Neither the activations nor the resign between them may reach an engine whose graphics are
    // not started, not even with a focus change.
    EXPECT_EQ("", Since(launched));
    // The second activation finds the start already queued and adds no other.
    EXPECT_EQ(1u, NSRunLoop::Main().GetPendingCount());
    NSRunLoop::Main().RunOnce();
    // The second turn would run a start queued twice by mistake; the comparison below would then
    // show the sequence two times.
    NSRunLoop::Main().RunOnce();
    EXPECT_EQ(kStartGraphics, Since(launched));
    // A second start is a contract violation.
    m_Controller->StartKemra();
    ASSERT_EQ(1u, s_Assertions.size());
    EXPECT_EQ("Classes/KemraAppController:115 [KemraAppController startKemra:] called after Kemra has been initialized",
        s_Assertions[0]);
}

TEST_F(ControllerTest, ResignAndActivationByBackgroundBehaviourAndPauseState)
{
    // The resign and activation columns list the exact entries for each call. When the resign
    // pauses the engine, it first draws one last frame, and the activation undoes the pause before
    // it reports the focus.
    const struct
    {
        const char* name;
        int behaviour;
        bool pausedByScripts;
        std::string resign;
        std::string activation;
    } cases[] = {
        {"behaviour 0", 0, false,
            "KemraNotifyFocusChanged(0), KemraWillResignActive, " + std::string(kFrame) + ", KemraPause(1)",
            "KemraPause(0), KemraDidBecomeActive, KemraNotifyFocusChanged(1)"},
        {"behaviour 1", 1, false,
            "KemraNotifyFocusChanged(0), KemraWillResignActive, " + std::string(kFrame) + ", KemraPause(1)",
            "KemraPause(0), KemraDidBecomeActive, KemraNotifyFocusChanged(1)"},
        // The player keeps running in the background: focus only.
        {"behaviour 2", 2, false, "KemraNotifyFocusChanged(0)", "KemraNotifyFocusChanged(1)"},
        // A pause set by scripts survives the trip: no second pause, no unpause.
        {"paused by scripts", 0, true, "KemraNotifyFocusChanged(0)", "KemraNotifyFocusChanged(1)"},
        {"paused, behaviour 2", 2, true, "KemraNotifyFocusChanged(0)", "KemraNotifyFocusChanged(1)"},
    };
    for (const auto& c : cases)
    {
        // GoogleTest prepares the fixture once per test, not per row, so each row tears it down
        // and builds it again. The last row is left to the framework's own TearDown.
        TearDown();
        SetUp();
        Engine().backgroundBehaviour = c.behaviour;
        Engine().targetFrameRate = 60;
        Launch();
        // Set after Launch, so that the start and its frames run normally and only the resign
        // meets an engine that is already paused.
        Engine().paused = c.pausedByScripts;
        size_t mark = Engine().calls.size();
        m_Controller->WillResignActive(App());
        EXPECT_EQ(c.resign, Since(mark)) << c.name;
        EXPECT_TRUE(GetKemraShellState().inactive) << c.name;
        // Ticks while inactive draw nothing.
        mark = Engine().calls.size();
        Refresh(3);
        EXPECT_EQ("", Since(mark)) << c.name;
        m_Controller->DidBecomeActive(App());
        // The mark is still the one taken before the idle refreshes. Those recorded nothing, so
        // what follows it belongs to this activation.
        EXPECT_EQ(c.activation, Since(mark)) << c.name;
        EXPECT_FALSE(GetKemraShellState().inactive) << c.name;
        // Frames again unless the scripts' pause holds.
        mark = Engine().calls.size();
        Refresh(1);
        // The scripts' pause outlasts the activation, so those rows expect an empty string even
        // though the application is active again.
        EXPECT_EQ(c.pausedByScripts ? "" : kFrame, Since(mark)) << c.name;
    }
}

TEST_F(ControllerTest, TerminateRunsTheQuitNoticeThenTheCleanUpThenStopsTheSensors)
{
    Launch();
    // The counter is compared with its value before the termination, so stops counted earlier do
    // not matter.
    const int stopped = KemraGetShellServiceCounts().motionSensorsStopped;
    const size_t mark = Engine().calls.size();
    testing::internal::CaptureStdout();
    m_Controller->WillTerminate(App());
    const std::string out = testing::internal::GetCapturedStdout();
    // The notice has to come first, while the engine it speaks about still exists.
    EXPECT_EQ("quit notice, KemraCleanupEngine", Since(mark));
    EXPECT_EQ(stopped + 1, KemraGetShellServiceCounts().motionSensorsStopped);
    EXPECT_EQ("-> applicationWillTerminate()\n", out);
}

TEST_F(ControllerTest, TheOtherLifeCycleLinesAndThePauseProperty)
{
    Launch();
    testing::internal::CaptureStdout();
    m_Controller->DidEnterBackground(App());
    m_Controller->WillEnterForeground(App());
    m_Controller->DidReceiveMemoryWarning(App());
    EXPECT_EQ("-> applicationDidEnterBackground()\n-> applicationWillEnterForeground()\n"
              "WARNING -> applicationDidReceiveMemoryWarning()\n",
        testing::internal::GetCapturedStdout());
    const size_t mark = Engine().calls.size();
    m_Controller->SetPaused(1);
    EXPECT_TRUE(m_Controller->IsPaused());
    // Only exactly YES pauses: any other value resumes.
    m_Controller->SetPaused(2);
    EXPECT_FALSE(m_Controller->IsPaused());
    m_Controller->SetPaused(0);
    // Each call reaches the engine, even the last one, which resumes a player that is already
    // running. The setter does not filter out repeated values.
    EXPECT_EQ("KemraPause(1), KemraPause(0), KemraPause(0)", Since(mark));
    // The mask has one bit per orientation at position 1 to 4: 2 + 4 + 8 + 16 = 30, which means
    // all four are supported.
    EXPECT_EQ(30, m_Controller->SupportedInterfaceOrientations(App()));
}

namespace
{
// Holds the method that ObjCReplaceMethod returned, so ChainedTokenHandler can run only after the
// replacement has been made.
UIDeviceTokenHandler s_ShellTokenHandler = nullptr;
// Points at a vector local to the test below, so the chained handler may be called only while that
// test runs.
std::vector<std::string>* s_TokenOrder = nullptr;

// What a plug-in puts in place of the shell's handler: the shell's first.
void ChainedTokenHandler(UIApplicationDelegate* self, UIApplication* application, const std::string* token)
{
    s_ShellTokenHandler(self, application, token);
    s_TokenOrder->push_back("plug-in " + std::to_string(token->size()));
}
}

TEST_F(ControllerTest, ThePlatformsDeviceTokenMethodRunsWhatPlugInsChainedAfterTheShell)
{
    Launch();
    std::vector<std::string> order;
    s_TokenOrder = &order;
    // The notification is posted from within the shell's handler, so its place in the list marks
    // when that handler ran. The observer captures locals by reference and has to be removed
    // before they go.
    NSNotificationCenter::Default().AddObserver(kKemraDidRegisterForRemoteNotificationsWithDeviceToken, nullptr,
        [&](const NSNotification&) { order.push_back("shell"); });
    ObjCClass* cls = ObjCGetClass("KemraAppController");
    // The method is replaced on the class, not on this controller, so it would stay in force for
    // the controllers of later tests. That is why the shell's handler is put back right after the
    // call.
    s_ShellTokenHandler = reinterpret_cast<UIDeviceTokenHandler>(ObjCReplaceMethod(cls,
        kUIApplicationDidRegisterForRemoteNotificationsSelector, reinterpret_cast<ObjCIMP>(&ChainedTokenHandler)));
    ASSERT_NE(nullptr, s_ShellTokenHandler);
    const size_t mark = Engine().calls.size();
    // The token is raw bytes, so its length is given explicitly. These two bytes become the
    // "plug-in 2" and the count 2 in the expected texts.
    m_Controller->DidRegisterForRemoteNotifications(App(), std::string("\x01\x02", 2));
    ObjCReplaceMethod(cls, kUIApplicationDidRegisterForRemoteNotificationsSelector,
        reinterpret_cast<ObjCIMP>(s_ShellTokenHandler));
    NSNotificationCenter::Default().Reset();
    EXPECT_EQ((std::vector<std::string>{"shell", "plug-in 2"}), order);
    EXPECT_EQ("KemraRegisteredForRemoteNotifications(2)", Since(mark));
}

TEST_F(ControllerTest, NotificationsArePostedThenHandedToTheEngine)
{
    Launch();
    std::vector<std::string> posted;
    std::string urlKeys;
    for (const char* name : {kKemraDidReceiveLocalNotification, kKemraDidReceiveRemoteNotification,
             kKemraDidRegisterForRemoteNotificationsWithDeviceToken,
             kKemraDidFailToRegisterForRemoteNotificationsWithError, kKemraOnOpenURL})
    {
        // The name is captured by value because the loop variable changes with each round and is
        // gone when the notifications arrive. The other locals outlive the observers, which are
        // removed before the results are compared.
        NSNotificationCenter::Default().AddObserver(name, nullptr, [&, name](const NSNotification& n) {
            posted.push_back(name);
            EXPECT_EQ(m_Controller, n.object);
            if (std::string(name) == kKemraOnOpenURL)
            {
                // The user information arrives as an untyped pointer. The cast is made only for
                // the URL notification, the one whose dictionary is examined here.
                for (const PropertyListEntry& entry : static_cast<const PropertyListValue*>(n.userInfo)->dictionary)
                    urlKeys += entry.first + ";";
            }
        });
    }
    const size_t mark = Engine().calls.size();
    PropertyListValue dictionary;
    dictionary.kind = PropertyListValue::kDictionary;
    UILocalNotification* local = UILocalNotification::New();
    m_Controller->DidReceiveLocalNotification(App(), *local);
    local->Release();
    // Starts at a value other than the expected 1, so a completion that is not called makes the
    // test fail.
    int completed = -1;
    m_Controller->DidReceiveRemoteNotification(App(), dictionary, [&completed](int result) { completed = result; });
    m_Controller->DidRegisterForRemoteNotifications(App(), std::string("\x01\x02\x03", 3));
    m_Controller->DidFailToRegisterForRemoteNotifications(App(), NSError());
    EXPECT_TRUE(m_Controller->OpenURL(App(), "kemra://x", nullptr, nullptr));
    EXPECT_TRUE(m_Controller->OpenURL(App(), "kemra://y", "com.example", nullptr));
    NSNotificationCenter::Default().Reset();
    // Six calls give four entries: opening a URL is only posted as a notification and does not
    // reach the engine by itself.
    EXPECT_EQ("LocalNotificationCreateFromDictionary, RemoteNotificationCreateFromDictionary, "
              "KemraRegisteredForRemoteNotifications(3), KemraFailedToRegisterForRemoteNotifications",
        Since(mark));
    EXPECT_EQ(1, completed);
    // Five names but six posts, since the URL notification is posted once for each of the two
    // OpenURL calls.
    EXPECT_EQ(6u, posted.size());
    // Only the arguments given: the first without source or annotation.
    EXPECT_EQ("url;url;sourceApplication;", urlKeys);
}

TEST_F(ControllerTest, AQuitWithoutAHandlerEndsTheProcessWithZero)
{
    // The threadsafe style runs the test binary anew for the child process, so the child does not
    // inherit a half-used state or threads from the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The whole scenario runs in the child, including the launch. The exit with 3 is reached only
    // if the quit did not end the process, and then the expected code 0 does not match. Four
    // refreshes are enough for a frame to run even at an interval above 1.
    EXPECT_EXIT(
        {
            Launch();
            Engine().quitInNextLoop = true;
            Refresh(4);
            std::exit(3);
        },
        testing::ExitedWithCode(0), "");
}

// A quit with a quit handler leaves the application quitting for good: the
// engine was cleaned up, and nothing the application hears afterwards may
// reach it again.
TEST_F(ControllerTest, AfterAQuitWithAHandlerNothingReachesTheEngine)
{
    int handlerRuns = 0;
    m_Controller->SetQuitHandler([&handlerRuns] { ++handlerRuns; });
    Engine().targetFrameRate = 60;
    Launch();
    Engine().quitInNextLoop = true;
    size_t mark = Engine().calls.size();
    Refresh(1);
    // The frame breaks off after the player loop: the quit is carried out there, and no
    // KemraCommitMetalCommandBuffer follows because the engine is already cleaned up.
    EXPECT_EQ("KemraUpdateInput, KemraStartFrameOnMainDisplay, KemraPlayerLoop, quit notice, KemraCleanupEngine",
        Since(mark));
    EXPECT_EQ(1, handlerRuns);
    EXPECT_TRUE(GetKemraShellState().quitting);
    mark = Engine().calls.size();
    testing::internal::CaptureStdout();
    // From here the test sends what the system could still deliver after a quit: activations,
    // ticks, a resign, a resume, a repaint and the termination.
    m_Controller->DidBecomeActive(App());
    Refresh(3);
    m_Controller->WillResignActive(App());
    m_Controller->DidBecomeActive(App());
    m_Controller->SetPaused(0);
    m_Controller->Repaint();
    m_Controller->WillTerminate(App());
    Refresh(2);
    const std::string out = testing::internal::GetCapturedStdout();
    // The termination adds neither a second quit notice nor a second KemraCleanupEngine; both ran
    // when the quit was carried out.
    EXPECT_EQ("", Since(mark));
    // The last life cycle change was an activation, yet the shell stays inactive: after a quit an
    // activation no longer clears the flag.
    EXPECT_TRUE(GetKemraShellState().inactive);
    EXPECT_EQ(1, handlerRuns);
    EXPECT_NE(std::string::npos, out.find("-> applicationWillTerminate()")) << out;
}

TEST_F(ControllerTest, TheRenderingAPIChoiceByListSystemVersionAndMetalDevice)
{
    // The wanted APIs are listed in order of preference. The last column tells Metal skipped
    // because of the system version, which is not tried, from Metal tried and given up for lack of
    // a device.
    const struct
    {
        std::vector<int> wanted;
        const char* version;
        bool metalDevice;
        int selected;
        bool metalTried;
    } cases[] = {
        // OpenGL ES 3 before 7.0 is skipped, never tried.
        {{3, 2}, "6.1", true, 2, false},
        // Metal before 8.0 is skipped: nothing is left.
        {{4}, "7.0", true, 0, false},
        // No Metal device: the bundle is unloaded and the next one wins.
        {{4, 3}, "9.3", false, 3, true},
        {{4}, "9.3", true, 4, true},
        {{3, 2}, "10.0", true, 3, false},
    };
    for (const auto& c : cases)
    {
        TearDown();
        SetUp();
        Engine().renderingAPIs = c.wanted;
        // Replaces the 9.3 that SetUp put in. It must come before the selection, which decides by
        // these flags.
        KemraComputeOSVersionFlags(c.version);
        // The platform reports a Metal device unless the variable is "0". It belongs to the
        // process, so each row sets or removes it and the loop is followed by a final unsetenv.
        if (c.metalDevice)
            unsetenv("KEMRA_METAL");
        else
            setenv("KEMRA_METAL", "0", 1);
        m_Controller->SelectRenderingAPI();
        EXPECT_EQ(c.selected, m_Controller->GetSelectedRenderingAPI()) << c.version;
        EXPECT_EQ(c.metalTried, m_Controller->WasMetalTried()) << c.version;
        // The framework may stay loaded only when Metal was chosen. For {4, 3} without a device it
        // is loaded, unloaded again, and API 3 is taken.
        EXPECT_EQ(c.selected == 4, NSBundle::IsLoaded(kMetalFrameworkPath)) << c.version;
        EXPECT_EQ(c.selected == 4, m_Controller->GetMetalDevice() != nullptr) << c.version;
        EXPECT_EQ(c.selected == 2 || c.selected == 3, m_Controller->GetInitialGLESContext() != nullptr) << c.version;
        // Checked before GetRenderingAPI, because for a selection of 0 that getter asserts and
        // would put an entry in the list.
        EXPECT_TRUE(s_Assertions.empty()) << c.version;
        EXPECT_EQ(c.selected, m_Controller->GetRenderingAPI());
        if (c.selected == 0)
        {
            // A selection that found nothing leaves 0, which the getter cannot tell from no
            // selection at all, so it gives the message about being called too early.
            ASSERT_EQ(1u, s_Assertions.size());
            EXPECT_EQ("Classes/KemraAppController+Rendering:110 [KemraAppController renderingAPI] called before "
                      "[KemraAppController selectRenderingApi]",
                s_Assertions[0]);
        }
        // The engine's device reads the same choice through the shell's entries.
        KemraSetAppHooks(nullptr);
        // A loaded framework outlives the controller. Without this the row after the successful
        // Metal one, which expects the framework not to be loaded, would fail.
        NSBundle::Unload(kMetalFrameworkPath);
    }
    unsetenv("KEMRA_METAL");
    // The double call needs a controller that has not selected yet and an empty assertion list;
    // the rows above have used up theirs.
    TearDown();
    SetUp();
    m_Controller->SelectRenderingAPI();
    m_Controller->SelectRenderingAPI();
    ASSERT_EQ(1u, s_Assertions.size());
    EXPECT_EQ("Classes/KemraAppController+Rendering:104 [KemraAppController selectRenderingApi] called twice",
        s_Assertions[0]);
}

TEST_F(ControllerTest, TheShellEntriesAnswerForTheApplication)
{
    Engine().renderingAPIs = {3};
    Launch();
    EXPECT_EQ(3, KemraSelectedRenderingAPI());
    EXPECT_EQ((void*)m_Controller->GetInitialGLESContext(), KemraGetInitialGLESContext());
    EXPECT_EQ(nullptr, KemraGetMetalDevice());
    EXPECT_EQ(nullptr, KemraGetMetalBundle());
    EXPECT_EQ(3, KemraGetContentOrientation());
    EXPECT_EQ(2, KemraGetCameraAuthorizationStatus(3));
    EXPECT_EQ(1, KemraGetCameraAuthorizationStatus(1));
    KemraInitMainDisplayRendering();
    ASSERT_NE(nullptr, m_Controller->GetMainDisplay()->GetSurface());
    m_Controller->GetMainDisplay()->GetSurface()->screenshotCapture = 1;
    // Presents reach the display manager (whose present asks for a pending
    // screenshot) unless inactive or told not to.
    const int presents = Engine().screenshotQueries;
    KemraNotifyPresent(nullptr);
    GetKemraShellState().noPresent = true;
    KemraNotifyPresent(nullptr);
    GetKemraShellState().noPresent = false;
    // The resign's last frame presents; after it the inactive one does not.
    m_Controller->WillResignActive(App());
    KemraNotifyPresent(nullptr);
    // The two are the first direct present and the one from the resign's last frame. The call
    // under noPresent and the one made while inactive add nothing.
    EXPECT_EQ(presents + 2, Engine().screenshotQueries);
    int posted = 0;
    NSNotificationCenter::Default().AddObserver("kKemraViewDidRotate", m_Controller->GetRootViewController(),
        [&posted](const NSNotification&) { ++posted; });
    KemraPostViewControllerNotification("kKemraViewDidRotate");
    EXPECT_EQ(1, posted);
    NSNotificationCenter::Default().Reset();
}

TEST_F(ControllerTest, TheFrameIntervalFollowsTheTargetFrameRate)
{
    // Start-up: 30 a second when none is set (0), every refresh at 60.
    const struct
    {
        int startupRate;
        int interval;
    } startup[] = {{0, 2}, {60, 1}, {30, 2}, {20, 3}, {1, 60}};
    for (const auto& row : startup)
    {
        TearDown();
        SetUp();
        Engine().targetFrameRate = row.startupRate;
        Launch();
        EXPECT_EQ(row.interval, m_Controller->GetDisplayLink()->GetFrameInterval()) << row.startupRate;
        // Input on every frame needs an interval of 1 and more than one processor, so the expected
        // value is worked out on the machine that runs the test.
        EXPECT_EQ(row.interval == 1 && KemraGetCPUCount() > 1, m_Controller->AcceptsInputEveryFrame());
    }
    // A change later: below 1 and above 60 give every refresh.
    const struct
    {
        int rate;
        int interval;
    } changes[] = {{0, 1}, {120, 1}, {7, 8}, {-5, 1}, {30, 2}};
    for (const auto& row : changes)
    {
        KemraNotifyFramerateChange(row.rate);
        EXPECT_EQ(row.interval, m_Controller->GetDisplayLink()->GetFrameInterval()) << row.rate;
        // The rate is kept as it was given, even -5 or 120; the limits apply to the interval
        // alone.
        EXPECT_EQ(row.rate, KemraGetNotifiedFramerate());
    }
    // The display link runs one frame per interval of refreshes.
    const size_t mark = Engine().calls.size();
    Refresh(16);
    EXPECT_EQ(Times(kFrame, 8), Since(mark));
}

namespace
{
// Answers with its own class name, so that Init looks for the retired methods on the runtime class
// registered under that name and not on its parent.
class RetiredHookController : public KemraAppController
{
public:
    const char* GetObjCClassName() const override { return "RetiredHookController"; }
};

// Stands in as the body of the retired methods. Init only asks whether they exist, so it does
// nothing.
void NoOperation()
{
}
}

TEST_F(ControllerTest, RetiredHooksOfASubclassAreReportedByInit)
{
    ObjCClass* cls = ObjCRegisterClass("RetiredHookController", ObjCGetClass("KemraAppController"));
    // The type string describes a method that returns nothing and takes just the receiver and the
    // selector.
    ObjCAddMethod(cls, "createKemraViewImpl", &NoOperation, "v16@0:8");
    ObjCAddMethod(cls, "createViewHierarchy", &NoOperation, "v16@0:8");
    RetiredHookController controller;
    controller.Init();
    // Exactly two entries, in the order Init checks the hooks. The fixture's own controller has
    // neither method and adds none.
    EXPECT_EQ(std::vector<std::string>(
                  {"Classes/KemraAppController:93 createKemraViewImpl is deprecated and will not be called. Override "
                   "createKemraView",
                      "Classes/KemraAppController:99 createViewHierarchy is deprecated and will not be implemented. Use "
                      "createUI"}),
        s_Assertions);
}

namespace
{
// At namespace scope because the listener takes plain function pointers, and a lambda turned into
// one cannot capture a local counter.
int s_ListenerActivations = 0;
int s_ListenerTerminations = 0;
}

TEST_F(ControllerTest, LifeCycleListenersHearTheNotificationsTheyAnswer)
{
    s_ListenerActivations = s_ListenerTerminations = 0;
    // Static, so the address handed to the registration stays valid after the test body ends. Two
    // of the seven entries are filled; the null ones are messages the listener does not answer.
    static const KemraLifeCycleListener kListener = {nullptr, [](void*) { ++s_ListenerActivations; }, nullptr,
        nullptr, nullptr, [](void*) { ++s_ListenerTerminations; }, nullptr};
    // Registered before Launch so that the first activation is heard. The two observers counted
    // next are all there are, since SetUp emptied the centre.
    KemraRegisterLifeCycleListener(&kListener);
    // Two observers only: the messages the listener answers.
    EXPECT_EQ(2u, NSNotificationCenter::Default().GetObserverCount());
    Launch();
    m_Controller->WillResignActive(App());
    m_Controller->DidBecomeActive(App());
    m_Controller->WillTerminate(App());
    // One activation comes from Launch and one from the return after the resign.
    EXPECT_EQ(2, s_ListenerActivations);
    EXPECT_EQ(1, s_ListenerTerminations);
    NSNotificationCenter::Default().Reset();
}

TEST_F(ControllerTest, TheResignSnapshotCoversTheGameOnlyWhileInactive)
{
    Launch();
    Refresh(1);
    UIView* game = m_Controller->GetRootView();
    ASSERT_EQ(game, App().GetTouchView());
    // Resigned and active again before the snapshot's turn: nothing covers the game.
    m_Controller->WillResignActive(App());
    m_Controller->DidBecomeActive(App());
    Refresh(1);
    EXPECT_EQ(nullptr, m_Controller->GetSnapshotView());
    EXPECT_TRUE(game->GetSubviews().empty());
    EXPECT_EQ(game, App().GetTouchView());
    // Resigned for good: the picture lies over the game until the activation.
    m_Controller->WillResignActive(App());
    Refresh(1);
    ASSERT_NE(nullptr, m_Controller->GetSnapshotView());
    // While the picture lies on top it also receives the touches, so none reach the covered game.
    EXPECT_EQ(m_Controller->GetSnapshotView(), App().GetTouchView());
    // It shows the picture the game presented last.
    const std::vector<uint8_t>* shown = nullptr;
    const std::vector<uint8_t>* presented = nullptr;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(m_Controller->GetSnapshotView()->GetPicture(&shown, &width, &height));
    EXPECT_EQ(1024, width);
    ASSERT_TRUE(game->GetPicture(&presented, &width, &height));
    // Equal contents in two separate buffers: the snapshot holds a copy, so a frame presented
    // later cannot change the picture.
    EXPECT_EQ(*presented, *shown);
    EXPECT_NE(presented, shown);
    // The picture goes within the activation itself; no run loop turn is needed between this call
    // and the checks.
    m_Controller->DidBecomeActive(App());
    EXPECT_EQ(nullptr, m_Controller->GetSnapshotView());
    EXPECT_EQ(game, App().GetTouchView());
}

TEST_F(ControllerTest, RootControllersExistForTheFourOrientationsOnly)
{
    Launch();
    s_Assertions.clear();
    // 0 and values past the table are refused without reading it.
    for (int orientation : {0, 5, -1})
        EXPECT_EQ(nullptr, m_Controller->CreateRootViewControllerForOrientation(orientation)) << orientation;
    // One assertion for each of the three refused values. The count stays at 3 to the end of the
    // loops below, which shows that valid orientations and wrong requests add none.
    ASSERT_EQ(3u, s_Assertions.size());
    EXPECT_EQ("Classes/UI/KemraAppController+ViewHandling:68 Bad UIInterfaceOrientation provided", s_Assertions[0]);
    for (int orientation = 1; orientation <= 4; ++orientation)
    {
        KemraViewControllerBase* controller = m_Controller->CreateRootViewControllerForOrientation(orientation);
        ASSERT_NE(nullptr, controller);
        // A controller made for one orientation supports that one alone: for 3 the mask is 1 << 3
        // = 8.
        EXPECT_EQ(1 << orientation, controller->SupportedInterfaceOrientations());
        // Made once and kept.
        EXPECT_EQ(controller, m_Controller->CreateRootViewControllerForOrientation(orientation));
    }
    EXPECT_EQ(3u, s_Assertions.size());
    // A request outside the table (none yet, or a damaged setting) is portrait, never an assertion.
    for (int requested : {7, 0, -3})
    {
        Engine().requestedOrientation = requested;
        EXPECT_EQ(m_Controller->CreateRootViewControllerForOrientation(1), m_Controller->CreateRootViewController())
            << requested;
        // The check made during play has to accept the same wrong values quietly; the assertion
        // count after the loop covers it too.
        m_Controller->CheckOrientationRequest();
    }
    EXPECT_EQ(3u, s_Assertions.size());
    Engine().autorotating = true;
    KemraViewControllerBase* autorotating = m_Controller->CreateRootViewController();
    ASSERT_NE(nullptr, autorotating);
    EXPECT_EQ(autorotating, m_Controller->CreateRootViewController());
    EXPECT_EQ(30, autorotating->SupportedInterfaceOrientations());
}

namespace
{
// Needs rendering to be up, because the surface is dereferenced without a check and is null before
// that. Tests fetch it anew for each comparison and do not keep the reference.
const KemraDisplaySurfaceBase& MainSurface(KemraAppController& controller)
{
    return *controller.GetMainDisplay()->GetSurface();
}
}

TEST_F(ControllerTest, TheGameViewReportsItsPixelsAndOnlyAChangedSizeRebuilds)
{
    // 200 by 100 points at scale 2 make the 400 by 200 pixels expected below. The size is set
    // before Launch, where the view is created from it.
    UIScreen::ConfigureMainScreen(200, 100, 2);
    Engine().targetFrameRate = 60;
    Launch();
    KemraView* view = m_Controller->GetKemraView();
    EXPECT_EQ(400, Engine().reportedWidth);
    EXPECT_EQ(200, Engine().reportedHeight);
    EXPECT_EQ(400u, MainSurface(*m_Controller).targetWidth);
    // A layout of the same size reports again without marking the view.
    const int reports = Engine().surfaceReports;
    view->LayoutSubviews();
    EXPECT_EQ(reports + 1, Engine().surfaceReports);
    // Reporting and marking are separate: each layout reports the size to the engine, but only a
    // size that differs from the surface's asks for a rebuild.
    EXPECT_FALSE(view->NeedsRecreate());
    size_t mark = Engine().calls.size();
    view->RecreateGLESSurfaceIfNeeded();
    EXPECT_EQ("", Since(mark));
    // Another size marks it; the next check rebuilds, with one unpresented frame.
    view->SetBoundsSize(CGSize{100, 200});
    EXPECT_TRUE(view->NeedsRecreate());
    // The new size, 100 by 200 points or 200 by 400 pixels, reaches the engine with the layout,
    // before the surface has been rebuilt to match.
    EXPECT_EQ(200, Engine().reportedWidth);
    EXPECT_EQ(400, Engine().reportedHeight);
    mark = Engine().calls.size();
    const int presents = view->GetGLESLayer()->GetPresentCount();
    ASSERT_GT(presents, 0);
    view->RecreateGLESSurfaceIfNeeded();
    EXPECT_EQ(std::string("KemraReplaceMainDisplaySurfaces, ") + kFrame, Since(mark));
    // The rebuild's frame is drawn, not shown.
    EXPECT_EQ(presents, view->GetGLESLayer()->GetPresentCount());
    EXPECT_EQ(400, view->GetGLESLayer()->GetPixelHeight());
    EXPECT_FALSE(view->NeedsRecreate());
    EXPECT_EQ(200u, MainSurface(*m_Controller).targetWidth);
    EXPECT_EQ(400u, MainSurface(*m_Controller).targetHeight);
    // So does a wanted size of the engine's that the surface does not have.
    Engine().wantedWidth = 100;
    Engine().wantedHeight = 50;
    mark = Engine().calls.size();
    Refresh(1);
    // Two frames for one refresh: the rebuild draws its own, then the tick that noticed the wanted
    // size draws the regular one.
    EXPECT_EQ(std::string("KemraReplaceMainDisplaySurfaces, ") + kFrame + ", " + kFrame, Since(mark));
    EXPECT_EQ(100u, MainSurface(*m_Controller).targetWidth);
    // The engine's wish changes the size it renders at; the system size stays at the drawable's
    // 200 pixels.
    EXPECT_EQ(200u, MainSurface(*m_Controller).systemWidth);
    // The screen's configuration is shared by the process, and later tests count on the standard
    // size.
    UIScreen::ResetForTesting();
}

namespace
{
// A plug-in that has the engine render at half the drawable's size.
class HalvingRenderDelegate : public RenderPluginDelegate
{
public:
    // The mask names the messages the delegate wants. kMainDisplayInited is included though its
    // handler is not overridden here, because the rebuild handler reads mainDisplaySurface.
    unsigned GetAnsweredMessages() const override { return kMainDisplayInited | kOnBeforeMainDisplaySurfaceRecreate; }
    void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override
    {
        // Halves the system size and not the width already in params, so repeated rebuilds give
        // the same result: 400 becomes 200 each time and does not shrink further.
        params->width = int(mainDisplaySurface->systemWidth / 2);
        params->height = int(mainDisplaySurface->systemHeight / 2);
        ++rebuilds;
    }
    int rebuilds = 0;
};
} // namespace

// The delegate may change the surface's parameters before each rebuild: the
// engine then renders at half the size, and the final blit still fills the
// whole drawable.
TEST_F(ControllerTest, ARenderDelegateHalvingTheSurfaceRendersAtHalfSizeAndTheBlitFillsTheDrawable)
{
    UIScreen::ConfigureMainScreen(200, 100, 2);
    Engine().targetFrameRate = 60;
    HalvingRenderDelegate delegate;
    // Set before Launch so that the first surface, too, is built with the delegate's parameters.
    m_Controller->SetRenderDelegate(&delegate);
    Launch();
    Refresh(2);
    EXPECT_GT(delegate.rebuilds, 0);
    EXPECT_EQ(&MainSurface(*m_Controller), delegate.mainDisplaySurface);
    EXPECT_EQ(400u, MainSurface(*m_Controller).systemWidth);
    EXPECT_EQ(200u, MainSurface(*m_Controller).targetWidth);
    EXPECT_EQ(100u, MainSurface(*m_Controller).targetHeight);
    EAGLDrawable* layer = m_Controller->GetKemraView()->GetGLESLayer();
    ASSERT_GT(layer->GetPresentCount(), 0);
    // The engine rendered 200 by 100, but what was presented measures 400 by 200, so the blit
    // enlarged it to the drawable.
    EXPECT_EQ(400, layer->GetPresentedWidth());
    EXPECT_EQ(200, layer->GetPresentedHeight());
    // The delegate is a local and the controller lives until TearDown, so the pointer is withdrawn
    // before the delegate goes out of scope.
    m_Controller->SetRenderDelegate(nullptr);
    UIScreen::ResetForTesting();
}

TEST_F(ControllerTest, TheSampleCountRebuildsOnlyWhereTheDeviceMultisamples)
{
    Engine().renderingAPIs = {3};
    Launch();
    KemraView* view = m_Controller->GetKemraView();
    Engine().antiAliasing = 4;
    // The flag is forced after Launch, so the outcome does not depend on what the start left in
    // it.
    GetGLESCapabilityFlags().multisample = false;
    size_t mark = Engine().calls.size();
    view->RecreateGLESSurfaceIfNeeded();
    // Without multisampling the wanted 4 samples cannot be met, so the difference is ignored;
    // otherwise each check would rebuild in vain.
    EXPECT_EQ("", Since(mark));
    GetGLESCapabilityFlags().multisample = true;
    view->RecreateGLESSurfaceIfNeeded();
    EXPECT_EQ(std::string("KemraReplaceMainDisplaySurfaces, ") + kFrame, Since(mark));
    EXPECT_EQ(4, MainSurface(*m_Controller).sampleCount);
    mark = Engine().calls.size();
    view->RecreateGLESSurfaceIfNeeded();
    // The surface now has the 4 samples asked for, so the next check finds no difference.
    EXPECT_EQ("", Since(mark));
}

TEST_F(ControllerTest, BeforeRenderingIsUpARebuildOnlyClearsTheMark)
{
    // Launched but not activated: the view exists while the engine's graphics and the main surface
    // do not.
    m_Controller->DidFinishLaunching(App(), UILaunchOptions());
    KemraView* view = m_Controller->GetKemraView();
    view->SetBoundsSize(CGSize{300, 200});
    ASSERT_TRUE(view->NeedsRecreate());
    const size_t mark = Engine().calls.size();
    view->RecreateGLESSurfaceIfNeeded();
    EXPECT_FALSE(view->NeedsRecreate());
    EXPECT_EQ("", Since(mark));
    EXPECT_EQ(nullptr, m_Controller->GetMainDisplay()->GetSurface());
}

TEST_F(ControllerTest, OrientationRequestsSwitchTheRootControllerAtTheRepaint)
{
    Engine().targetFrameRate = 60;
    Launch();
    UIViewController* landscape = m_Controller->GetRootViewController();
    ASSERT_EQ(m_Controller->CreateRootViewControllerForOrientation(3), landscape);
    EXPECT_EQ(3, m_Controller->GetInterfaceOrientation());
    // The current orientation with a locked root: nothing happens.
    size_t mark = Engine().calls.size();
    // Asking for the orientation already shown must not touch the view hierarchy or the engine.
    m_Controller->OrientInterface(3);
    EXPECT_EQ("", Since(mark));
    EXPECT_EQ(landscape, m_Controller->GetRootViewController());
    // Another one: the game view moves to that orientation's controller.
    Engine().requestedOrientation = 1;
    mark = Engine().calls.size();
    // The request is read by the tick's repaint, so the switch is complete after a single refresh.
    Refresh(1);
    UIViewController* portrait = m_Controller->GetRootViewController();
    ASSERT_EQ(m_Controller->CreateRootViewControllerForOrientation(1), portrait);
    EXPECT_EQ(portrait, App().GetKeyWindow()->GetRootViewController());
    EXPECT_EQ(m_Controller->GetRootView(), portrait->GetView());
    // The game view belongs to one controller at a time, so the old root has to let go of it.
    EXPECT_EQ(nullptr, landscape->GetView());
    EXPECT_EQ(1, m_Controller->GetInterfaceOrientation());
    EXPECT_EQ(1, m_Controller->GetKemraView()->GetContentOrientation());
    EXPECT_EQ(1, App().GetStatusBarOrientation());
    // Compares just the beginning of the entries: the engine must be told of the change before
    // anything else is done in that frame.
    EXPECT_EQ(0u, Since(mark).find("KemraPrepareOrientationChange(-1)")) << Since(mark);
    // Autorotation asked: the autorotating controller becomes the root.
    Engine().autorotating = true;
    Refresh(1);
    UIViewController* autorotating = m_Controller->GetRootViewController();
    EXPECT_NE(portrait, autorotating);
    EXPECT_EQ(autorotating, m_Controller->CreateRootViewController());
    // The current orientation asked while it is root: the locked one comes back.
    Engine().autorotating = false;
    // The requested orientation is still 1, so with autorotation off the locked portrait
    // controller is the one to return to.
    Refresh(1);
    EXPECT_EQ(portrait, m_Controller->GetRootViewController());
    // The message is evaluated only when the check fails, so the first entry is read only when the
    // list is not empty.
    EXPECT_TRUE(s_Assertions.empty()) << s_Assertions[0];
    // The status bar orientation lives in the shared application and SetUp does not restore it, so
    // the test sets it back to 0.
    App().SetStatusBarOrientation(0);
}

TEST_F(ControllerTest, ADeviceTurnRotatesTheAutorotatingInterfaceAndRebuildsTheSurface)
{
    // Set before Launch so that the autorotating controller is the root from the beginning.
    Engine().autorotating = true;
    Launch();
    UIViewController* root = m_Controller->GetRootViewController();
    ASSERT_EQ(root, m_Controller->CreateRootViewController());
    EXPECT_EQ(3, root->GetInterfaceOrientation());
    const size_t mark = Engine().calls.size();
    ASSERT_TRUE(UIApplicationRotateInterface(1));
    EXPECT_EQ(1, m_Controller->GetInterfaceOrientation());
    EXPECT_EQ(1, m_Controller->GetKemraView()->GetContentOrientation());
    // The 1024 by 768 interface is now reported as 768 by 1024.
    EXPECT_EQ(768, Engine().reportedWidth);
    EXPECT_EQ(1024, Engine().reportedHeight);
    // The rotation's rebuild, then its frame.
    EXPECT_EQ(std::string("KemraReplaceMainDisplaySurfaces, ") + kFrame + ", " + kFrame, Since(mark));
    EXPECT_EQ(768u, MainSurface(*m_Controller).targetWidth);
    EXPECT_FALSE(m_Controller->GetKemraView()->NeedsRecreate());
    App().SetStatusBarOrientation(0);
}

TEST_F(ControllerTest, ALockedInterfaceIgnoresADeviceTurnItDoesNotSupport)
{
    Launch();
    const size_t mark = Engine().calls.size();
    // The locked root supports orientation 3 alone, so the turn to 1 is refused before anything
    // reaches the engine or resizes the view.
    EXPECT_FALSE(UIApplicationRotateInterface(1));
    EXPECT_EQ("", Since(mark));
    EXPECT_EQ(3, m_Controller->GetInterfaceOrientation());
    EXPECT_EQ(1024.0, m_Controller->GetKemraView()->GetBoundsSize().width);
}

namespace
{
// A subclass that makes no game view.
class ViewlessController : public KemraAppController
{
protected:
    // A null view makes both checks in the set-up of the interface fail. The recording handler
    // returns, so the launch gets past the first and reaches the second.
    KemraView* CreateKemraView() override { return nullptr; }
};
}

TEST_F(ControllerTest, TheUserInterfaceWithoutAGameViewIsReportedByItsTexts)
{
    ViewlessController controller;
    UIApplication::Shared().SetDelegate(&controller);
    controller.DidFinishLaunching(App(), UILaunchOptions());
    // The application gets the fixture's controller back before the local one goes out of scope,
    // so it is not left with a pointer to a destroyed delegate.
    UIApplication::Shared().SetDelegate(m_Controller);
    // The texts are compared to the letter, including the two spaces after _rootView.
    EXPECT_EQ(std::vector<std::string>({"Classes/UI/KemraAppController+ViewHandling:157 _kemraView should be inited at this point",
                  "Classes/UI/KemraAppController+ViewHandling:164 _rootView  should be inited at this point"}),
        s_Assertions);
    // The second controller's launch used the shared display manager, so it is destroyed here
    // while that controller still exists.
    DisplayManager::DestroyForTesting();
}
