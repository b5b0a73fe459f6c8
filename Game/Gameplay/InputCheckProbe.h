#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/input/TouchScreenKeyboard.h"

// The input check's eyes: it opens the on-screen keyboard at its start and
// logs one "input-check: frame F ..." line a frame with the acceleration and
// the joystick-independent buttons 0 and 14, a line when F1 goes down and
// one a frame while Z is held, and one line with the typed text once the
// keyboard is done.
struct InputCheckProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "InputCheckProbe";

    int32_t frame;
    bool textReported;
    KemraEngine::TouchScreenKeyboard* keyboard;

    void Start();
    void Update();
};
