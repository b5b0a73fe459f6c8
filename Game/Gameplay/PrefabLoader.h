#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"

namespace pools
{
// The pools' and the cache's events: handlers in the order they were added,
// each called with the instance; what a handler raises reaches the caller.
void Announce(covane::Delegate* event, KemraEngine::GameObject* instance);
template<class D>
void AddHandler(D*& event, D* handler)
{
    event = static_cast<D*>(covane::DelegateCombine(event, handler));
}
template<class D>
void RemoveHandler(D*& event, D* handler)
{
    event = static_cast<D*>(covane::DelegateRemove(event, handler));
}
}

// An object pool of the run: a component on a game object whose name is the
// pool's name. It hands out instances of prefabs (given by resource name or
// loaded) and takes them back, reusing the most recently returned one, so a
// run neither instantiates nor destroys what it keeps reusing. Free
// instances wait inactive under the loader.
struct PrefabLoader : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "PrefabLoader";
    // The messages an instance hears when it is handed out and given back.
    static constexpr const char* kSpawnMessage = "OnSpawned";
    static constexpr const char* kDespawnMessage = "OnDespawned";
    // The pool of the pooled entities, the one the static forms use.
    static constexpr const char* kPooledEntityPool = "PooledEntities";

    struct LoadedCallback : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "PrefabLoader/LoadedCallback";
    };
    struct ReleasedCallback : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "PrefabLoader/ReleasedCallback";
    };

    // Dictionary`2<KemraEngine.Object, List`1<KemraEngine.GameObject>>: the
    // free instances of each prefab, the most recently returned last.
    covane::DictionaryObject* pools;
    // Dictionary`2<KemraEngine.GameObject, KemraEngine.Object>: every
    // instance handed out, with its prefab.
    covane::DictionaryObject* inUse;
    // Dictionary`2<System.String, KemraEngine.Object>: the prefab loaded for
    // each resource name, null when there was none.
    covane::DictionaryObject* byName;
    LoadedCallback* Loaded;
    ReleasedCallback* Released;

    void Construct();
    void Awake();

    // A new game object named `name` carrying a loader, registered under it.
    static PrefabLoader* Create(covane::String* name);
    // The loader registered under `name`, made when there is none.
    static PrefabLoader* ForPool(covane::String* name);

    KemraEngine::GameObject* TakeByName(covane::String* resourceName);
    // TakeByName, then the instance and its children active (a new copy of
    // an inactive prefab included): what the run's pieces and entities need.
    KemraEngine::GameObject* TakeActive(covane::String* resourceName);
    // An instance of a loaded prefab; null for a null or destroyed prefab.
    KemraEngine::GameObject* TakeFromPool(KemraEngine::Object* prefab);
    // Hands an instance of this pool back (script name "Release"); an object
    // the pool never handed out is destroyed at the end of the frame.
    void ReleaseInstance(KemraEngine::GameObject* instance);
    void Preload(covane::String* resourceName, int32_t count);
    void PreloadPrefab(KemraEngine::Object* prefab, int32_t count);
    int32_t CountInUse(KemraEngine::Object* prefab);
    // Destroys the free instances and forgets the prefabs none of whose
    // instances are in use.
    void Purge();
    void CreatePooled(KemraEngine::Object* prefab);
    void ForgetPrefab(KemraEngine::Object* prefab);
    // Whether the instance is handed out by this pool, or waits free in it.
    bool HasInUse(KemraEngine::GameObject* instance);
    bool HasFree(KemraEngine::GameObject* instance);
    int32_t FreeCount();

    void add_Loaded(LoadedCallback* handler) { pools::AddHandler(Loaded, handler); }
    void remove_Loaded(LoadedCallback* handler) { pools::RemoveHandler(Loaded, handler); }
    void add_Released(ReleasedCallback* handler) { pools::AddHandler(Released, handler); }
    void remove_Released(ReleasedCallback* handler) { pools::RemoveHandler(Released, handler); }

    // ---- the forms the run's callers use, onto the instance's own pool ----
    // An active instance of `prefab` from the pooled entities' pool
    // (`owner` is not used: the pool's own rules place the instance).
    static KemraEngine::GameObject* TakeFromPool(KemraEngine::Object* prefab, KemraEngine::GameObject* owner);
    // An active instance of the prefab at the resource path from the
    // pooled entities' pool, or null when there is none.
    static KemraEngine::GameObject* Spawn(covane::String* path);
    // Gives an instance back to the registered pool that handed it out;
    // one no pool knows is destroyed at the end of the frame.
    static void Release(KemraEngine::GameObject* instance);

private:
    covane::ListObject* FreeListOf(KemraEngine::Object* prefab, bool make);
    KemraEngine::GameObject* Instantiate(KemraEngine::Object* prefab);
    static KemraEngine::GameObject* Activated(KemraEngine::GameObject* instance);
    KemraEngine::Object* LoadNamed(covane::String* resourceName);
    void HandOut(KemraEngine::GameObject* instance, KemraEngine::Object* prefab);
};
