#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"

// A pool of the prefab cache, registered under a name: it holds the prefabs
// loaded into it (so unloading keeps them while the cache lives) and the
// callback of the one who asked to hear about loads.
struct PrefabLoader : covane::Object
{
    static constexpr const char* kScriptTypeName = "PrefabLoader";

    covane::String* poolName;
    covane::Object* loadedCallback;
    // List`1<KemraEngine.GameObject>
    covane::ListObject* loaded;

    static PrefabLoader* Create(covane::String* name);
    // Keeps `prefab` in the pool.
    void Hold(KemraEngine::GameObject* prefab);
    int32_t HeldCount() { return loaded != nullptr ? loaded->_size : 0; }

    // An active instance of `prefab` for `owner`. This form makes a new copy
    // each time; the pools come with the run gameplay. A null prefab raises
    // ArgumentException, as instantiating one does.
    static KemraEngine::GameObject* TakeFromPool(KemraEngine::GameObject* prefab, KemraEngine::GameObject* owner);

    // ---- called by the pooled entities ----
    // An active instance of the prefab at the resource path, or null when
    // there is none (this form loads and copies; the pools come later).
    static KemraEngine::GameObject* Spawn(covane::String* path);
    // Gives an instance back: this form knows no pool, so it is destroyed.
    static void Release(KemraEngine::GameObject* instance);
};
