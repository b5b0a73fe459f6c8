#pragma once

#include "Game/GameAssembly.h"

// A countdown of a fixed duration: restart, then tick it down to 0.
struct PlayerAuxData : covane::Object
{
    static constexpr const char* kScriptTypeName = "PlayerAuxData";

    float duration;
    float remaining;
    float previous;

    void Construct(float seconds) { duration = remaining = previous = seconds; }
    static PlayerAuxData* Create(float seconds);
    void Restart() { remaining = previous = duration; }
    void Tick(float delta);
};
