#pragma once

#include <string>

#include "Game/GameAssembly.h"

// A check scene's driver for the between-run screens: it puts the screen
// prefabs its fields name under the UI root (each instance named after its
// prefab), gives the in-memory profile its coins, completed objectives and
// the watched item's count and the run its statistics, then, once the
// screens have started, calls the named opening of one screen (its class's
// `Instance`) and the scheduled `openings`. Every `logEvery` frames it logs
// the coins, the list items it sees, the watched item's count and, when the
// scene holds one, the game-service controller's achievement, title and
// score states, so that a check can follow a presentation. It never saves.
struct ScreenCheck : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ScreenCheck";
    static constexpr int32_t kSetupFrame = 1;
    static constexpr int32_t kOpeningFrame = 2;

    KemraEngine::Ref<KemraEngine::GameObject> uiRoot;
    covane::Array* screens;  // GameObject[] prefabs
    covane::String* openClass;
    covane::String* openMethod;
    covane::Array* completedIds;  // int[]: objectives met before the check
    int32_t coins;
    int32_t runScore;
    int32_t runCoins;
    // The item type whose count is set and logged; kNoItem: none.
    int32_t watchedItem;
    int32_t watchedCount;
    // System.String[]: "FRAME OBJECT METHOD [true|false]", in frame order:
    // at FRAME the screen instance named OBJECT gets METHOD (with the
    // boolean), called directly, since a hidden screen is inactive and
    // messages skip it.
    covane::Array* openings;
    int32_t logEvery;
    int32_t frames;
    covane::Array* made;  // GameObject[]: the screen instances
    int32_t nextOpening;

    static constexpr int32_t kNoItem = 34;

    void Construct();
    void Awake();
    void Update();

private:
    void SetupProfile();
    void Open();
    void RunDueOpenings();
    void RunOpening(const std::string& line);
    void LogState();
};
