#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"

// Prefabs the run spawns, found by name. This form holds them in a list of
// the scene; loading them by name comes with the run gameplay.
struct PrefabCache : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "PrefabCache";

    // KemraEngine.GameObject[]
    covane::Array* prefabs;

    static PrefabCache* Instance;

    void Awake();
    // The prefab of that name, or null.
    KemraEngine::GameObject* Find(covane::String* name);
};
