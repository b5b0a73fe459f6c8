#pragma once

#include "Game/GameAssembly.h"

// Marks the hidden object the run preloads its prefabs under. Once the
// preload is done the object is flagged and it and everything below it are
// moved to the default layer.
struct PreloadMarker : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "PreloadMarker";

    bool marked;
};
