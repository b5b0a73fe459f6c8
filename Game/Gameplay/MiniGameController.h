#pragma once

#include "Game/GameAssembly.h"

// The mini-game screen: idle while no target game is in progress.
struct MiniGameController : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "MiniGameController";

    bool inProgress;

    static MiniGameController* Instance;

    void Awake();
    bool IsIdle() { return !inProgress; }
};
