#pragma once

#include "Game/GameAssembly.h"

// The mini-game screen: idle while no target game is in progress.
struct MiniGameController : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "MiniGameController";

    bool inProgress;
    int32_t targetGamesStarted;
    int32_t opens;

    static MiniGameController* Instance;

    void Awake();
    bool IsIdle() { return !inProgress; }
    void MarkIdle() { inProgress = false; }
    // Starts a target game: the screen is busy until the game ends the run
    // (the game itself comes with the mini-game's work).
    void StartTargetGame(int32_t mode);
    // The argument-free open the run controller calls after a start.
    void Open() { ++opens; }
};
