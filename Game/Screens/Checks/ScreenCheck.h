#pragma once

#include "Game/GameAssembly.h"

// A check scene's driver for the between-run screens: it puts the screen
// prefabs its fields name under the UI root, gives the in-memory profile
// its coins and completed objectives, then, once the screens have started,
// calls the named opening of one screen (its class's `Instance`). Every
// `logEvery` frames it logs the coins and the list items it sees, so that a
// check can follow a presentation. It never saves.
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
    int32_t logEvery;
    int32_t frames;

    void Construct();
    void Awake();
    void Update();

private:
    void SetupProfile();
    void Open();
    void LogState();
};
