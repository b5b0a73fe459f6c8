#pragma once

#include "Game/GameAssembly.h"

// Moves its game object a fixed step along x every frame: the trail check
// scene's moving object, whose recorded points then lie a known distance apart.
struct TrailCheckMover : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "TrailCheckMover";

    float step;

    void Update();
};
