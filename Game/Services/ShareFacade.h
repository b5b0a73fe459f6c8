#pragma once

#include "Game/GameAssembly.h"

// The share sheet's facade. Its platform methods are empty in this build;
// Init only records that the run asked for it.
struct ShareFacade : covane::Object
{
    static constexpr const char* kScriptTypeName = "ShareFacade";

    static bool initialised;

    static void Init() { initialised = true; }
};
