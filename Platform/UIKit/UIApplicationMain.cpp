/*
 * Runs the application from its launch to its termination and plays the event script into it.
 * UIApplicationMain reads the switches, parses the script, makes the delegate from its registered
 * class, opens a window or goes headless, launches and activates the delegate, then turns the run
 * loop and the display links once per tick. Scripted lines reach the delegate, the touch view and
 * the sinks through a tick observer set before launch. Termination is only a flag on the shared
 * application, which the main loop tests, so the delegate hears WillTerminate from one place.
 */
#include "Platform/UIKit/UIApplicationDelegate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "Platform/AudioToolbox/AudioSession.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/QuartzCore/CADisplayLink.h"
#include "Platform/QuartzCore/CARefreshClock.h"
#include "Platform/SystemConfiguration/Reachability.h"
#include "Platform/UIKit/UIAlertView.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIEventScript.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWebView.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowSystemSDL.h"

namespace
{
// Built on first use, so a class registered from another file's static initialiser finds the map
// ready.
std::map<std::string, UIApplicationDelegateFactory>& DelegateClasses()
{
    static std::map<std::string, UIApplicationDelegateFactory> s_Classes;
    return s_Classes;
}

struct MainOptions
{
    bool batchMode = false;
    const char* eventsPath = nullptr;
};

// Unknown arguments are passed over. A later `-events` replaces an earlier one, and one without a
// following word is ignored.
MainOptions ReadOptions(int argc, char** argv)
{
    MainOptions options;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "-batchmode") == 0)
            options.batchMode = true;
        else if (std::strcmp(argv[i], "-events") == 0 && i + 1 < argc)
            options.eventsPath = argv[++i];
    }
    return options;
}

void DeliverTouches(const UITouchSet& touches, const UIEvent& event)
{
    UIView* view = UIApplication::Shared().GetTouchView();
    if (view == nullptr || touches.Count() == 0)
        return;
    // The first touch's phase picks the one method that receives the whole set; a phase without a
    // case of its own is delivered as a move.
    switch (touches.At(0)->phase)
    {
        case UITouch::kBegan: view->TouchesBegan(touches, event); break;
        case UITouch::kEnded: view->TouchesEnded(touches, event); break;
        case UITouch::kCancelled: view->TouchesCancelled(touches, event); break;
        default: view->TouchesMoved(touches, event); break;
    }
}

void DeliverAcceleration(double x, double y, double z)
{
    // Without a sink the sample is dropped silently.
    if (UIApplication::AccelerationSink sink = UIApplication::Shared().GetAccelerationSink())
        sink(x, y, z);
}

PropertyListValue AlertDictionary(const std::string& text)
{
    PropertyListValue dictionary;
    dictionary.kind = PropertyListValue::kDictionary;
    // Without a text the dictionary stays empty, so the delegate finds no "alertBody" key instead
    // of a blank one.
    if (!text.empty())
        dictionary.dictionary.emplace_back("alertBody", PropertyListValue::String(text));
    return dictionary;
}

// Turns one scripted line into the call the window system would make. The state changes before the
// delegate hears of it, so a delegate that asks for the state inside its handler reads the new
// one. The delegate is used without a null check: UIApplicationMain sets it before any line is
// delivered.
void DeliverApplicationLine(const UIEventScript::ApplicationLine& line, void*)
{
    UIApplication& application = UIApplication::Shared();
    UIApplicationDelegate* delegate = application.GetDelegate();
    switch (line.event)
    {
        case UIEventScript::kResign:
            application.SetApplicationState(UIApplication::kStateInactive);
            delegate->WillResignActive(application);
            break;
        case UIEventScript::kActivate:
            application.SetApplicationState(UIApplication::kStateActive);
            delegate->DidBecomeActive(application);
            break;
        case UIEventScript::kBackground:
            application.SetApplicationState(UIApplication::kStateBackground);
            delegate->DidEnterBackground(application);
            break;
        case UIEventScript::kForeground:
            // Coming to the foreground only makes the application inactive; a separate activate
            // line makes it active.
            application.SetApplicationState(UIApplication::kStateInactive);
            delegate->WillEnterForeground(application);
            break;
        case UIEventScript::kMemoryWarning: delegate->DidReceiveMemoryWarning(application); break;
        // Only raises the flag. The delegate hears WillTerminate after the main loop has ended.
        case UIEventScript::kTerminate: application.RequestTermination(); break;
        case UIEventScript::kOpenURL:
            // A missing source application is told as null, not as an empty string; the annotation
            // is null for scripted links.
            delegate->OpenURL(application, line.argument.c_str(),
                line.secondArgument.empty() ? nullptr : line.secondArgument.c_str(), nullptr);
            break;
        case UIEventScript::kLocalNotification:
        {
            UILocalNotification* notification = UILocalNotification::New();
            if (!line.argument.empty())
                notification->alertBody = line.argument;
            delegate->DidReceiveLocalNotification(application, *notification);
            // Gives up this function's own reference, after the delegate has returned.
            notification->Release();
            break;
        }
        case UIEventScript::kRemoteNotification:
            delegate->DidReceiveRemoteNotification(application, AlertDictionary(line.argument));
            break;
        case UIEventScript::kDeviceToken: delegate->DidRegisterForRemoteNotifications(application, line.argument); break;
        case UIEventScript::kRegisterFailed:
        {
            NSError error;
            error.code = 3010;
            error.localizedDescription = line.argument;
            delegate->DidFailToRegisterForRemoteNotifications(application, error);
            break;
        }
        // Runs the expiry handlers right here, before the next scripted line.
        case UIEventScript::kBackgroundExpire: application.ExpireBackgroundTasks(); break;
        case UIEventScript::kAlertButton:
            if (!UIAlertView::PressPending(line.argument.c_str()))
                NSLog("alert-button: no pending alert has a button '%s'", line.argument.c_str());
            break;
        case UIEventScript::kScreenConnect: UIScreen::Connect(line.numbers[0], line.numbers[1], line.numbers[2]); break;
        case UIEventScript::kScreenDisconnect:
            if (!UIScreen::Disconnect(size_t(line.numbers[0])))
                NSLog("screen-disconnect: no external screen %d is connected\n", int(line.numbers[0]));
            break;
        case UIEventScript::kRotate: UIApplicationRotateInterface(int(line.numbers[0])); break;
        case UIEventScript::kWebLink:
            if (!UIWebView::FollowLinkInNewest(line.argument))
                NSLog("web-link: no web view is shown");
            break;
        // Sets the reachability override; the notifiers are dispatched to the main run loop, not
        // called from here. A number other than 0, 1 or 2 changes nothing.
        case UIEventScript::kReachability: SetReachabilityStatus(int(line.numbers[0])); break;
        case UIEventScript::kAudioRoute: AudioSessionPostRouteChange(int32_t(line.numbers[0])); break;
        case UIEventScript::kScreenshot:
            if (UIApplication::ScreenshotSink sink = application.GetScreenshotSink())
                sink(line.argument.c_str());
            else
                NSLog("screenshot: this program takes no pictures of its frames (%s)\n", line.argument.c_str());
            break;
        case UIEventScript::kWindowSnapshot:
            if (application.GetKeyWindow() == nullptr)
                NSLog("window-snapshot: no window is shown (%s)\n", line.argument.c_str());
            else if (!UIWindowWriteSnapshot(*application.GetKeyWindow(), line.argument))
                NSLog("window-snapshot: cannot write %s\n", line.argument.c_str());
            break;
        case UIEventScript::kDeviceInput:
            if (UIApplication::DeviceInputSink sink = application.GetDeviceInputSink())
                sink(line.kind.c_str(), line.argument.c_str());
            else
                NSLog("%s: this program has no device input\n", line.kind.c_str());
            break;
        default: break;
    }
}

// A tick's scripted lines: the application's events, the samples, the touches.
bool DeliverScriptedTick(int64_t tick, void* context)
{
    // The context is the script that UIApplicationMain passed to SetTickObserver along with this
    // function.
    UIEventScript& script = *static_cast<UIEventScript*>(context);
    const int frame = (int)tick;
    script.DeliverApplicationEvents(frame, &DeliverApplicationLine, nullptr);
    // A terminate line in this tick also drops the tick's samples and touches.
    if (UIApplication::Shared().IsTerminationRequested())
        return false;
    // The touch view is looked up after the application's events, so touches go to the view that
    // is current once those have run.
    script.DeliverFrame(frame, UIApplication::Shared().GetTouchView(), &DeliverTouches, &DeliverAcceleration);
    return true;
}
}

// A constant like this would be private to this file without the extern declaration in the
// included header.
const char* const kUIApplicationDidRegisterForRemoteNotificationsSelector =
    "application:didRegisterForRemoteNotificationsWithDeviceToken:";

void UIApplicationRegisterDelegateClass(const char* name, UIApplicationDelegateFactory make)
{
    // Registering a name again replaces the earlier factory.
    DelegateClasses()[name] = make;
}

UIApplicationDelegate* UIApplicationMakeDelegate(const char* name)
{
    // A null name is looked up as an empty one, since a std::string key cannot be built from null.
    auto found = DelegateClasses().find(name != nullptr ? name : "");
    return found != DelegateClasses().end() ? found->second() : nullptr;
}

int UIApplicationMain(int argc, char** argv, const char*, const char* delegateClassName)
{
    const MainOptions options = ReadOptions(argc, argv);
    std::string screenError;
    // Bad screen arguments end the process here, before a delegate or a window exists.
    if (!UIScreenConfigureFromArguments(argc, argv, screenError))
    {
        std::fprintf(stderr, "%s\n", screenError.c_str());
        std::exit(2);
    }
    // Kept for the process: the display links deliver from it until the end.
    static UIEventScript s_Script;
    if (options.eventsPath != nullptr)
    {
        std::string error;
        if (!s_Script.ParseFile(options.eventsPath, error))
        {
            std::fprintf(stderr, "-events %s: %s\n", options.eventsPath, error.c_str());
            std::exit(2);
        }
    }
    UIApplication& application = UIApplication::Shared();
    UIApplicationDelegate* delegate = UIApplicationMakeDelegate(delegateClassName);
    if (delegate == nullptr)
    {
        std::fprintf(stderr, "UIApplicationMain: no application delegate class '%s'\n",
            delegateClassName != nullptr ? delegateClassName : "");
        return 1;
    }
    application.SetDelegate(delegate);

    // The window, when there is a display to show it on; else headless.
    static UIWindowSystemSDL s_Window;
    // With `-batchmode` Open is not called at all; when it fails, the application goes on
    // headless.
    const bool windowed = !options.batchMode && s_Window.Open(application);
    // Set before launch, because UIAlertView::Show compares this name: an alert shown while
    // launching must already know whether it can open a message box.
    application.SetBackEndName(windowed ? "sdl" : "headless");
    NSInstallTerminationSignalHandlers();
    CADisplayLink::SetTickObserver(&DeliverScriptedTick, &s_Script);

    const UILaunchOptions launch;
    delegate->WillFinishLaunching(application, launch);
    delegate->DidFinishLaunching(application, launch);
    // Tick 0: what is looked at between launch and the first activation.
    s_Script.DeliverApplicationEvents(0, &DeliverApplicationLine, nullptr);
    // Activation follows even when a tick 0 line asked to terminate; the loop below is then not
    // entered and the delegate goes straight to WillTerminate.
    application.SetApplicationState(UIApplication::kStateActive);
    delegate->DidBecomeActive(application);

    CARefreshClock refresh(1);
    // The flag is tested first, so a termination asked for during the last refresh does not wait
    // for another tick.
    while (!application.IsTerminationRequested() && refresh.WaitForNextTick())
    {
        // Dispatched work, such as reachability changes, gets its turn before the display links.
        // It may ask for termination, hence the second test, which skips that tick's refresh.
        NSRunLoop::Main().RunOnce();
        if (application.IsTerminationRequested())
            break;
        CADisplayLink::Refresh();
    }
    // Called while the window is still open and the observer still set; both are taken down only
    // afterwards.
    delegate->WillTerminate(application);
    CADisplayLink::SetTickObserver(nullptr, nullptr);
    s_Window.Close();
    return 0;
}
