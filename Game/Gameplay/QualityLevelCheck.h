#pragma once

#include "Game/GameAssembly.h"

// The quality-level check's script: logs the level the player started at,
// and with a level to set asks for it (with the expensive changes) in its
// first frame, so that a later run of the same player can show the level was
// kept in the preferences.
struct QualityLevelCheck : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "QualityLevelCheck";

    // Whether to set `level` in the first frame.
    bool setsLevel;
    int32_t level;
    bool done;

    void Update();
};
