#pragma once

#include <string>
#include <vector>

#include "Platform/UIKit/UITouch.h"

// The scripted window-system events (`-events FILE`): one event a line,
// `<tick> <kind> [args]`, blank lines and lines starting "#" skipped. The
// tick counts the application's display-link ticks from 1 (one frame each
// while the application is active), and a tick's lines are delivered just
// before it: the application's events first, then the accelerometer samples,
// then the touches, each in file order. Kinds:
//   touch <n> <phase|drop> <x> <y> [taps]
//     touch number n (0-1023) in view points; phase one of began, moved,
//     stationary, ended, cancelled; "drop" takes the touch out of the later
//     all-touches sets without telling the view, as the system does when it
//     loses one. taps defaults to 1.
//   accel <x> <y> <z>
//     an accelerometer sample in g, handed on at its frame (the shell posts it
//     to the motion manager, whose motion-queue thread reports it).
//   resign, activate, background, foreground, memory-warning, terminate
//     the application's life-cycle events.
//   background-expire
//     the time of the running background tasks runs out (their expiry
//     handlers run).
//   open-url <url> [source application]
//   local-notification [alert text], remote-notification [alert text]
//   device-token <hex bytes>, register-failed [error description]
//     the notification and URL events, as the system hands them over.
//   screen-connect <width> <height> <scale>
//     an external screen of that many points at that scale connects.
//   screen-disconnect <n>
//     the n-th external screen (1 the first still connected) disconnects.
//   rotate <orientation>
//     the device turns to orientation 1-4 (1 portrait, 2 upside down, 3 and
//     4 the landscapes); the interface follows when its root controller
//     supports it.
//   web-link <url>
//     the page of the newest web view follows the link.
//   screenshot <file>
//     the picture of this tick's frame is written to the file (by the sink
//     the program installs on the application).
//   window-snapshot <file>
//     the window's picture (its views over the game view's last frame) is
//     written to the file as PNG. Its tick may be 0: at launch, after the
//     application has finished launching and before its first activation.
//   reachability <0|1|2>
//     the network goes away (0), or is there through the carrier's (1) or
//     the local network (2).
//   audio-route <reason>
//     the audio route changes for that reason (1 a device plugged in, 2 one
//     unplugged, others as the audio session numbers them).
// Thread safety: main thread only.
class UIEventScript
{
public:
    struct TouchLine
    {
        int frame;
        int number;
        int phase;  // UITouch::Phase, or -1 for a drop
        double x;
        double y;
        int taps;
    };

    struct AccelerationLine
    {
        int frame;
        double x;
        double y;
        double z;
    };

    enum ApplicationEvent
    {
        kResign,
        kActivate,
        kBackground,
        kForeground,
        kMemoryWarning,
        kTerminate,
        kOpenURL,
        kLocalNotification,
        kRemoteNotification,
        kDeviceToken,
        kRegisterFailed,
        // Presses the button of that title on the oldest pending alert.
        kAlertButton,
        kBackgroundExpire,
        kScreenConnect,
        kScreenDisconnect,
        kRotate,
        kWebLink,
        kReachability,
        kAudioRoute,
        // The picture of this tick's frame, written to the file the line names.
        kScreenshot,
        // The window's picture, written to the file the line names.
        kWindowSnapshot,
        // A device's input the window system hands on as it stands (sensor
        // values, controllers, the keyboard): `kind` names it, `argument`
        // holds its words.
        kDeviceInput,
    };

    struct ApplicationLine
    {
        int frame;
        int event;  // ApplicationEvent
        // The words after the kind, joined by one space ("" for none); the
        // device token's bytes decoded from their hex digits.
        std::string argument;
        std::string secondArgument;
        std::string kind;
        // The screen and rotation kinds' numbers: width, height and scale of
        // a connecting screen; the disconnecting screen's number; the
        // orientation; the reachability status; the route change's reason.
        double numbers[3] = {};
    };

    // Called with each application line of the tick.
    typedef void (*ApplicationDelivery)(const ApplicationLine& line, void* context);
    // Called with the changed touches and the event of every delivery.
    typedef void (*TouchDelivery)(const UITouchSet& touches, const UIEvent& event);
    // Called with each accelerometer sample of the frame.
    typedef void (*AccelerationDelivery)(double x, double y, double z);

    UIEventScript() = default;
    ~UIEventScript();
    UIEventScript(const UIEventScript&) = delete;
    UIEventScript& operator=(const UIEventScript&) = delete;

    // False with `error` set to "line N: reason" for the first bad line.
    bool Parse(const std::string& text, std::string& error);
    bool ParseFile(const std::string& path, std::string& error);

    // Delivers the lines of `frame`, in file order, in `view` (retained per
    // touch): the accelerometer samples first, then the touches.
    void DeliverFrame(int frame, UIView* view, TouchDelivery deliver, AccelerationDelivery accelerate = nullptr);

    // The application lines of `frame`, in file order.
    void DeliverApplicationEvents(int frame, ApplicationDelivery deliver, void* context);

    const std::vector<TouchLine>& GetTouchLines() const { return m_Lines; }
    const std::vector<ApplicationLine>& GetApplicationLines() const { return m_Application; }
    const std::vector<AccelerationLine>& GetAccelerationLines() const { return m_Accelerations; }
    // Touches in the all-touches set now.
    size_t GetLiveTouchCount() const { return m_Event.allTouches.Count(); }

private:
    static constexpr int kMaxTouchNumber = 1024;
    UITouch* TouchFor(const TouchLine& line, UIView* view);
    void Forget(int number);

    std::vector<TouchLine> m_Lines;
    size_t m_Next = 0;
    std::vector<AccelerationLine> m_Accelerations;
    size_t m_NextAcceleration = 0;
    std::vector<ApplicationLine> m_Application;
    size_t m_NextApplication = 0;
    UITouch* m_Touches[kMaxTouchNumber] = {};
    UIEvent m_Event;
};
