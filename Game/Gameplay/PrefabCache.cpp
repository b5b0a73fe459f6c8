/*
 * Keeps one process-wide dictionary from pool name to loader and passes the loaders' events on to
 * its own listeners. Registering a loader also subscribes the cache to its two events, and each
 * path that drops an entry unsubscribes first, so the dictionary and the subscriptions stay in
 * step. Lookups by name drop loaders that are no longer live, while the walks over all loaders
 * skip them. Handing an instance back relies on the search here for the loader that owns it.
 */
#include "Game/Gameplay/PrefabCache.h"

#include "Game/ScriptCalls.h"

PrefabCache* PrefabCache::instance = nullptr;

namespace
{
constexpr const char* kLoadersClass = "System.Collections.Generic.Dictionary`2<System.String,PrefabLoader>";

// Builds a new delegate on each call, looking the method up by name with one parameter.
// Unsubscribe therefore never holds the delegate that Subscribe added, and removal has to match on
// target and method instead of identity.
covane::Delegate* ForwarderOf(PrefabCache* cache, const char* delegateClass, const char* method)
{
    const covane::Method* called = covane::ClassGetMethod(covane::ObjectGetClass(cache), method, 1);
    return covane::DelegateNew(covane::ClassFromFullName(delegateClass), cache, called);
}
}

void PrefabCache::Construct()
{
    loaders = static_cast<covane::DictionaryObject*>(covane::NewObject(covane::ClassFromFullName(kLoadersClass)));
}

PrefabCache* PrefabCache::Instance()
{
    if (instance == nullptr)
    {
        // The new object has no dictionary until Construct has run, so both steps belong together.
        instance = static_cast<PrefabCache*>(covane::NewObject(covane::ClassFromFullName(kScriptTypeName)));
        instance->Construct();
    }
    return instance;
}

// Reads the value array directly, without a bounds check: the index must come from a successful
// find or lie between 0 and _count - 1.
PrefabLoader* PrefabCache::LoaderAt(int32_t index)
{
    return static_cast<PrefabLoader*>(covane::ArrayGetObject(loaders->_values, static_cast<size_t>(index)));
}

void PrefabCache::Subscribe(PrefabLoader* loader)
{
    loader->add_Loaded(static_cast<PrefabLoader::LoadedCallback*>(
        ForwarderOf(this, PrefabLoader::LoadedCallback::kScriptTypeName, "OnLoaderLoaded")));
    loader->add_Released(static_cast<PrefabLoader::ReleasedCallback*>(
        ForwarderOf(this, PrefabLoader::ReleasedCallback::kScriptTypeName, "OnLoaderReleased")));
}

void PrefabCache::Unsubscribe(PrefabLoader* loader)
{
    loader->remove_Loaded(static_cast<PrefabLoader::LoadedCallback*>(
        ForwarderOf(this, PrefabLoader::LoadedCallback::kScriptTypeName, "OnLoaderLoaded")));
    loader->remove_Released(static_cast<PrefabLoader::ReleasedCallback*>(
        ForwarderOf(this, PrefabLoader::ReleasedCallback::kScriptTypeName, "OnLoaderReleased")));
}

void PrefabCache::Register(PrefabLoader* loader)
{
    if (loader == nullptr)
        Game::RaiseNullReference();
    // The key is the name the object has now; Unregister looks it up again, so the name must not
    // change in between.
    covane::String* key = loader->get_name();
    // Registering the same loader twice also lands here: it is unsubscribed, removed, added and
    // subscribed again, so its events are not forwarded twice.
    const int32_t taken = covane::DictionaryFind(loaders, &key);
    if (taken >= 0)
    {
        // The earlier loader of the name is no longer reachable through the cache.
        Unsubscribe(LoaderAt(taken));
        covane::DictionaryRemoveAt(loaders, taken);
    }
    covane::DictionaryAdd(loaders, &key, &loader);
    Subscribe(loader);
}

void PrefabCache::Unregister(PrefabLoader* loader)
{
    if (loader == nullptr)
        Game::RaiseNullReference();
    UnregisterName(loader->get_name());
}

void PrefabCache::UnregisterName(covane::String* name)
{
    const int32_t index = covane::DictionaryFind(loaders, &name);
    if (index < 0)
        return;
    // The loader has to be read and unsubscribed while the index still points at its entry.
    Unsubscribe(LoaderAt(index));
    covane::DictionaryRemoveAt(loaders, index);
}

// A null answer makes PrefabLoader::ForPool create a new pool under the name, which is how a pool
// lost with its scene is replaced.
PrefabLoader* PrefabCache::Find(covane::String* name)
{
    const int32_t index = covane::DictionaryFind(loaders, &name);
    if (index < 0)
        return nullptr;
    PrefabLoader* loader = LoaderAt(index);
    if (Game::IsLive(loader))
        return loader;
    // Its scene is gone: a dead loader would fail every later caller.
    Unsubscribe(loader);
    covane::DictionaryRemoveAt(loaders, index);
    return nullptr;
}

void PrefabCache::PurgeAll()
{
    // Purge empties a loader's own lists and leaves this dictionary alone, so the index stays
    // valid.
    for (int32_t i = 0; i < loaders->_count; ++i)
        if (PrefabLoader* loader = LoaderAt(i); Game::IsLive(loader))
            loader->Purge();
}

PrefabLoader* PrefabCache::FindOwner(KemraEngine::GameObject* instance, bool* free)
{
    *free = false;
    // Two full passes, so that a loader that handed the instance out wins over one that holds it
    // free, whatever their order. The first pass is a dictionary lookup per loader; the second
    // searches the free lists.
    for (int32_t i = 0; i < loaders->_count; ++i)
        if (PrefabLoader* loader = LoaderAt(i); Game::IsLive(loader) && loader->HasInUse(instance))
            return loader;
    for (int32_t i = 0; i < loaders->_count; ++i)
        if (PrefabLoader* loader = LoaderAt(i); Game::IsLive(loader) && loader->HasFree(instance))
        {
            *free = true;
            return loader;
        }
    return nullptr;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD_TYPED(PrefabCache, loaders, kLoadersClass, kFieldPrivate),
    COVANE_FIELD_TYPED(PrefabCache, Loaded, PrefabCache::LoadedCallback::kScriptTypeName, kFieldPrivate),
    COVANE_FIELD_TYPED(PrefabCache, Released, PrefabCache::ReleasedCallback::kScriptTypeName, kFieldPrivate),
    COVANE_STATIC_FIELD(PrefabCache, instance, kFieldPrivate),
};
// The two private OnLoader entries must keep these names, since ForwarderOf finds them by text.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &PrefabCache::Construct, kMethodPublic),
    COVANE_METHOD_NAMED("get_Instance", &PrefabCache::Instance, kMethodPublic | kMethodStatic),
    COVANE_METHOD(PrefabCache, Register, kMethodPublic),
    COVANE_METHOD(PrefabCache, Unregister, kMethodPublic),
    COVANE_METHOD(PrefabCache, UnregisterName, kMethodPublic),
    COVANE_METHOD(PrefabCache, Find, kMethodPublic),
    COVANE_METHOD(PrefabCache, PurgeAll, kMethodPublic),
    COVANE_METHOD(PrefabCache, add_Loaded, kMethodPublic),
    COVANE_METHOD(PrefabCache, remove_Loaded, kMethodPublic),
    COVANE_METHOD(PrefabCache, add_Released, kMethodPublic),
    COVANE_METHOD(PrefabCache, remove_Released, kMethodPublic),
    COVANE_METHOD(PrefabCache, OnLoaderLoaded, kMethodPrivate),
    COVANE_METHOD(PrefabCache, OnLoaderReleased, kMethodPrivate),
};
// The callback class names must equal the kScriptTypeName constants in the header, through which
// ForwarderOf looks them up.
KEMRA_GAME_CLASS(PrefabCacheClass, With(Game::DeclareGameClass("PrefabCache", "System.Object",
    kTypePublic | kTypeSealed, sizeof(PrefabCache)), kFields, kMethods))
KEMRA_GAME_CLASS(CacheLoadedClass, Game::DeclareGameClass("PrefabCache/LoadedCallback", "System.MulticastDelegate",
    kTypePublic | kTypeSealed, sizeof(PrefabCache::LoadedCallback)))
KEMRA_GAME_CLASS(CacheReleasedClass, Game::DeclareGameClass("PrefabCache/ReleasedCallback", "System.MulticastDelegate",
    kTypePublic | kTypeSealed, sizeof(PrefabCache::ReleasedCallback)))
}
