#pragma once

#include "Game/GameAssembly.h"

// The frame time the game's animations step by. This form steps by the
// engine's frame delta (the count-up smoothing comes with the run gameplay),
// so equal frames give equal steps.
struct FrameTime : covane::Object
{
    static constexpr const char* kScriptTypeName = "FrameTime";

    // The game's time-scale factor (1 unless the run slows time).
    static float timeScale;

    static float Delta(bool scaled);
};
