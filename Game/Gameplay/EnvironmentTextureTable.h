#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/rendering/Textures.h"

// The world's textures by mode (0 normal, 1 alternative) and texture kind,
// which the mode switch puts on the ground and the world's materials.
struct EnvironmentTextureTable : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "EnvironmentTextureTable";

    // KemraEngine.Texture[] each, indexed by kind.
    covane::Array* normalTextures;
    covane::Array* altTextures;

    // The mode's texture of `kind`; null for a mode or kind beyond the lists.
    KemraEngine::Texture* Get(int32_t mode, int32_t kind);
};
