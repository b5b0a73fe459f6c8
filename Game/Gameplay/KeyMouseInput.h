#pragma once

#include "Game/Gameplay/InputController.h"

// The key-and-mouse reader of the run's input. This form holds what the
// movement reads: its static instance and the held sideways key with its
// direction (1 or -1).
struct KeyMouseInput : InputController
{
    static constexpr const char* kScriptTypeName = "KeyMouseInput";

    bool sidewaysKey;
    int32_t sidewaysDirection;

    static KeyMouseInput* Instance;

    void Awake() { Instance = this; }
};
