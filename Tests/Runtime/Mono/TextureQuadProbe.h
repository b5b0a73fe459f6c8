#pragma once

#include "ScriptAPI/core/Behaviours.h"

// A script component of "KemraTests.dll" that, at its Start, makes a 4 x 4
// texture through the script members (red where x + y is even, else green,
// point filtered), applies it and gives it to the target renderer's material
// as its main texture. It then casts a ray from the main camera along +z and
// logs "TextureQuad: raycast hit <name> at <distance>" (three decimals) or
// "TextureQuad: raycast missed".
namespace kemratests
{
struct TextureQuadProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "KemraTests.TextureQuadProbe";
    KemraEngine::Object* target;

    void Start();
};
}
