/*
 * Turns UIKit touch events into touch records per frame and into simulated mouse input.
 * ProcessTouches writes events into the slots of s_Touches as they arrive; UpdateTouches then
 * closes the frame, copies the slots to the visible records that GetTouch reads, frees ended slots
 * and moves the mouse. The frame number stamped on a slot tells the first event of a frame from
 * later ones. InitTouches or ResetTouches has to run first, since it hands out the finger ids. The
 * touch state has no lock, so its callers must share one thread; the acceleration has its own
 * mutex.
 */
#include "Runtime/iOS/IOSInput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Classes/Kemra/KemraShellServices.h"
#include "Platform/UIKit/UITouch.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Player/Managers/GUIEventManager.h"
#include "Runtime/Player/Managers/InputManager.h"
#include "Runtime/Player/Managers/PlayerClasses.h"

namespace
{
// Key code of mouse button 0; buttons 1 and 2 follow as 324 and 325.
constexpr int kMouseButtonKeyBase = 323;
constexpr size_t kMaxModeViews = 32;

// A small set of retained views; the shell names a handful at most.
struct ViewSet
{
    UIView* views[kMaxModeViews] = {};
    size_t count = 0;

    bool Contains(const UIView* view) const { return std::find(views, views + count, view) != views + count; }
    // Null, a view already present and a view beyond the capacity are ignored without notice. A
    // view is retained once, which Remove balances.
    void Add(UIView* view)
    {
        if (view == nullptr || Contains(view) || count == kMaxModeViews)
            return;
        view->Retain();
        views[count++] = view;
    }
    void Remove(UIView* view)
    {
        UIView** end = views + count;
        UIView** found = std::find(views, end, view);
        if (found == end)
            return;
        std::copy(found + 1, end, found);
        --count;
        // Released last, when the set no longer lists the view, because this may be the final
        // reference.
        view->Release();
    }
};

struct TouchState
{
    // A touch keeps its slot until it ends, so the finger id, which equals the index, stays the
    // same for its whole life.
    TouchSlot slots[kTouchSlotCount];
    // One past the highest slot in use. Free slots may lie below it, so loops up to it still test
    // for null.
    int usedSlots = 0;
    // Starts at 1, so a slot reset to frame 0 counts as older than the current frame.
    uint32_t frame = 1;
    // What readers see until the next UpdateTouches: the held slots packed without gaps, so an
    // index here is not a finger id.
    TouchSlot visible[kTouchSlotCount];
    uint32_t visibleCount = 0;
    ViewSet ignoredViews;
    ViewSet mainViewViews;
    int previousLiveCount = 0;
    float previousMouse[2] = {0.0f, 0.0f};
    // Button states last sent as GUI events, compared with the new ones to find presses and
    // releases.
    bool previousPressed[2] = {false, false};
};

TouchState s_Touches;

std::mutex s_AccelerationMutex;
Vector3f s_LastAcceleration;

bool IsEndPhase(int phase)
{
    return phase == UITouch::kEnded || phase == UITouch::kCancelled;
}

// Retains before it releases, so assigning the object a slot already holds cannot destroy it in
// between.
void Assign(UITouch*& slot, UITouch* touch)
{
    if (touch != nullptr)
        touch->Retain();
    if (slot != nullptr)
        slot->Release();
    slot = touch;
}

// Clears what adds up within a frame, and leaves position, timestamp and frame alone. The pressure
// of 1 out of 1 stands unless RecordTouch replaces it with a measured force.
void ResetSlotMotion(TouchSlot& slot, int phase)
{
    Touch& touch = slot.touch;
    touch.deltaPosition[0] = touch.deltaPosition[1] = 0.0f;
    touch.deltaTime = 0.0f;
    touch.tapCount = 0;
    touch.phase = phase;
    slot.pendingPhase = 0;
    touch.pressure = touch.maximumPossiblePressure = 1.0f;
    touch.altitudeAngle = touch.azimuthAngle = 0.0f;
}

int FindSlot(const UITouch* touch, uint32_t frame)
{
    for (int i = 0; i < s_Touches.usedSlots; ++i)
    {
        const TouchSlot& slot = s_Touches.slots[i];
        // A slot whose end is waiting, or that ended in this frame, does not match. If the same
        // UITouch object begins again before UpdateTouches, it takes a new slot and the ended
        // touch is still reported.
        if (slot.platformTouch == touch && !IsEndPhase(slot.pendingPhase) &&
            (slot.frame < frame || !IsEndPhase(slot.touch.phase)))
            return i;
    }
    return -1;
}

// Takes the lowest free index: with slots 0 and 2 held, the touch goes to 1 and usedSlots stays 3.
// Answers -1 when all are held.
int TakeFreeSlot(UITouch* touch)
{
    for (int i = 0; i < kTouchSlotCount; ++i)
    {
        TouchSlot& slot = s_Touches.slots[i];
        if (slot.platformTouch != nullptr)
            continue;
        Assign(slot.platformTouch, touch);
        s_Touches.usedSlots = std::max(s_Touches.usedSlots, i + 1);
        return i;
    }
    return -1;
}

void UpdatePhase(TouchSlot& slot, const UITouch& touch, uint32_t frame)
{
    const int phase = touch.phase;
    if (phase == UITouch::kBegan)
    {
        // Seeds the timestamp, so the time since the previous event comes out as about zero for a
        // new touch.
        slot.timestamp = (float)touch.timestamp;
        ResetSlotMotion(slot, phase);
    }
    else if (slot.frame < frame)
        ResetSlotMotion(slot, phase);
    else if (IsEndPhase(phase))
    {
        // A tap that begins and ends within one frame would never show as begun. The end waits in
        // pendingPhase: begun in frame 7, it is shown as Began by that frame's UpdateTouches and
        // as Ended by the next one.
        if (slot.touch.phase == UITouch::kBegan)
            slot.pendingPhase = phase;
        else
            slot.touch.phase = phase;
    }
    else if (phase == UITouch::kMoved && slot.touch.phase == UITouch::kStationary)
        slot.touch.phase = UITouch::kMoved;
}

bool s_UsePreciseStylusTouches = false;

// A stylus needs a system of at least 9.1 on an iPad Pro; computed once.
bool IsStylusCapable()
{
    // An unreadable version leaves both numbers at 0 and so counts as not capable. "9.0" fails,
    // "9.1" passes on the minor number and "10.0" on the major one.
    static const bool s_Capable = [] {
        int major = 0;
        int minor = 0;
        std::sscanf(KemraGetSystemVersion(), "%d.%d", &major, &minor);
        return (major > 9 || (major == 9 && minor >= 1)) && KemraDeviceIsIPadPro() != 0;
    }();
    return s_Capable;
}

bool ForceCapable()
{
    const UIView* main = KemraGetMainView();
    return main != nullptr && main->GetForceTouchCapability() == 2;
}

void RecordTouch(TouchSlot& slot, const UITouch& touch, uint32_t frame)
{
    // Has to run first: it clears the deltas of the previous frame, to which the lines below add.
    UpdatePhase(slot, touch, frame);
    // Touches on views registered with mode 1 are measured in the main view, provided there is
    // one; others use their own view.
    const UIView* view = s_Touches.mainViewViews.Contains(touch.GetView()) && KemraGetMainView() != nullptr
        ? KemraGetMainView()
        : touch.GetView();
    Touch& record = slot.touch;
    record.type = touch.type;
    const bool precise = s_UsePreciseStylusTouches && touch.type == UITouch::kStylus && IsStylusCapable();
    const CGPoint location = precise ? touch.PreciseLocationInView(view) : touch.LocationInView(view);
    const CGPoint previous = precise ? touch.PrecisePreviousLocationInView(view) : touch.PreviousLocationInView(view);
    if (precise)
    {
        record.azimuthAngle = (float)touch.AzimuthAngleInView(view);
        record.altitudeAngle = (float)touch.altitudeAngle;
    }
    record.rawPosition[0] = (float)location.x;
    record.rawPosition[1] = (float)location.y;
    float before[2];
    ConvertTouchLocation(location.x, location.y, view, record.position);
    ConvertTouchLocation(previous.x, previous.y, view, before);
    // Added, not assigned, because several events can arrive in one frame: moves of 3 and then 4
    // give a delta of 7.
    record.deltaPosition[0] += record.position[0] - before[0];
    record.deltaPosition[1] += record.position[1] - before[1];
    record.radius = (float)touch.majorRadius;
    record.radiusVariance = (float)touch.majorRadiusTolerance;
    record.tapCount = touch.tapCount;
    // Uses the timestamp of the previous event, so it must come before the line that overwrites
    // it. The slot keeps a float, and rounding could make the difference slightly negative, hence
    // the floor at 0.
    record.deltaTime += (float)std::max(0.0, touch.timestamp - (double)slot.timestamp);
    slot.timestamp = (float)touch.timestamp;
    // Marks the slot as updated in this frame, which keeps UpdateTouches from turning it
    // stationary.
    slot.frame = frame;
    if (touch.type == UITouch::kStylus || ForceCapable())
    {
        record.pressure = (float)touch.force;
        record.maximumPossiblePressure = (float)touch.maximumPossibleForce;
    }
    record.deltaTime = std::max(0.0f, record.deltaTime);
    slot.timestamp = std::max(0.0f, slot.timestamp);
}

// Ends touches that the system no longer lists in the event, which would otherwise hold their
// slots without an end. Slots that have already ended or have an end waiting are left for
// UpdateTouches to publish.
void CancelStaleTouches(const UIEvent& event)
{
    for (int i = 0; i < s_Touches.usedSlots; ++i)
    {
        TouchSlot& slot = s_Touches.slots[i];
        if (slot.platformTouch == nullptr || IsEndPhase(slot.touch.phase) || IsEndPhase(slot.pendingPhase))
            continue;
        if (event.allTouches.Contains(slot.platformTouch))
            continue;
        slot.touch.phase = UITouch::kCancelled;
        LogString("Stale touch detected!", 0, "", 0, kLogModeError);
    }
}

void MoveMouseToTouches(InputManager& input);

// The largest finite float: a position under which nothing stays hovered.
constexpr float kFarAway = 3.4028235e38f;

GUIEvent MakeMouseEventFromTouches(const InputManager& input, int display)
{
    GUIEvent event(display);
    const ScreenManager* screen = GetScreenManagerPtr();
    const float height = screen != nullptr ? (float)screen->GetHeight() : 0.0f;
    // The mouse position counts up from the bottom and GUI events count down from the top: with a
    // height of 1000, a mouse at 300 becomes 700.
    event.mousePosition = Vector2f(input.GetMousePosition()[0], height - input.GetMousePosition()[1]);
    event.delta = Vector2f(input.GetMouseDelta()[0], input.GetMouseDelta()[1]);
    event.pressure = 1.0f;
    int clicks = 1;
    const int live = CountLiveTouches();
    for (int i = 0; i < live && i < (int)s_Touches.visibleCount; ++i)
        clicks = std::max(clicks, (int)s_Touches.visible[i].touch.tapCount);
    event.clickCount = clicks;
    return event;
}

void SendTouchMouseButtonEvent(const InputManager& input, int display, int button, bool pressed)
{
    GUIEvent event = MakeMouseEventFromTouches(input, display);
    event.button = button;
    event.type = pressed ? GUIEvent::kMouseDown : GUIEvent::kMouseUp;
    GetGUIEventManager().QueueEvent(event);
    if (pressed)
        return;
    // A release is followed by a second mouse-up far outside the screen, so no control stays
    // hovered after the finger has gone. It comes after the real one, which has to arrive at the
    // true position.
    GUIEvent away = MakeMouseEventFromTouches(input, display);
    away.button = button;
    away.type = GUIEvent::kMouseUp;
    away.mousePosition = Vector2f(kFarAway, kFarAway);
    GetGUIEventManager().QueueEvent(away);
}

void SendTouchMouseEvents(const InputManager& input, int display, const bool pressed[3])
{
    const float* delta = input.GetMouseDelta();
    // Compares the squared length, so movements of 0.001 or less send no event.
    if (delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2] + delta[3] * delta[3] > 1e-6f)
    {
        GUIEvent event = MakeMouseEventFromTouches(input, display);
        event.type = GUIEvent::kMouseMove;
        event.button = 0;
        // A drag needs the button down both now and before, so the movement in the frame of the
        // press is still a plain move. If both buttons are held, the test below makes it a drag of
        // button 1.
        if (pressed[0] && s_Touches.previousPressed[0])
            event.type = GUIEvent::kMouseDrag;
        if (pressed[1] && s_Touches.previousPressed[1])
        {
            event.type = GUIEvent::kMouseDrag;
            event.button = 1;
        }
        GetGUIEventManager().QueueEvent(event);
    }
    for (int button = 0; button < 2; ++button)
    {
        if (pressed[button] == s_Touches.previousPressed[button])
            continue;
        SendTouchMouseButtonEvent(input, display, button, pressed[button]);
        // Updated only after the move event above, which needs the old state.
        s_Touches.previousPressed[button] = pressed[button];
    }
}

void SimulateMouseWithTouches()
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return;
    const int live = CountLiveTouches();
    bool pressed[3];
    for (int button = 0; button < 3; ++button)
    {
        // The number of live touches picks the buttons: two fingers hold buttons 0 and 1 and leave
        // 2 up.
        pressed[button] = button < live;
        // Going from two fingers to one releases button 1. Buttons that touches did not hold last
        // time are not written, so a state set elsewhere survives. The setting governs only these
        // key states; position and GUI events follow in any case.
        if (input->m_SimulateMouseWithTouches && (pressed[button] || button < s_Touches.previousLiveCount))
            input->SetKeyState(kMouseButtonKeyBase + button, pressed[button] ? 1 : 0);
    }
    s_Touches.previousLiveCount = live;
    // MoveMouseToTouches divides by the visible count, so it must not run at zero. The mouse then
    // stays where the last touch left it.
    if (s_Touches.visibleCount != 0)
        MoveMouseToTouches(*input);
    SendTouchMouseEvents(*input, 0, pressed);
}

void MoveMouseToTouches(InputManager& input)
{
    float sum[2] = {0.0f, 0.0f};
    for (uint32_t i = 0; i < s_Touches.visibleCount; ++i)
    {
        const Touch& touch = s_Touches.visible[i].touch;
        if (touch.type == UITouch::kIndirect)
            continue;
        sum[0] += touch.position[0];
        sum[1] += touch.position[1];
    }
    const float mouse[2] = {sum[0] / (float)s_Touches.visibleCount, sum[1] / (float)s_Touches.visibleCount};
    input.SetMousePosition(mouse[0], mouse[1]);
    float* delta = input.GetMouseDelta();
    delta[0] = mouse[0] - s_Touches.previousMouse[0];
    delta[1] = mouse[1] - s_Touches.previousMouse[1];
    delta[2] = delta[3] = 0.0f;
    s_Touches.previousMouse[0] = mouse[0];
    s_Touches.previousMouse[1] = mouse[1];
}
}

// Scales from view units to screen pixels and flips the vertical axis. In a view of 100 by 200 on
// a screen of 200 by 400, the point (25, 50) becomes x = 50 and y = 400 * (1 - 0.25) = 300.
// Without a screen manager both results are 0.
void ConvertTouchLocation(double x, double y, const UIView* view, float out[2])
{
    const CGSize bounds = view != nullptr ? view->GetBoundsSize() : CGSize{0.0, 0.0};
    const ScreenManager* screen = GetScreenManagerPtr();
    const double width = screen != nullptr ? screen->GetWidth() : 0.0;
    const double height = screen != nullptr ? screen->GetHeight() : 0.0;
    // A view without extent has no place to map from: 0, never NaN.
    out[0] = bounds.width > 0.0 ? (float)(x / bounds.width * width) : 0.0f;
    out[1] = bounds.height > 0.0 ? (float)(height * (1.0 - y / bounds.height)) : 0.0f;
}

void InitTouches()
{
    s_Touches.frame = 1;
    ResetTouches();
    SetLastAcceleration(Vector3f(0.0f, 0.0f, 0.0f));
}

// Leaves the frame counter, the view sets and the last mouse position as they are; InitTouches
// also sets the counter back.
void ResetTouches()
{
    // The visible records hold their own references: both go.
    for (uint32_t i = 0; i < kTouchSlotCount; ++i)
    {
        Assign(s_Touches.visible[i].platformTouch, nullptr);
        TouchSlot& slot = s_Touches.slots[i];
        Assign(slot.platformTouch, nullptr);
        slot.touch.fingerId = (int32_t)i;
        slot.frame = 0;
        slot.touch.phase = UITouch::kCancelled;
        slot.pendingPhase = 0;
    }
    s_Touches.visibleCount = 0;
    s_Touches.usedSlots = 0;
    s_Touches.previousLiveCount = 0;
    s_Touches.previousPressed[0] = s_Touches.previousPressed[1] = false;
}

void ProcessTouches(const UITouchSet& touches, const UIEvent& event)
{
    const uint32_t frame = s_Touches.frame;
    for (size_t i = 0; i < touches.Count(); ++i)
    {
        UITouch* touch = touches.At(i);
        if (s_Touches.ignoredViews.Contains(touch->GetView()))
            continue;
        int index = FindSlot(touch, frame);
        // Also taken for touches that did not start with a Began event, so one first seen while
        // moving is still tracked.
        if (index < 0)
            index = TakeFreeSlot(touch);
        if (index < 0)
        {
            LogString("Out of free touches!", 0, "", 0, kLogModeError);
            continue;
        }
        RecordTouch(s_Touches.slots[index], *touch, frame);
    }
    // Runs after the loop, once the slots reflect everything this event brought.
    CancelStaleTouches(event);
}

void UpdateTouches()
{
    const uint32_t frame = s_Touches.frame;
    for (int i = 0; i < s_Touches.usedSlots; ++i)
    {
        TouchSlot& slot = s_Touches.slots[i];
        // What remains are held touches without an event in this frame. They become stationary, or
        // show the end that was held back behind a Began.
        if (slot.frame >= frame || slot.platformTouch == nullptr || IsEndPhase(slot.touch.phase))
            continue;
        slot.touch.phase = IsEndPhase(slot.pendingPhase) ? slot.pendingPhase : (int)UITouch::kStationary;
        slot.pendingPhase = 0;
        slot.touch.deltaPosition[0] = slot.touch.deltaPosition[1] = 0.0f;
        slot.frame = frame;
    }
    uint32_t copied = 0;
    for (int i = 0; i < s_Touches.usedSlots; ++i)
    {
        const TouchSlot& slot = s_Touches.slots[i];
        if (slot.platformTouch == nullptr)
            continue;
        TouchSlot& record = s_Touches.visible[copied++];
        // Copying the struct would overwrite the record's pointer without releasing it. The old
        // pointer is put back first, and Assign then retains the new touch and releases the old
        // one.
        UITouch* held = record.platformTouch;
        record = slot;
        record.platformTouch = held;
        Assign(record.platformTouch, slot.platformTouch);
    }
    // Records past the new count let their touches go.
    for (uint32_t i = copied; i < s_Touches.visibleCount; ++i)
        Assign(s_Touches.visible[i].platformTouch, nullptr);
    s_Touches.visibleCount = copied;
    // Advanced after the copy, so events that arrive from now on belong to the next frame.
    ++s_Touches.frame;
    int highest = 0;
    for (int i = 0; i < s_Touches.usedSlots; ++i)
    {
        TouchSlot& slot = s_Touches.slots[i];
        // Frees ended slots only now, after their last state was copied. The visible record has
        // its own reference, so the ended touch can be read until the next update.
        if (slot.platformTouch != nullptr && IsEndPhase(slot.touch.phase))
            Assign(slot.platformTouch, nullptr);
        if (slot.platformTouch != nullptr)
            highest = i + 1;
    }
    s_Touches.usedSlots = highest;
    // Reads the visible records, so it has to follow the copy.
    SimulateMouseWithTouches();
    KemraUpdateControllersAndLocation();
}

uint32_t GetTouchCount()
{
    return s_Touches.visibleCount;
}

bool GetTouch(uint32_t index, Touch& out)
{
    if (index >= s_Touches.visibleCount)
        return false;
    // `out` is written only for a valid index; the copy holds no reference to the UITouch.
    std::memcpy(&out, &s_Touches.visible[index].touch, sizeof(Touch));
    return true;
}

// Ended and indirect touches stay visible but are not counted, so this can be less than
// GetTouchCount.
int CountLiveTouches()
{
    int live = 0;
    for (uint32_t i = 0; i < s_Touches.visibleCount; ++i)
    {
        const TouchSlot& record = s_Touches.visible[i];
        if (record.platformTouch != nullptr && !IsEndPhase(record.touch.phase) &&
            record.touch.type != UITouch::kIndirect)
            ++live;
    }
    return live;
}

uint32_t GetTouchFrameCount()
{
    return s_Touches.frame;
}

int GetUsedTouchSlotCount()
{
    return s_Touches.usedSlots;
}

void SetViewTouchMode(UIView* view, int mode)
{
    // Removing first keeps a view in one set at most. A mode other than 0 or 1 leaves it in
    // neither, which restores normal handling.
    RemoveViewTouchMode(view);
    if (mode == 0)
        s_Touches.ignoredViews.Add(view);
    else if (mode == 1)
        s_Touches.mainViewViews.Add(view);
}

void RemoveViewTouchMode(UIView* view)
{
    s_Touches.ignoredViews.Remove(view);
    s_Touches.mainViewViews.Remove(view);
}

Vector3f GetLastAcceleration()
{
    std::lock_guard<std::mutex> lock(s_AccelerationMutex);
    return s_LastAcceleration;
}

void SetLastAcceleration(const Vector3f& acceleration)
{
    std::lock_guard<std::mutex> lock(s_AccelerationMutex);
    s_LastAcceleration = acceleration;
}

// Unlike InitTouches this lets the frame counter run on.
void ResetIOSInput()
{
    ResetTouches();
    SetLastAcceleration(Vector3f(0.0f, 0.0f, 0.0f));
}

extern "C" void KemraSetUsePreciseStylusTouches(int use)
{
    s_UsePreciseStylusTouches = use != 0;
}

// This and the three entries below do the same work, because the phase is read from each UITouch
// and not from the entry that was called. Both pointers must be non-null.
extern "C" void KemraSendTouchesBegin(const UITouchSet* touches, const UIEvent* event)
{
    ProcessTouches(*touches, *event);
}

extern "C" void KemraSendTouchesMoved(const UITouchSet* touches, const UIEvent* event)
{
    ProcessTouches(*touches, *event);
}

extern "C" void KemraSendTouchesEnded(const UITouchSet* touches, const UIEvent* event)
{
    ProcessTouches(*touches, *event);
}

extern "C" void KemraSendTouchesCancelled(const UITouchSet* touches, const UIEvent* event)
{
    ProcessTouches(*touches, *event);
}

extern "C" void KemraSetViewTouchMode(UIView* view, int mode)
{
    SetViewTouchMode(view, mode);
}

extern "C" void KemraRemoveViewTouchMode(UIView* view)
{
    RemoveViewTouchMode(view);
}
