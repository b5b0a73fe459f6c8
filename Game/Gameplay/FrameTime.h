#pragma once

#include "Game/GameAssembly.h"

// The game's clock: the engine's smoothed frame time, scaled by the game's
// time-scale factor (the player's slow motion) and stopped while frozen.
struct FrameTime : covane::Object
{
    static constexpr const char* kScriptTypeName = "FrameTime";

    // While set the scaled delta is 0.
    static bool frozen;
    // The game's time-scale factor (1 unless the run slows time).
    static float timeScale;

    // The smoothed frame delta; scaled, 0 while frozen, else times timeScale.
    static float Delta(bool scaled);
};
