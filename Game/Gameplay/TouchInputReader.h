#pragma once

#include "Game/GameAssembly.h"

// Hands the run's touch input the frame's first touch, then the left mouse
// button, as touch-down, move and up events at their screen positions
// (pixels, origin bottom left). A touch that neither began, moved nor ended
// this frame hands on nothing. Without a live touch input it does nothing.
struct TouchInputReader : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "TouchInputReader";

    void Update();
};
