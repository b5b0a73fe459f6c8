#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/math/MathValueTypes.h"

// Development checks and markers: a failed condition is logged (an error
// for Assert, a warning for Warn) and the game goes on; markers are debug
// lines, which release players do not show.
struct DebugDraw : covane::Object
{
    static constexpr const char* kScriptTypeName = "DebugDraw";

    static void Assert(bool condition, covane::String* message);
    static void Warn(bool condition, covane::String* message);
    // Lines through the position along the three axes, half-length `size`,
    // and four diagonals when `detailed`.
    static void DrawMarker(KemraEngine::Vector3 position, KemraEngine::Color colour, float size, bool detailed);
    static void DrawMarkerAt(KemraEngine::Vector3 position, KemraEngine::Color colour)
    {
        DrawMarker(position, colour, 0.5f, true);
    }
};
