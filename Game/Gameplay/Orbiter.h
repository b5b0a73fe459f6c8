#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/math/MathValueTypes.h"

// Circles its start position: radius 5 in the horizontal plane, one turn a
// second of game time.
struct Orbiter : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "Orbiter";
    static constexpr float kRadius = 5.0f;

    KemraEngine::Vector3 center;
    float phase;

    void Start();
    void Update();
};
