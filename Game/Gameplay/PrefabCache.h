#pragma once

#include "Game/GameAssembly.h"
#include "Game/Gameplay/PrefabLoader.h"
#include "ScriptAPI/core/GameObject.h"

// Prefabs the run spawns, found by name, and the named loader pools. The
// cache is made on demand when the scene has none; its pools start with the
// pooled entities' loader.
struct PrefabCache : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "PrefabCache";
    static constexpr const char* kPooledEntityLoader = "PooledEntities";

    // KemraEngine.GameObject[]
    covane::Array* prefabs;
    // List`1<PrefabLoader>
    covane::ListObject* pools;
    covane::Object* releasedCallback;

    static PrefabCache* Instance;

    void Awake();
    // The live cache, made on a new object when there is none.
    static PrefabCache* GetInstance();
    // The prefab of that name, or null.
    KemraEngine::GameObject* Find(covane::String* name);
    // The loader pool registered under that name, or null.
    PrefabLoader* FindLoader(covane::String* name);
    // A new empty loader pool registered under that name.
    PrefabLoader* AddLoader(covane::String* name);
};
