#pragma once

#include <string>

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Transform.h"

// The check scenes' driver of the screens: instantiates the screen prefabs
// its fields name under the UI root (each named after its prefab), sets the
// in-memory profile and the run's statistics, calls the scheduled openings,
// and logs the watched coins and item every 30 frames. It never saves.
struct ScreenCheck : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ScreenCheck";
    static constexpr int32_t kLogEveryFrames = 30;
    static constexpr const char* kLogFormat = "ScreenCheck frame %d: %d coins, item %d count %d";

    KemraEngine::Ref<KemraEngine::Transform> uiRoot;
    // KemraEngine.GameObject[]
    covane::Array* screenPrefabs;
    int32_t coins;
    int32_t runScore;
    int32_t runCoins;
    // The item whose count is set and logged (34: none).
    int32_t watchedItem;
    int32_t watchedCount;
    // System.String[]: "FRAME OBJECT METHOD [true|false]", in frame order:
    // at FRAME the screen object OBJECT gets METHOD (with the boolean).
    covane::Array* openings;
    // KemraEngine.GameObject[]: the instances, which the openings name (a
    // hidden screen is inactive, out of the engine's find).
    covane::Array* screens;
    int32_t frame;
    int32_t nextOpening;

    void Awake();
    void Update();

private:
    void Prepare();
    void RunOpening(const std::string& line);
};
