#pragma once

#include "Game/GameAssembly.h"

struct TouchTiltInput;

// Hands the run's touch input (`target`) the frame's first touch, then the
// left mouse button, as touch-down, move and up events at their screen
// positions (pixels, origin bottom left). A touch that neither began, moved
// nor ended this frame hands on nothing; a held button moves every frame.
// Without a target the first call is a null-reference error.
struct TouchInputReader : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "TouchInputReader";

    KemraEngine::Ref<TouchTiltInput> target;
    bool mouseHeld;

    void Start() {}
    void Update();

private:
    TouchTiltInput* Target();
};
