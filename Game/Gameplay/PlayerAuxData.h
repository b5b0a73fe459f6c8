#pragma once

#include "Game/GameAssembly.h"

// A countdown: `remaining` runs from `duration` down to 0, and `previous`
// keeps the value before the last tick.
struct PlayerAuxData : covane::Object
{
    static constexpr const char* kScriptTypeName = "PlayerAuxData";

    float duration;
    float remaining;
    float previous;

    static PlayerAuxData* New(float duration);
    void Restart();
    void Tick(float delta);
};
