#pragma once

#include "Game/GameAssembly.h"

// Which profile is being played. This game keeps one.
struct ProfileSelection : covane::Object
{
    static constexpr const char* kScriptTypeName = "ProfileSelection";
    static constexpr int32_t kOnlyProfileId = 1;

    static int32_t GetCurrentProfileId() { return kOnlyProfileId; }
};
