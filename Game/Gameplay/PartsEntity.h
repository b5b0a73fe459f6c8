#pragma once

#include "Game/Gameplay/GameEntity.h"

// An entity made of parts that the run tracks as a target: its hit, missed
// and skip flags, and the hop it makes when it leaves the run's target list.
// Hop is the first virtual row this class adds; this form records it.
struct PartsEntity : GameEntity
{
    static constexpr const char* kScriptTypeName = "PartsEntity";

    bool hit;
    bool missed;
    // The run's obstacle check leaves a target with this set alone.
    bool skip;
    int32_t hops;
    float lastHopDelay;

    void Hop(float delay);
    // Hop through the object's script class (the nearest override).
    void CallHop(float delay);
};

// A parts entity with nothing of its own, for content that needs a second
// class of the same kind.
struct PartsEntityVariant : PartsEntity
{
    static constexpr const char* kScriptTypeName = "PartsEntityVariant";
};
