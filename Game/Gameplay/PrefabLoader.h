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
    // List`1<KemraEngine.GameObject> and List`1<System.String>: the given
    // back instances waiting in the pool, and the resource path of each.
    covane::ListObject* freeInstances;
    covane::ListObject* freePaths;

    static PrefabLoader* Create(covane::String* name);
    // Keeps `prefab` in the pool.
    void Hold(KemraEngine::GameObject* prefab);
    int32_t HeldCount() { return loaded != nullptr ? loaded->_size : 0; }
    int32_t FreeCount() { return freeInstances != nullptr ? freeInstances->_size : 0; }

    // An active instance of the prefab at the resource path, from this
    // pool: a given back one when there is one (it hears "OnSpawned" once
    // active again), else a new copy that remembers the pool. Null when
    // there is no such prefab.
    KemraEngine::GameObject* Take(covane::String* path);
    // Keeps an instance of this pool for reuse: it hears "OnDespawned" while
    // still active, then waits inactive and unparented.
    void Give(KemraEngine::GameObject* instance, covane::String* path);

    // An active instance of `prefab` for `owner`. This form makes a new copy
    // each time; the pools come with the run gameplay. A null prefab raises
    // ArgumentException, as instantiating one does.
    static KemraEngine::GameObject* TakeFromPool(KemraEngine::GameObject* prefab, KemraEngine::GameObject* owner);

    // ---- called by the pooled entities ----
    // An active instance of the prefab at the resource path, or null when
    // there is none (this form loads and copies; the pools come later).
    static KemraEngine::GameObject* Spawn(covane::String* path);
    // Gives an instance back: to the pool it was taken from, else (no
    // pool) it is destroyed.
    static void Release(KemraEngine::GameObject* instance);
};

// Put on every instance a pool makes: which pool it belongs to and the
// resource path it was made from, so that giving it back finds its pool.
struct PoolMember : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "PoolMember";

    PrefabLoader* loader;
    covane::String* path;

    void Construct() {}
};
