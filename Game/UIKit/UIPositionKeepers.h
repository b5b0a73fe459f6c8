#pragma once

#include "Game/GameAssembly.h"

// Remembers its object's local position at start and puts it back on
// RestorePosition, ending the tweens that moved it.
struct UIPositionReset : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIPositionReset";

    KemraEngine::Vector3 savedPosition;

    void Start();
    void RestorePosition();
};

// Remembers its object's local height at start and puts it back on RestoreY.
struct UIPositionOffset : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIPositionOffset";

    float savedY;

    void Start();
    void RestoreY();
};
