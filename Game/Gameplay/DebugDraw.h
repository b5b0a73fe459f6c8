#pragma once

#include "Game/GameAssembly.h"

// Development checks: a failed condition is logged as an error and the
// game goes on.
struct DebugDraw : covane::Object
{
    static constexpr const char* kScriptTypeName = "DebugDraw";

    static void Assert(bool condition, covane::String* message);
};
