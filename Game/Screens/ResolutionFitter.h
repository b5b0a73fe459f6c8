#pragma once

#include "Game/GameAssembly.h"

// What the game knows of its screen: the size in pixels (the engine's) and
// the factor by which it lowered the rendering resolution (1 unless lowered).
struct ResolutionFitter : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ResolutionFitter";

    static float resolutionDivisor;

    static int32_t GetScreenWidth();
    static int32_t GetScreenHeight();
};
