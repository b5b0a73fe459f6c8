#pragma once

#include "Game/Gameplay/InputController.h"
#include "ScriptAPI/math/MathValueTypes.h"

struct UISlider;

// The run's input on touch devices. The touch reader and the HUD's touch
// area hand it touch-down, move and up events in screen pixels (origin bottom
// left); a swipe past the threshold raises the up, down, left or right
// request, a long sideways swipe away from a turn also dodges at once, and a
// double tap uses the carried item. It keeps the player's sensitivity (0..1,
// in the preferences and on the options slider), which scales the swipe
// thresholds, and low-pass filters the accelerometer into the tilt that
// answers the base's ReadTilt row.
struct TouchTiltInput : InputController
{
    static constexpr const char* kScriptTypeName = "TouchTiltInput";
    static constexpr const char* kSensitivityKey = "InputSensitivity";
    static constexpr float kDefaultSensitivity = 0.5f;
    // Thresholds at the factor 1; below kLowDpi screens halve them.
    static constexpr float kSwipePixels = 44.0f;
    static constexpr float kLongSwipePixels = 88.0f;
    static constexpr float kLowDpi = 180.0f;
    static constexpr float kDoubleTapSeconds = 0.25f;
    static constexpr float kTapDebounceSeconds = 0.1f;
    // The turn pieces searched from the run's current piece.
    static constexpr int32_t kTurnSearchDepth = 3;

    KemraEngine::Ref<UISlider> sensitivitySlider;
    float sensitivity;
    // A touch went down and no swipe has been taken from it yet.
    bool touching;
    KemraEngine::Vector2 touchStart;
    // Taps inside the double-tap window (0 or 1), the window's time left and
    // the time in which a touch-down counts for nothing.
    int32_t tapCount;
    float tapWindow;
    float tapDebounce;
    // The tilt filter blends by tiltInterval / tiltKernel a step.
    float tiltInterval;
    float tiltKernel;
    KemraEngine::Vector3 tilt;

    static TouchTiltInput* Instance;

    void Construct();
    // Publishes the instance, reads the stored sensitivity, clears the lock
    // and enables the component.
    void Awake();
    // Shows the sensitivity on the slider and registers with the run
    // controller. Without a slider it logs a warning and goes on.
    void Start();
    void Update();

    float GetSensitivity() { return sensitivity; }
    // Stores the value in the field and the preferences as it is given.
    void SetSensitivity(float value);
    // The slider's change message.
    void OnSensitivityChanged(float value);

    void OnTouchDown(float x, float y);
    void OnTouchMove(float x, float y);
    // A touch that ends without a swipe leaves the touch open.
    void OnTouchUp(float /*x*/, float /*y*/) {}
    static void OnDoubleTap();
    // The first touch of the frame, or (0, 0) without one.
    static KemraEngine::Vector2 GetFirstTouchPosition();
    // One step of the tilt filter; the new tilt's x (the base's steering row).
    float ReadTilt();

    // The swipe thresholds in pixels for the sensitivity and the screen.
    float SwipeThreshold() { return kSwipePixels * ThresholdFactor(); }
    float LongSwipeThreshold() { return kLongSwipePixels * ThresholdFactor(); }
    // A stored sensitivity as the input uses it: clamped to 0..1, 0.5 when
    // it is not a number.
    static float SanitizedSensitivity(float stored);

private:
    float ThresholdFactor();
    void CloseTouch();
    // The sideways half of a swipe: `right` for a right swipe.
    void Sideways(bool right, float distance, float longThreshold, bool pieceFound, bool turnedAlready);
};
