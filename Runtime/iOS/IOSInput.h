#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"

class UITouch;
class UITouchSet;
class UIView;
struct UIEvent;

// The platform side's input: the touch table the shell's view fills, the
// touches scripts read each frame, the mouse emulation they drive, and the
// last accelerometer reading.
// Thread safety: main thread, but for the acceleration (any thread, under
// its mutex).

// The script-visible touch (KemraEngine.Touch): fixed order and widths.
struct Touch
{
    int32_t fingerId;
    float position[2];
    float rawPosition[2];
    float deltaPosition[2];
    float deltaTime;
    int32_t tapCount;
    int32_t phase;
    int32_t type;
    float pressure;
    float maximumPossiblePressure;
    float radius;
    float radiusVariance;
    float altitudeAngle;
    float azimuthAngle;
};
static_assert(sizeof(Touch) == 68, "the script's Touch is 68 bytes");

// One entry of the touch table and of the visible list.
struct TouchSlot
{
    Touch touch;
    // Retained; null marks a free slot.
    UITouch* platformTouch;
    uint32_t frame;
    float timestamp;
    // An end phase reported in the frame the touch began, applied a frame later.
    int32_t pendingPhase;
};

constexpr int kTouchSlotCount = 128;

// Frame counter 1, ResetTouches, no acceleration. Start-up with graphics.
void InitTouches();
// Every slot and visible record released and free, counts 0.
void ResetTouches();
// The view's touches: each changed touch of `touches`, then the stale check
// against the event's set of all touches.
void ProcessTouches(const UITouchSet& touches, const UIEvent& event);
// The per-frame step: copies the live slots into the visible list, frees
// ended ones and runs the mouse emulation.
void UpdateTouches();
uint32_t GetTouchCount();
// False, copying nothing, for an index not below the count.
bool GetTouch(uint32_t index, Touch& out);
// Live visible touches that are not indirect.
int CountLiveTouches();
uint32_t GetTouchFrameCount();
int GetUsedTouchSlotCount();
// The point in `view` (points, origin top left) in screen pixels, origin
// bottom left; 0 on an axis where the view has no extent.
void ConvertTouchLocation(double x, double y, const UIView* view, float out[2]);

// The shell's view modes: 0 ignores the view's touches, 1 measures them in
// the main view; any other mode neither.
void SetViewTouchMode(UIView* view, int mode);
void RemoveViewTouchMode(UIView* view);

// Both under the accelerometer mutex: a reading never mixes two samples.
Vector3f GetLastAcceleration();
void SetLastAcceleration(const Vector3f& acceleration);

// ResetTouches, and no acceleration (at shutdown, so a later start-up begins
// from rest).
void ResetIOSInput();

extern "C" {
// The start-up setting the shell writes before the application starts
// (false in this system): stylus touches report their precise locations and
// angles on a device that can tell them.
void KemraSetUsePreciseStylusTouches(int use);
void KemraSendTouchesBegin(const UITouchSet* touches, const UIEvent* event);
void KemraSendTouchesMoved(const UITouchSet* touches, const UIEvent* event);
void KemraSendTouchesEnded(const UITouchSet* touches, const UIEvent* event);
void KemraSendTouchesCancelled(const UITouchSet* touches, const UIEvent* event);
void KemraSetViewTouchMode(UIView* view, int mode);
void KemraRemoveViewTouchMode(UIView* view);
}
