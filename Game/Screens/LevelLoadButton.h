#pragma once

#include "Game/GameAssembly.h"

// A button that posts a loading message and loads the scene it names.
struct LevelLoadButton : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "LevelLoadButton";
    static constexpr const char* kDefaultLevel = "level1";
    static constexpr const char* kMessagePrefix = "Loading ";
    static constexpr const char* kMessageSuffix = "...";

    covane::String* levelName;

    void Construct();
    void OnClick();
};
