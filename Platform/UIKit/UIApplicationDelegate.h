#pragma once

#include <string>

#include "Platform/Foundation/NSException.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/UIKit/UILocalNotification.h"

class UIApplication;

// What the application was launched with: a local notification and a
// remote notification's dictionary, either null.
struct UILaunchOptions
{
    const UILocalNotification* localNotification = nullptr;
    const PropertyListValue* remoteNotification = nullptr;
};

// The application delegate: the window system calls it for every life-cycle
// event on the main thread. Every message has a default that does nothing, so
// a delegate answers only those it implements.
class UIApplicationDelegate
{
public:
    virtual ~UIApplicationDelegate() = default;

    virtual bool WillFinishLaunching(UIApplication&, const UILaunchOptions&) { return true; }
    virtual bool DidFinishLaunching(UIApplication&, const UILaunchOptions&) { return true; }
    virtual void DidBecomeActive(UIApplication&) {}
    virtual void WillResignActive(UIApplication&) {}
    virtual void DidEnterBackground(UIApplication&) {}
    virtual void WillEnterForeground(UIApplication&) {}
    virtual void DidReceiveMemoryWarning(UIApplication&) {}
    virtual void WillTerminate(UIApplication&) {}
    // Null for an argument the system did not give.
    virtual bool OpenURL(UIApplication&, const char* /*url*/, const char* /*sourceApplication*/,
        const PropertyListValue* /*annotation*/)
    {
        return false;
    }
    virtual void DidReceiveLocalNotification(UIApplication&, const UILocalNotification& /*notification*/) {}
    virtual void DidReceiveRemoteNotification(UIApplication&, const PropertyListValue& /*userInfo*/) {}
    virtual void DidRegisterForRemoteNotifications(UIApplication&, const std::string& /*deviceToken*/) {}
    virtual void DidFailToRegisterForRemoteNotifications(UIApplication&, const NSError& /*error*/) {}
    // The interface orientations the window may take (a mask of 1 << orientation).
    virtual int SupportedInterfaceOrientations(UIApplication&) { return 30; }
};

// The delegate's device-token handler as the object runtime names it, and
// the form of its implementation there: a delegate class that registers
// this method lets plug-ins chain their own handling after its own.
extern const char* const kUIApplicationDidRegisterForRemoteNotificationsSelector;
typedef void (*UIDeviceTokenHandler)(UIApplicationDelegate* self, UIApplication* application,
    const std::string* deviceToken);

// Delegate classes by name, for UIApplicationMain.
typedef UIApplicationDelegate* (*UIApplicationDelegateFactory)();
void UIApplicationRegisterDelegateClass(const char* name, UIApplicationDelegateFactory make);
// A new delegate of the registered class, or null.
UIApplicationDelegate* UIApplicationMakeDelegate(const char* name);

// Runs the application: reads its own switches (`-batchmode`, `-events FILE`;
// a bad events file prints "-events FILE: line N: reason" and exits with 2
// before launch), makes the delegate from its class name, launches and
// activates it, then turns the main run loop once per display refresh (60 Hz
// on absolute deadlines), firing the display links, until the application
// terminates: a window close, SIGINT or SIGTERM, or a scripted "terminate".
// The delegate then hears WillTerminate and the answer is 0. With a display
// and without `-batchmode` the application has an SDL window whose focus,
// minimising and closing are its activation, background and termination;
// otherwise it runs headless. `principalClassName` is ignored (one
// application class). An unknown delegate class answers 1.
int UIApplicationMain(int argc, char** argv, const char* principalClassName, const char* delegateClassName);
