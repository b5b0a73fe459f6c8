#pragma once

#include <functional>
#include <string>
#include <vector>

class UIApplicationDelegate;
class UIView;
class UIWindow;

// The shared application object of the window system: its delegate and
// state, the idle timer that dims the screen after inactivity, and the key
// window. On this host nothing dims; the switch is kept so the engine reads
// back what it set.
// Thread safety: main thread only.
class UIApplication
{
public:
    static UIApplication& Shared();

    bool IsIdleTimerDisabled() const { return m_IdleTimerDisabled; }
    void SetIdleTimerDisabled(bool disabled) { m_IdleTimerDisabled = disabled; }
    // The status bar's network-activity indicator; this host only keeps it.
    bool IsNetworkActivityIndicatorVisible() const { return m_NetworkActivityIndicatorVisible; }
    void SetNetworkActivityIndicatorVisible(bool visible) { m_NetworkActivityIndicatorVisible = visible; }

    // The orientation the status bar shows (1-4); this host only keeps it.
    // Until set, the main screen's shape's: 3 (landscape) when it is wider
    // than tall, else 1.
    int GetStatusBarOrientation() const;
    void SetStatusBarOrientation(int orientation) { m_StatusBarOrientation = orientation; }
    // The status bar: 20 points tall across the top while shown, a zero
    // height while hidden. Nothing is drawn; the state is kept.
    static constexpr double kStatusBarHeight = 20.0;
    bool IsStatusBarHidden() const { return m_StatusBarHidden; }
    void SetStatusBarHidden(bool hidden) { m_StatusBarHidden = hidden; }
    double GetStatusBarHeight() const { return m_StatusBarHidden ? 0.0 : kStatusBarHeight; }

    // The window that receives the keyboard and the engine's own views, or
    // null before one was made key. Retained while key; null (at the shell's
    // end) lets it go.
    UIWindow* GetKeyWindow() const { return m_KeyWindow; }
    void SetKeyWindow(UIWindow* window);

    enum State
    {
        kStateActive,
        kStateInactive,
        kStateBackground,
    };
    UIApplicationDelegate* GetDelegate() const { return m_Delegate; }
    void SetDelegate(UIApplicationDelegate* delegate) { m_Delegate = delegate; }
    State GetApplicationState() const { return m_State; }
    void SetApplicationState(State state) { m_State = state; }
    // The back end in use: "sdl" or "headless" ("" before UIApplicationMain).
    const char* GetBackEndName() const { return m_BackEnd; }
    void SetBackEndName(const char* name) { m_BackEnd = name; }
    // Ends the run loop after the current turn (the delegate then hears
    // WillTerminate).
    void RequestTermination() { m_TerminationRequested = true; }
    bool IsTerminationRequested() const { return m_TerminationRequested; }

    // Scripted touches go to the key window's root view controller's view (or
    // the key window); scripted accelerometer samples to this sink.
    typedef void (*AccelerationSink)(double x, double y, double z);
    void SetAccelerationSink(AccelerationSink sink) { m_AccelerationSink = sink; }
    AccelerationSink GetAccelerationSink() const { return m_AccelerationSink; }
    UIView* GetTouchView() const;
    // Scripted screenshot lines go to this sink with their file; without one
    // they are logged and dropped.
    // The scripted device-input lines (sensors, controllers, the keyboard):
    // their kind and their words; without a sink they are dropped with a
    // message.
    typedef void (*DeviceInputSink)(const char* kind, const char* arguments);
    void SetDeviceInputSink(DeviceInputSink sink) { m_DeviceInputSink = sink; }
    DeviceInputSink GetDeviceInputSink() const { return m_DeviceInputSink; }
    typedef void (*ScreenshotSink)(const char* path);
    void SetScreenshotSink(ScreenshotSink sink) { m_ScreenshotSink = sink; }
    ScreenshotSink GetScreenshotSink() const { return m_ScreenshotSink; }

    // Records and logs a link the game opens. With the SDL back end, http and
    // https links go to the desktop's opener ("xdg-open", the link as its one
    // argument, no shell); other schemes are refused with a logged error and
    // false. Headless, nothing is started. (UIApplicationOpenURL.cpp)
    bool OpenURL(const char* url);
    // Every link OpenURL was given, refused ones included, oldest first.
    const std::vector<std::string>& GetOpenedURLs() const { return m_OpenedURLs; }
    void ClearOpenedURLs() { m_OpenedURLs.clear(); }

    // Background tasks: work the application asks to finish after it went to
    // the background. Identifiers count from 1; kInvalidBackgroundTask (0)
    // names none. On this host time never runs out by itself: the expiry
    // handlers run when a test calls ExpireBackgroundTasks or an `-events`
    // line "background-expire" comes. The handler runs on the main thread and
    // is expected to end its task.
    typedef unsigned long BackgroundTaskIdentifier;
    static constexpr BackgroundTaskIdentifier kInvalidBackgroundTask = 0;
    BackgroundTaskIdentifier BeginBackgroundTask(std::function<void()> expirationHandler);
    // Ends a running task; an unknown or invalid identifier is ignored.
    void EndBackgroundTask(BackgroundTaskIdentifier identifier);
    // Runs the expiry handler of every running task, oldest first; a task
    // its handler does not end is ended afterwards.
    void ExpireBackgroundTasks();
    size_t GetRunningBackgroundTaskCount() const { return m_BackgroundTasks.size(); }

    // The remote-notification types the user enabled for the application
    // (badge 1, sound 2, alert 4, newsstand 8): $KEMRA_REMOTE_NOTIFICATION_TYPES,
    // a decimal mask, 0 when unset or not a number.
    unsigned GetEnabledRemoteNotificationTypes() const;

    // Back to the start (tests): no tasks, identifiers from 1 again.
    void ResetBackgroundTasks();

private:
    struct BackgroundTask
    {
        BackgroundTaskIdentifier identifier;
        std::function<void()> expirationHandler;
    };

    UIApplication() = default;
    std::vector<BackgroundTask> m_BackgroundTasks;
    BackgroundTaskIdentifier m_NextBackgroundTask = 1;
    bool m_NetworkActivityIndicatorVisible = false;
    UIApplicationDelegate* m_Delegate = nullptr;
    State m_State = kStateInactive;
    const char* m_BackEnd = "";
    bool m_TerminationRequested = false;
    AccelerationSink m_AccelerationSink = nullptr;
    ScreenshotSink m_ScreenshotSink = nullptr;
    DeviceInputSink m_DeviceInputSink = nullptr;
    bool m_IdleTimerDisabled = false;
    int m_StatusBarOrientation = 0;
    bool m_StatusBarHidden = false;
    UIWindow* m_KeyWindow = nullptr;
    std::vector<std::string> m_OpenedURLs;
};
