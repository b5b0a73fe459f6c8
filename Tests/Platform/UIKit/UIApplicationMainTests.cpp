// The application's run, each in a child process: it ends the process's
// life cycle and owns the main run loop while it runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Platform/AudioToolbox/AudioSession.h"
#include "Platform/QuartzCore/CADisplayLink.h"
#include "Platform/SystemConfiguration/Reachability.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationDelegate.h"
#include "Platform/UIKit/UIEventScript.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWebView.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/Foundation/NSRunLoop.h"

namespace
{
// Writes to standard error because that is the stream of the child process that EXPECT_EXIT
// compares with its pattern.
void Say(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Tells each message on standard error, with the tick it came in.
class TellingDelegate : public UIApplicationDelegate
{
public:
    // The display link does nothing when it fires; its tick count is the clock that Tell prints.
    // It goes on the main run loop at launch, so later messages can say which tick they came in.
    bool DidFinishLaunching(UIApplication&, const UILaunchOptions&) override
    {
        Say("launched");
        m_Link = new CADisplayLink([](CADisplayLink&) {});
        m_Link->AddToRunLoop(NSRunLoop::Main());
        return true;
    }
    void DidBecomeActive(UIApplication& application) override { Tell("active", application); }
    void WillResignActive(UIApplication& application) override { Tell("resign", application); }
    void DidEnterBackground(UIApplication& application) override
    {
        // The message is told before the task begins, so the expected text has the background line
        // first and the task number second.
        Tell("background", application);
        // The task is left running on purpose of the script: a background-expire line can then
        // call its handler, which prints without a tick.
        const UIApplication::BackgroundTaskIdentifier task =
            application.BeginBackgroundTask([] { Say("expired"); });
        Say("task " + std::to_string(task));
    }
    void WillEnterForeground(UIApplication& application) override { Tell("foreground", application); }
    void DidReceiveMemoryWarning(UIApplication& application) override { Tell("memory", application); }
    void WillTerminate(UIApplication& application) override { Tell("terminate", application); }
    bool OpenURL(UIApplication& application, const char* url, const char* source, const PropertyListValue*) override
    {
        // A line without a source application arrives with a null source, and building a string
        // from null is not allowed, so a dash stands in for it.
        Tell(std::string("url ") + url + " " + (source != nullptr ? source : "-"), application);
        return true;
    }
    void DidReceiveLocalNotification(UIApplication& application, const UILocalNotification& notification) override
    {
        Tell("local " + notification.alertBody.value_or("-"), application);
    }
    void DidReceiveRemoteNotification(UIApplication& application, const PropertyListValue&) override
    {
        Tell("remote", application);
    }
    void DidRegisterForRemoteNotifications(UIApplication& application, const std::string& token) override
    {
        // Prints the length and the second byte, which shows that the hex text was decoded: 0a0b
        // is two bytes and the second is 11.
        Tell("token " + std::to_string(token.size()) + " " + std::to_string((int)token[1]), application);
    }
    void DidFailToRegisterForRemoteNotifications(UIApplication& application, const NSError& error) override
    {
        Tell("failed " + error.localizedDescription, application);
    }

private:
    void Tell(const std::string& what, UIApplication&)
    {
        // Before launch there is no link yet, and the tick reads as 0.
        Say(what + " at " + std::to_string(m_Link != nullptr ? m_Link->GetTickCount() : 0));
    }
    CADisplayLink* m_Link = nullptr;
};

UIApplicationDelegate* MakeTellingDelegate()
{
    return new TellingDelegate();
}

// Returns the path of a new file holding the script. The caller removes it.
std::string WriteEvents(const std::string& lines)
{
    char pattern[] = "/tmp/kemra-events-XXXXXX";
    // mkstemp replaces the X letters in the array itself and creates the file, so processes
    // running at the same time get different names. The descriptor is closed because the stream
    // below opens the file again by name.
    const int fd = mkstemp(pattern);
    close(fd);
    // The stream is a temporary that ends with this statement, so the text is written out before
    // the path is returned.
    std::ofstream(pattern) << lines;
    return pattern;
}

// Runs the application as a command line would start it, in batch mode with the events file, and
// tells the result. It registers only TellingDelegate; another class must be registered by the
// caller first.
int RunApplication(const std::string& events, const char* delegateClass = "TellingDelegate")
{
    UIApplicationRegisterDelegateClass("TellingDelegate", &MakeTellingDelegate);
    char program[] = "app";
    char batch[] = "-batchmode";
    char eventsSwitch[] = "-events";
    // The argument list holds writable pointers, hence the copy of the path and the character
    // arrays above.
    std::string path = events;
    char* argv[] = {program, batch, eventsSwitch, path.data(), nullptr};
    // The count is 4 for the program and three arguments; the closing null is not counted.
    const int result = UIApplicationMain(4, argv, nullptr, delegateClass);
    Say("returned " + std::to_string(result) + " " + UIApplication::Shared().GetBackEndName());
    return result;
}
}

TEST(UIApplicationMainTests, ScriptedEventsReachTheDelegateBeforeTheirTickAndTerminateEndsTheRun)
{
    // In this style the child starts the test program anew and runs this test up to the exit
    // check, instead of continuing a copy of a process that may have threads. Google Test restores
    // its flags after a test, so each test that needs the style sets it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A line is a frame number, an event kind and its arguments. Two lines may share a frame, as
    // at 7, and then run in the order written.
    const std::string events = WriteEvents(
        "# the life cycle\n2 resign\n3 activate\n4 background\n5 foreground\n6 memory-warning\n"
        "7 open-url kemra://x com.example\n7 open-url kemra://y\n8 device-token 0a0b\n9 register-failed no network\n"
        "10 local-notification hello there\n11 remote-notification\n12 terminate\n");
    // The pattern covers the order as well as the ticks. Becoming active at 0 is not scripted; it
    // follows the launch. The exit code is the value the application run returned.
    EXPECT_EXIT(std::exit(RunApplication(events)), testing::ExitedWithCode(0),
        "launched\nactive at 0\nresign at 2\nactive at 3\nbackground at 4\ntask 1\nforeground at 5\nmemory at 6\n"
        "url kemra://x com.example at 7\nurl kemra://y - at 7\ntoken 2 11 at 8\nfailed no network at 9\n"
        "local hello there at 10\nremote at 11\nterminate at 12\nreturned 0 headless\n");
    std::remove(events.c_str());
}

namespace
{
// Hears the scripted device lines: the page link of its web view, the
// reachability notifier and the audio route, told together at the end.
class DeviceDelegate : public UIApplicationDelegate, public UIWebViewDelegate
{
public:
    bool DidFinishLaunching(UIApplication&, const UILaunchOptions&) override
    {
        // The link is made first because the handlers below read its tick count without checking
        // for null.
        m_Link = new CADisplayLink([](CADisplayLink&) {});
        m_Link->AddToRunLoop(NSRunLoop::Main());
        m_WebView = UIWebView::Create(320, 480);
        m_WebView->SetDelegate(this);
        // The notifier keeps a bare pointer to this delegate, so the delegate has to live as long
        // as notifications can arrive.
        AddReachabilityNotifier([this](uint32_t flags) {
            m_Reachability += " " + std::to_string(flags) + "@" + std::to_string(m_Link->GetTickCount());
        });
        AudioSessionAddPropertyListener(kAudioSessionProperty_AudioRouteChange, &RouteChanged, this);
        return true;
    }
    bool WebViewShouldStartLoadWithRequest(UIWebView&, const NSURLRequest& request, int) override
    {
        // Returning false after noting the address keeps the web view from loading it, so the
        // scripted link needs no network.
        m_Links += " " + request.url + "@" + std::to_string(m_Link->GetTickCount());
        return false;
    }
    void WillTerminate(UIApplication&) override
    {
        // Route changes may still be on their way when the run ends. Waiting here lets them reach
        // the sum before it is read.
        AudioSessionWaitForNotifications(5.0);
        // The three lines go out in one write at the end, so they stand together whatever order
        // the events came in.
        Say("links" + m_Links + "\nreachability" + m_Reachability + "\nroutes " + std::to_string(m_Routes.load()));
    }

private:
    // A static function, since the audio session calls a plain function pointer; the delegate
    // comes back through the first argument, as given at registration.
    static void RouteChanged(void* self, AudioSessionPropertyID, uint32_t, const void* data)
    {
        const PropertyListValue* reason =
            static_cast<const PropertyListValue*>(data)->Find(kAudioSession_AudioRouteChangeKey_Reason);
        // Reasons are summed, so the order of delivery does not matter: the script's 1 and 2 give
        // 3. A change without a reason adds nothing.
        if (reason != nullptr)
            static_cast<DeviceDelegate*>(self)->m_Routes.fetch_add(int(reason->integer));
    }

    CADisplayLink* m_Link = nullptr;
    UIWebView* m_WebView = nullptr;
    std::string m_Links;
    std::string m_Reachability;
    // Atomic, so the sum holds even if the listener is called on a thread other than the one that
    // reads it.
    std::atomic<int> m_Routes{0};
};

UIApplicationDelegate* MakeDeviceDelegate()
{
    return new DeviceDelegate();
}
}

TEST(UIApplicationMainTests, TheDeviceAndPageLinesReachTheirListeners)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Both route lines are in frame 4, so the test also covers two changes in the same tick.
    const std::string events =
        WriteEvents("2 web-link jqvanalytics://t?creative=A\n3 reachability 0\n4 audio-route 1\n4 audio-route 2\n"
                    "5 reachability 2\n8 terminate\n");
    UIApplicationRegisterDelegateClass("DeviceDelegate", &MakeDeviceDelegate);
    // The link must arrive exactly in tick 2, but each reachability change may come in its own
    // tick or the next, hence 3 or 4 and 5 or 6. The question mark is escaped because the pattern
    // would otherwise treat it as an operator.
    EXPECT_EXIT(std::exit(RunApplication(events, "DeviceDelegate")), testing::ExitedWithCode(0),
        "links jqvanalytics://t\\?creative=A@2\nreachability 0@[34] 2@[56]\nroutes 3\nreturned 0 headless\n");
    std::remove(events.c_str());
}

TEST(UIApplicationMainTests, ABackgroundExpireLineRunsTheExpiryHandlers)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The task of frame 3 expires in frame 4. The second background entry then gets number 2, so
    // numbers are not reused, and its handler is not called before the terminate line.
    const std::string events = WriteEvents("3 background\n4 background-expire\n5 background\n6 terminate\n");
    EXPECT_EXIT(std::exit(RunApplication(events)), testing::ExitedWithCode(0),
        "launched\nactive at 0\nbackground at 3\ntask 1\nexpired\nbackground at 5\ntask 2\nterminate at 6\n"
        "returned 0 headless\n");
    std::remove(events.c_str());
}

TEST(UIApplicationMainTests, BackgroundTasksCountFromOneAndEndOnce)
{
    UIApplication& application = UIApplication::Shared();
    // The application object is shared by the tests of this process, so the tasks are reset first
    // to make numbering start at 1, and again at the end.
    application.ResetBackgroundTasks();
    int expired = 0;
    // The handlers add 1 and 10, so the total tells which of them ran.
    const auto first = application.BeginBackgroundTask([&] { ++expired; });
    const auto second = application.BeginBackgroundTask([&] { expired += 10; });
    EXPECT_EQ(1u, first);
    EXPECT_EQ(2u, second);
    application.EndBackgroundTask(first);
    // Ending a task twice, or ending the invalid identifier, must leave the count alone: one task
    // is still running afterwards.
    application.EndBackgroundTask(first);
    application.EndBackgroundTask(UIApplication::kInvalidBackgroundTask);
    EXPECT_EQ(1u, application.GetRunningBackgroundTaskCount());
    application.ExpireBackgroundTasks();
    // Only the second handler ran. A task that was ended before the expiry does not have its
    // handler called.
    EXPECT_EQ(10, expired);
    EXPECT_EQ(0u, application.GetRunningBackgroundTaskCount());
    application.ResetBackgroundTasks();
}

TEST(UIApplicationMainTests, RemoteNotificationTypesComeFromTheSetting)
{
    // The whole text has to be a number: 3z gives 0 and not the leading 3. Unset, empty and
    // unreadable values all mean no types.
    const struct { const char* value; unsigned types; } cases[] = {
        {nullptr, 0}, {"", 0}, {"7", 7}, {"4", 4}, {"x", 0}, {"3z", 0},
    };
    for (const auto& c : cases)
    {
        // A null row stands for an unset variable, which is a different case from an empty one.
        if (c.value != nullptr)
            setenv("KEMRA_REMOTE_NOTIFICATION_TYPES", c.value, 1);
        else
            unsetenv("KEMRA_REMOTE_NOTIFICATION_TYPES");
        // The same application object answers differently from row to row, so the setting is read
        // at each call. The fallback text keeps a null pointer out of the failure message.
        EXPECT_EQ(c.types, UIApplication::Shared().GetEnabledRemoteNotificationTypes()) << (c.value ? c.value : "unset");
    }
    unsetenv("KEMRA_REMOTE_NOTIFICATION_TYPES");
}

TEST(UIApplicationMainTests, ATerminationSignalEndsTheRunThroughTheDelegate)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The script is empty, so nothing in it can end the run; the signal has to.
    const std::string events = WriteEvents("");
    // The child exits with 0 only if the run returned 0 and the signal was noted as received. The
    // tick is left open because it depends on when the signal lands.
    EXPECT_EXIT(
        {
            // The signal arrives while the run waits for a refresh.
            std::thread([] {
                // The delay gives the application time to launch and install its handling of the
                // signal. Arriving before that, the signal would end the child by its default
                // action, and the exit code check would fail.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                kill(getpid(), SIGTERM);
            }).detach();
            std::exit(RunApplication(events) == 0 && NSTerminationSignalReceived() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "terminate at [0-9]+\nreturned 0 headless\n");
    std::remove(events.c_str());
}

TEST(UIApplicationMainTests, ABadEventsLineEndsWithTwoBeforeLaunch)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string events = WriteEvents("1 resign\n2 resign now\n");
    // There is no exit call around the run: the application itself must end the process with 2. If
    // it returned instead, the check would fail.
    EXPECT_EXIT(RunApplication(events), testing::ExitedWithCode(2),
        "-events [^\n]+: line 2: resign takes no arguments\n");
    std::remove(events.c_str());
}

TEST(UIApplicationMainTests, AnUnknownDelegateClassAnswersOne)
{
    char program[] = "app";
    char* argv[] = {program, nullptr};
    // This case stays in the test process, since an unknown class makes the call return 1. The
    // error is captured so that its text can be checked.
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, UIApplicationMain(1, argv, nullptr, "NoSuchDelegate"));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("no application delegate class"));
}

// Parses one line at a time and compares the result and the exact message. These messages are what
// a script's writer sees, so changing their wording means changing the rows.
TEST(UIEventScriptTests, TheApplicationKindsAndTheirArguments)
{
    // An empty error marks a line that must parse. Rows next to each other often sit on both sides
    // of a limit, such as orientations 4 and 5, or an even and an odd number of hex digits. Free
    // text may hold spaces, as in the alert button title, while open-url stops at two arguments.
    const struct
    {
        const char* line;
        const char* error;
    } rows[] = {
        {"1 resign", ""}, {"1 activate", ""}, {"1 background", ""}, {"1 foreground", ""}, {"1 memory-warning", ""},
        {"1 terminate", ""}, {"1 open-url kemra://a", ""}, {"1 open-url kemra://a app", ""},
        {"1 local-notification", ""}, {"1 remote-notification with text", ""}, {"1 device-token 00ff", ""},
        {"1 register-failed", ""}, {"1 alert-button Open the store", ""},
        {"1 alert-button", "line 1: alert-button needs <button title>"},
        {"1 resign again", "line 1: resign takes no arguments"},
        {"1 open-url", "line 1: open-url needs <url> [source application]"},
        {"1 open-url a b c", "line 1: open-url needs <url> [source application]"},
        {"1 device-token 0g", "line 1: device token '0g' is not hex bytes"},
        {"1 device-token abc", "line 1: device token 'abc' is not hex bytes"},
        {"1 screen-connect 800 600 2", ""}, {"1 screen-disconnect 1", ""}, {"1 rotate 4", ""},
        {"1 screen-connect 800 600", "line 1: screen-connect needs <width> <height> <scale>"},
        {"1 screen-connect 800 0 1", "line 1: screen size '800 0' is not two whole numbers of points from 1 up"},
        {"1 screen-connect 800 600 0", "line 1: screen scale '0' is not a number above 0"},
        {"1 screen-disconnect 0", "line 1: external screen number '0' is not a whole number from 1 up"},
        {"1 screen-disconnect", "line 1: screen-disconnect needs <external screen number>"},
        {"1 rotate 5", "line 1: orientation '5' is not 1-4"},
        {"1 rotate", "line 1: rotate needs <orientation 1-4>"},
        {"1 reachability 3", "line 1: reachability '3' is not 0, 1 or 2"},
        {"1 audio-route x", "line 1: route change reason 'x' is not a whole number from 0 up"},
        {"1 web-link", "line 1: web-link needs <url>"},
        {"1 sleep", "line 1: unknown event kind 'sleep'"},
        {"0 resign", "line 1: frame '0' is not a whole number from 1 up"},
        // The device lines' numbers are checked before launch too.
        {"1 gyro 1 x 3", "line 1: 'x' is not a number"},
        {"1 motion 0 0 0 0 0 -1 0 0 0 0 0 0 nan", "line 1: 'nan' is not a number"},
        {"1 keyboard-frame 0 0 320 tall", "line 1: 'tall' is not a number"},
        {"1 controller-connect one extended", "line 1: controller number 'one' is not a whole number from 0 up"},
        {"1 controller-connect 1 joystick", "line 1: controller profile 'joystick' is not extended or gamepad"},
        {"1 controller-button 1 a pressed", "line 1: 'pressed' is not a number"},
        {"1 controller-axis 1 left-x 0.5", ""}, {"1 controller-pause 2", ""},
        // Keys by the engine's key codes.
        {"300 key 282 down", ""}, {"301 key 97 up", ""},
        {"1 key 282", "line 1: key needs <key code> <down|up>"},
        {"1 key F1 down", "line 1: key code 'F1' is not a whole number from 1 to 569"},
        {"1 key 570 down", "line 1: key code '570' is not a whole number from 1 to 569"},
        {"1 key 97 pressed", "line 1: key state 'pressed' is not down or up"},
        // A native plug-in's message to a script object.
        {"10 send-message PluginCallbackManager OnServiceReady", ""},
        {"10 send-message Manager OnTransferFailed a|disk full|1", ""},
        {"10 send-message Manager", "line 1: send-message needs <object> <method> [text]"},
    };
    for (const auto& row : rows)
    {
        // A new script and error for each row, so a message left by one line cannot pass for the
        // next.
        UIEventScript script;
        std::string error;
        // The error text doubles as the expected result: its first character is the closing null
        // exactly when the line should parse.
        EXPECT_EQ(row.error[0] == '\0', script.Parse(row.line, error)) << row.line;
        EXPECT_EQ(row.error, error) << row.line;
    }
}

TEST(UIEventScriptTests, TheScreenAndRotationLinesCarryTheirNumbers)
{
    UIEventScript script;
    std::string error;
    // The scale is 1.5 to show that fractions survive parsing, whereas the sizes are whole
    // numbers.
    ASSERT_TRUE(script.Parse("2 screen-connect 800 600 1.5\n3 screen-disconnect 2\n4 rotate 1\n", error)) << error;
    const std::vector<UIEventScript::ApplicationLine>& lines = script.GetApplicationLines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(UIEventScript::kScreenConnect, lines[0].event);
    EXPECT_EQ(800.0, lines[0].numbers[0]);
    EXPECT_EQ(600.0, lines[0].numbers[1]);
    EXPECT_EQ(1.5, lines[0].numbers[2]);
    EXPECT_EQ(UIEventScript::kScreenDisconnect, lines[1].event);
    EXPECT_EQ(2.0, lines[1].numbers[0]);
    EXPECT_EQ(UIEventScript::kRotate, lines[2].event);
    EXPECT_EQ(1.0, lines[2].numbers[0]);
    // The leading number of the line is kept as its frame and does not take a place among the
    // numbers.
    EXPECT_EQ(4, lines[2].frame);
}

TEST(UIEventScriptTests, TheDeviceAndPageLinesCarryTheirValues)
{
    UIEventScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("2 reachability 0\n3 audio-route 2\n4 web-link jqvanalytics://t?creative=A\n", error))
        << error;
    const std::vector<UIEventScript::ApplicationLine>& lines = script.GetApplicationLines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(UIEventScript::kReachability, lines[0].event);
    EXPECT_EQ(0.0, lines[0].numbers[0]);
    EXPECT_EQ(UIEventScript::kAudioRoute, lines[1].event);
    EXPECT_EQ(2.0, lines[1].numbers[0]);
    EXPECT_EQ(UIEventScript::kWebLink, lines[2].event);
    // A web link has no numeric value; its address is kept unchanged in the argument, query
    // included.
    EXPECT_EQ("jqvanalytics://t?creative=A", lines[2].argument);
}

namespace
{
// A root controller that tells what the rotation protocols brought.
class RotationRecorder : public UIViewController
{
public:
    // Sets the supported orientations and the starting one without a rotation, so the record is
    // still empty when the test begins. The caller releases the controller.
    static RotationRecorder* Create(int mask, int orientation)
    {
        RotationRecorder* controller = new RotationRecorder();
        controller->m_Mask = mask;
        controller->SetInterfaceOrientation(orientation);
        return controller;
    }
    // Bit n of the mask stands for orientation n, so orientations 1 and 3 make 2 + 8 = 10.
    int SupportedInterfaceOrientations() const override { return m_Mask; }
    void WillRotateToInterfaceOrientation(int orientation, double) override
    {
        heard.push_back("will-rotate " + std::to_string(orientation));
    }
    void ViewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator) override
    {
        // The turn is read back from the matrix as the angle of its first row. With a = 0 and b =
        // −1 that is −90 degrees; rounding removes the small error of the trigonometry.
        const CGAffineTransform& turn = coordinator.GetTargetTransform();
        heard.push_back("transition " + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)) +
                        " " + std::to_string(int(std::lround(std::atan2(turn.b, turn.a) * 180.0 / M_PI))));
        // The block reads the view's size when it runs, not when it is handed over. That is how
        // the record shows the view already has its new size by then.
        coordinator.AnimateAlongsideTransition([this] {
            const CGSize view = GetView()->GetBoundsSize();
            heard.push_back("completed " + std::to_string(int(view.width)) + "x" + std::to_string(int(view.height)));
        });
    }
    void DidRotateFromInterfaceOrientation(int orientation) override
    {
        heard.push_back("did-rotate " + std::to_string(orientation));
    }
    std::vector<std::string> heard;

private:
    int m_Mask = 0;
};
}

TEST(UIApplicationTests, ARotationTurnsTheInterfaceOnlyToWhatTheRootControllerSupports)
{
    // The window starts as wide as orientation 3 needs, so turning to 1 has to swap width and
    // height.
    UIWindow* window = UIWindow::Create(1024, 768);
    window->MakeKeyAndVisible();
    UIView* view = UIView::Create(1024, 768);
    // Landscape 3 and portrait 1 only.
    RotationRecorder* root = RotationRecorder::Create((1 << 1) | (1 << 3), 3);
    root->SetView(view);
    window->SetRootViewController(root);
    // Orientation 4 is refused because its bit, 16, is not in the mask of 10. Orientation 3 is
    // supported but already current, so there is nothing to turn. Neither call may reach the
    // controller.
    EXPECT_FALSE(UIApplicationRotateInterface(4));
    EXPECT_FALSE(UIApplicationRotateInterface(3));
    EXPECT_TRUE(root->heard.empty());
    EXPECT_EQ(3, root->GetInterfaceOrientation());

    ASSERT_TRUE(UIApplicationRotateInterface(1));
    // The order is part of the check: the announcement with the new orientation, the transition
    // with the new size, its completion, and last the old orientation, 3.
    EXPECT_EQ(std::vector<std::string>({"will-rotate 1", "transition 768x1024 -90", "completed 768x1024",
                  "did-rotate 3"}),
        root->heard);
    EXPECT_EQ(1, root->GetInterfaceOrientation());
    // The turn reaches beyond the controller: the status bar, the window and the root view must
    // agree with the new orientation.
    EXPECT_EQ(1, UIApplication::Shared().GetStatusBarOrientation());
    EXPECT_EQ(768.0, window->GetBoundsSize().width);
    EXPECT_EQ(1024.0, view->GetBoundsSize().height);
    // The key window and the status bar orientation belong to the shared application object. They
    // are cleared before the window is released, and the next test expects to start without a key
    // window.
    UIApplication::Shared().SetKeyWindow(nullptr);
    UIApplication::Shared().SetStatusBarOrientation(0);
    view->Release();
    root->Release();
    window->Release();
}

TEST(UIApplicationTests, ScriptedTouchesGoToTheKeyWindowsRootView)
{
    UIApplication& application = UIApplication::Shared();
    // Holds only if earlier tests in this process gave up their key window.
    EXPECT_EQ(nullptr, application.GetTouchView());
    UIWindow* window = UIWindow::Create(1024, 768);
    window->MakeKeyAndVisible();
    // Until a root controller is set, touches go to the window itself; once it has one with a
    // view, they go to that view.
    EXPECT_EQ(window, application.GetTouchView());
    UIViewController* root = UIViewController::Create();
    UIView* view = UIView::Create(1024, 768);
    root->SetView(view);
    window->SetRootViewController(root);
    EXPECT_EQ(view, application.GetTouchView());
    application.SetKeyWindow(nullptr);
    view->Release();
    root->Release();
    window->Release();
}
