#pragma once

#include "Game/GameAssembly.h"

// The run's controller as the services read it: whether a run is being
// played and whether it has finished, and the local game-service player.
// (The run itself belongs to the run gameplay; this is what the services
// rely on.)
struct RunController : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "RunController";

    bool running;
    bool finished;
    // The authenticated game-service player's id; null until one signs in.
    covane::String* localPlayerId;

    static RunController* Instance;

    void Awake();
    covane::String* GetLocalPlayerId() { return localPlayerId; }
};
