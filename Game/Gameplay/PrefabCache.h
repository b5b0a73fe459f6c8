#pragma once

#include "Game/GameAssembly.h"
#include "Game/Gameplay/PrefabLoader.h"

// The process's registry of the live pools by their game objects' names.
// It re-announces every registered pool's loaded and released instances, so
// one listener can watch all pools at once.
struct PrefabCache : covane::Object
{
    static constexpr const char* kScriptTypeName = "PrefabCache";

    struct LoadedCallback : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "PrefabCache/LoadedCallback";
    };
    struct ReleasedCallback : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "PrefabCache/ReleasedCallback";
    };

    // Dictionary`2<System.String, PrefabLoader>
    covane::DictionaryObject* loaders;
    LoadedCallback* Loaded;
    ReleasedCallback* Released;

    // The one cache; a static field, so the unloader sees every pool's prefabs.
    static PrefabCache* instance;

    void Construct();
    static PrefabCache* Instance();
    // Registers `loader` under its game object's name; a later loader of a
    // name takes it over, and the cache's events then follow that one only.
    void Register(PrefabLoader* loader);
    void Unregister(PrefabLoader* loader);
    void UnregisterName(covane::String* name);
    // The live loader registered under `name`, or null. A loader destroyed
    // with its scene is dropped from the registry here.
    PrefabLoader* Find(covane::String* name);
    // Purges every live loader; destroyed ones are passed by.
    void PurgeAll();
    // The live loader that handed `instance` out, else the one holding it
    // free (`free` set), else null.
    PrefabLoader* FindOwner(KemraEngine::GameObject* instance, bool* free);

    void add_Loaded(LoadedCallback* handler) { pools::AddHandler(Loaded, handler); }
    void remove_Loaded(LoadedCallback* handler) { pools::RemoveHandler(Loaded, handler); }
    void add_Released(ReleasedCallback* handler) { pools::AddHandler(Released, handler); }
    void remove_Released(ReleasedCallback* handler) { pools::RemoveHandler(Released, handler); }
    void OnLoaderLoaded(KemraEngine::GameObject* made) { pools::Announce(Loaded, made); }
    void OnLoaderReleased(KemraEngine::GameObject* released) { pools::Announce(Released, released); }

private:
    void Subscribe(PrefabLoader* loader);
    void Unsubscribe(PrefabLoader* loader);
    PrefabLoader* LoaderAt(int32_t index);
};
