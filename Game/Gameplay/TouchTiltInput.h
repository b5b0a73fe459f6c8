#pragma once

#include "Game/Gameplay/InputController.h"

// The touch-and-tilt reader of the run's input. This form holds what the
// movement reads: its static instance and the steering sensitivity the
// player saved (0..1).
struct TouchTiltInput : InputController
{
    static constexpr const char* kScriptTypeName = "TouchTiltInput";
    static constexpr const char* kSensitivityKey = "InputSensitivity";
    static constexpr float kDefaultSensitivity = 0.5f;

    float sensitivity;

    static TouchTiltInput* Instance;

    void Awake();
    float GetSensitivity() { return sensitivity; }
};
