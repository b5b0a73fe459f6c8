#pragma once

#include "Game/GameAssembly.h"

// A coin of the run's snapshot. This form is what the snapshot's restore
// asks of it: collected, it gives the player its charge tokens and goes back
// to its pool (its flight and pickup come with the coin entities' work).
struct CoinEntity : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "CoinEntity";

    int32_t value;

    void Construct() { value = 1; }
    void Collect();
};
