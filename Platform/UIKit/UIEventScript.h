#pragma once

#include <string>
#include <vector>

#include "Platform/UIKit/UITouch.h"

// The headless player's scripted window-system events (`-events FILE`): one
// event a line, `<frame> <kind> [args]`, blank lines and lines starting "#"
// skipped. Kinds:
//   touch <n> <phase|drop> <x> <y> [taps]
//     touch number n (0-1023) in view points; phase one of began, moved,
//     stationary, ended, cancelled; "drop" takes the touch out of the later
//     all-touches sets without telling the view, as the system does when it
//     loses one. taps defaults to 1.
//   accel <x> <y> <z>
//     an accelerometer sample in g, handed on at its frame (the shell posts it
//     to the motion manager, whose motion-queue thread reports it).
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

    const std::vector<TouchLine>& GetTouchLines() const { return m_Lines; }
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
    UITouch* m_Touches[kMaxTouchNumber] = {};
    UIEvent m_Event;
};
