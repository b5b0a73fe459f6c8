/*
 * Recycles game objects made from prefabs instead of creating and destroying them each time. A
 * take resolves a resource name to a prefab, reuses a waiting instance or makes a new one, records
 * it as in use and sends it the spawn message. A release moves it back to its prefab's free list,
 * sends the despawn message, deactivates it and reparents it. The static forms at the end serve
 * the run: they take from one shared named pool and release to whichever pool owns the instance,
 * found through PrefabCache, where each loader registers itself in Awake.
 */
#include "Game/Gameplay/PrefabLoader.h"

#include "Game/Gameplay/PrefabCache.h"
#include "Game/Gameplay/WorldPiece.h"
#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/Resources.h"
#include "ScriptAPI/core/Transform.h"

namespace
{
constexpr const char* kFreeListClass = "System.Collections.Generic.List`1<KemraEngine.GameObject>";
constexpr const char* kPoolsClass =
    "System.Collections.Generic.Dictionary`2<KemraEngine.Object,System.Collections.Generic.List`1<KemraEngine.GameObject>>";
constexpr const char* kInUseClass = "System.Collections.Generic.Dictionary`2<KemraEngine.GameObject,KemraEngine.Object>";
constexpr const char* kByNameClass = "System.Collections.Generic.Dictionary`2<System.String,KemraEngine.Object>";
constexpr const char* kReleasedTwice = "PrefabLoader: an instance already waiting in the pool was given back again; it stays free";

covane::DictionaryObject* NewDictionary(const char* className)
{
    return static_cast<covane::DictionaryObject*>(covane::NewObject(covane::ClassFromFullName(className)));
}

template<class T>
T* ValueAt(covane::DictionaryObject* dictionary, int32_t index)
{
    return static_cast<T*>(covane::ArrayGetObject(dictionary->_values, static_cast<size_t>(index)));
}

template<class T>
T* KeyAt(covane::DictionaryObject* dictionary, int32_t index)
{
    return static_cast<T*>(covane::ArrayGetObject(dictionary->_keys, static_cast<size_t>(index)));
}

KemraEngine::GameObject* FreeAt(covane::ListObject* list, int32_t index)
{
    return *static_cast<KemraEngine::GameObject**>(covane::ListElementAddress(list, index));
}

// Goes through the engine's equality operator, not a comparison of addresses; CountInUse and
// ForgetPrefab both match prefabs this way.
bool SameObject(KemraEngine::Object* a, KemraEngine::Object* b)
{
    return KemraEngine::Object::op_Equality(a, b);
}

KemraEngine::Transform* TransformOf(KemraEngine::GameObject* object)
{
    return static_cast<KemraEngine::Transform*>(object->get_transform());
}

// The message texts, made once: a pool's take and give back run every frame.
covane::String* SpawnMessage()
{
    static covane::String* text = covane::StringNew(PrefabLoader::kSpawnMessage);
    return text;
}
covane::String* DespawnMessage()
{
    static covane::String* text = covane::StringNew(PrefabLoader::kDespawnMessage);
    return text;
}
}

// An event without listeners is null and is passed over. An exception thrown by a listener is
// raised again here, so it reaches whoever took or released the instance.
void pools::Announce(covane::Delegate* event, KemraEngine::GameObject* instance)
{
    if (event == nullptr)
        return;
    void* args[] = {instance};
    covane::Object* exception = nullptr;
    covane::DelegateInvoke(event, args, 1, &exception);
    if (exception != nullptr)
        covane::Raise(static_cast<covane::Exception*>(exception));
}

// pools maps a prefab to its free instances, inUse maps an instance to the prefab it came from,
// and byName maps a resource name to its loaded prefab or null. An instance this pool manages is
// in a free list or in inUse, not in both: taking removes it from the list before recording it,
// and releasing does the reverse.
void PrefabLoader::Construct()
{
    pools = NewDictionary(kPoolsClass);
    inUse = NewDictionary(kInUseClass);
    byName = NewDictionary(kByNameClass);
}

void PrefabLoader::Awake()
{
    PrefabCache::Instance()->Register(this);
}

PrefabLoader* PrefabLoader::Create(covane::String* name)
{
    // The object gets its name before the component is added, because Awake registers the loader
    // under the name it finds then.
    return KemraEngine::GameObject::New(name)->AddComponent<PrefabLoader>();
}

PrefabLoader* PrefabLoader::ForPool(covane::String* name)
{
    if (PrefabLoader* found = PrefabCache::Instance()->Find(name))
        return found;
    return Create(name);
}

// ---- taking ----

KemraEngine::Object* PrefabLoader::LoadNamed(covane::String* resourceName)
{
    // The index decides, not the value: a remembered name may hold null, and that null is returned
    // without asking Resources again.
    const int32_t known = covane::DictionaryFind(byName, &resourceName);
    if (known >= 0)
        return ValueAt<KemraEngine::Object>(byName, known);
    // A name without a resource is remembered as none and never loaded again.
    KemraEngine::Object* prefab = KemraEngine::Resources::Load(resourceName, KemraEngine::TypeOf<KemraEngine::Object>());
    covane::DictionaryAdd(byName, &resourceName, &prefab);
    return prefab;
}

KemraEngine::GameObject* PrefabLoader::TakeByName(covane::String* resourceName)
{
    return TakeFromPool(LoadNamed(resourceName));
}

// TakeFromPool activates reused instances only, so this covers newly made ones as well. The null
// of a missing prefab passes through.
KemraEngine::GameObject* PrefabLoader::Activated(KemraEngine::GameObject* instance)
{
    if (KemraEngine::Object::op_Implicit(instance))
        instance->SetActiveRecursively(true);
    return instance;
}

KemraEngine::GameObject* PrefabLoader::TakeActive(covane::String* resourceName)
{
    return Activated(TakeByName(resourceName));
}

void PrefabLoader::HandOut(KemraEngine::GameObject* instance, KemraEngine::Object* prefab)
{
    // Recorded before the message goes out, so a receiver that gives the instance back at once is
    // found in inUse.
    covane::DictionaryAdd(inUse, &instance, &prefab);
    instance->BroadcastMessage(SpawnMessage(), nullptr, KemraEngine::SendMessageOptions::ReceiverOptional);
}

KemraEngine::GameObject* PrefabLoader::TakeFromPool(KemraEngine::Object* prefab)
{
    if (!KemraEngine::Object::op_Implicit(prefab))
        return nullptr;
    if (covane::ListObject* free = FreeListOf(prefab, false))
        while (free->_size > 0)
        {
            // Takes from the end of the list, so nothing has to shift. With A, B and C waiting and
            // C destroyed meanwhile, C is dropped, B is handed out and A stays.
            KemraEngine::GameObject* instance = FreeAt(free, free->_size - 1);
            covane::ListRemoveAt(free, free->_size - 1);
            // One destroyed while it waited is dropped.
            if (!KemraEngine::Object::op_Implicit(instance))
                continue;
            instance->SetActiveRecursively(true);
            HandOut(instance, prefab);
            return instance;
        }
    // Reached when there is no list or no live instance left in it. Loaded is announced for new
    // instances only, after their spawn message; reused ones were announced when they were made.
    KemraEngine::GameObject* made = Instantiate(prefab);
    HandOut(made, prefab);
    pools::Announce(Loaded, made);
    return made;
}

KemraEngine::GameObject* PrefabLoader::Instantiate(KemraEngine::Object* prefab)
{
    KemraEngine::Object* made = KemraEngine::Object::Instantiate(prefab);
    // A prefab is typed as a plain Object and can be another kind of resource, so its copy is
    // checked before the unchecked static_cast.
    if (!covane::ObjectIsInstanceOf(made, covane::ClassFromFullName(KemraEngine::GameObject::kScriptTypeName)))
        covane::RaiseNew("System", "InvalidCastException", "Specified cast is not valid.");
    return static_cast<KemraEngine::GameObject*>(made);
}

// ---- handing back ----

void PrefabLoader::ReleaseInstance(KemraEngine::GameObject* instance)
{
    if (!KemraEngine::Object::op_Implicit(instance))
        return;
    const int32_t entry = covane::DictionaryFind(inUse, &instance);
    if (entry < 0)
    {
        // Given back twice (by its own state and by a run reset): it is
        // already free, and destroying it would hand a dead object out next.
        if (HasFree(instance))
        {
            KemraEngine::Debug::LogWarningWithContext(covane::StringNew(kReleasedTwice), instance);
            return;
        }
        // Neither in use nor free here, so this pool did not make it or no longer tracks it, and
        // there is no list to return it to.
        KemraEngine::Object::Destroy(instance, 0.0f);
        return;
    }
    // The prefab must be read before the entry goes, as it selects the free list.
    KemraEngine::Object* prefab = ValueAt<KemraEngine::Object>(inUse, entry);
    covane::DictionaryRemoveAt(inUse, entry);
    // The list is made on demand: this may be the prefab's first release, or Purge may have
    // dropped the list while the instance was out.
    covane::ListAdd(FreeListOf(prefab, true), &instance);
    // The message and the event go out before deactivation, so receivers and listeners still see
    // an active instance.
    instance->BroadcastMessage(DespawnMessage(), nullptr, KemraEngine::SendMessageOptions::ReceiverOptional);
    pools::Announce(Released, instance);
    instance->SetActiveRecursively(false);
    // A world piece waits at the scene's root, anything else under the pool.
    const bool piece = KemraEngine::Object::op_Implicit(instance->GetComponent<WorldPiece>());
    KemraEngine::Transform* parent = piece ? nullptr : static_cast<KemraEngine::Transform*>(get_transform());
    KemraEngine::Transform* moved = TransformOf(instance);
    // An instance that kept its waiting parent while in use needs no reparenting.
    if (moved->get_parent() != parent)
        moved->set_parent(parent);
}

// ---- preloading and purging ----

covane::ListObject* PrefabLoader::FreeListOf(KemraEngine::Object* prefab, bool make)
{
    const int32_t index = covane::DictionaryFind(pools, &prefab);
    if (index >= 0)
        return ValueAt<covane::ListObject>(pools, index);
    // Taking passes make as false, so a prefab that has nothing waiting does not gain an empty
    // list.
    if (!make)
        return nullptr;
    static covane::Class* listClass = covane::ClassFromFullName(kFreeListClass);
    covane::ListObject* list = covane::ListNew(listClass);
    covane::DictionaryAdd(pools, &prefab, &list);
    return list;
}

// Fills the pool ahead of use. The instance is announced as loaded but gets no spawn message,
// since that belongs to HandOut; it is inactive until TakeFromPool picks it.
void PrefabLoader::CreatePooled(KemraEngine::Object* prefab)
{
    if (!KemraEngine::Object::op_Implicit(prefab))
        return;
    covane::ListObject* free = FreeListOf(prefab, true);
    KemraEngine::GameObject* made = Instantiate(prefab);
    made->SetActiveRecursively(false);
    TransformOf(made)->set_parent(static_cast<KemraEngine::Transform*>(get_transform()));
    covane::ListAdd(free, &made);
    pools::Announce(Loaded, made);
}

void PrefabLoader::Preload(covane::String* resourceName, int32_t count)
{
    KemraEngine::Object* prefab = LoadNamed(resourceName);
    // Checked up front, so a resource of the wrong type raises even if no instance would be made.
    // A missing one passes as null, and CreatePooled then does nothing.
    if (prefab != nullptr && !covane::ObjectIsInstanceOf(prefab, covane::ClassFromFullName(KemraEngine::GameObject::kScriptTypeName)))
        covane::RaiseNew("System", "InvalidCastException", "Specified cast is not valid.");
    PreloadPrefab(prefab, count);
}

// The in-use count is read once, as the loop's start, and CreatePooled does not change it. With
// count 5 and 2 in use, i runs 2, 3, 4 and three are made; with 5 or more in use, none.
void PrefabLoader::PreloadPrefab(KemraEngine::Object* prefab, int32_t count)
{
    // Free instances already waiting are not counted.
    for (int32_t i = CountInUse(prefab); i < count; ++i)
        CreatePooled(prefab);
}

// Walks all instances in use, whatever their prefab, so the cost grows with everything the pool
// has handed out.
int32_t PrefabLoader::CountInUse(KemraEngine::Object* prefab)
{
    int32_t count = 0;
    for (int32_t i = 0; i < inUse->_count; ++i)
        count += SameObject(ValueAt<KemraEngine::Object>(inUse, i), prefab) ? 1 : 0;
    return count;
}

// Returns straight after the removal, so the loop does not go on over a changed dictionary. The
// next LoadNamed for that name asks Resources again.
void PrefabLoader::ForgetPrefab(KemraEngine::Object* prefab)
{
    for (int32_t i = 0; i < byName->_count; ++i)
        if (SameObject(ValueAt<KemraEngine::Object>(byName, i), prefab))
        {
            covane::DictionaryRemoveAt(byName, i);
            return;
        }
}

// Destroys the waiting instances and leaves those in use alone. A prefab's name is forgotten only
// when none of its instances is out: with 3 free and 1 in use, the 3 are destroyed and the name
// keeps its prefab. The one still out gets a new free list when it is released.
void PrefabLoader::Purge()
{
    for (int32_t i = 0; i < pools->_count; ++i)
    {
        KemraEngine::Object* prefab = KeyAt<KemraEngine::Object>(pools, i);
        covane::ListObject* free = ValueAt<covane::ListObject>(pools, i);
        const int32_t used = CountInUse(prefab);
        for (int32_t k = 0; k < free->_size; ++k)
        {
            KemraEngine::GameObject* instance = FreeAt(free, k);
            // One destroyed from outside has nothing left to destroy.
            if (!KemraEngine::Object::op_Implicit(instance))
                continue;
            TransformOf(instance)->set_parent(nullptr);
            KemraEngine::Object::DestroyImmediateNow(instance);
        }
        if (used == 0)
            ForgetPrefab(prefab);
    }
    // The lists go after the loop above, which walks pools by index.
    while (pools->_count > 0)
        covane::DictionaryRemoveAt(pools, pools->_count - 1);
}

// ---- queries and events ----

bool PrefabLoader::HasInUse(KemraEngine::GameObject* instance)
{
    return covane::DictionaryFind(inUse, &instance) >= 0;
}

// The instance's prefab is not known here, so the lists of all prefabs are searched in turn;
// HasInUse needs just one lookup.
bool PrefabLoader::HasFree(KemraEngine::GameObject* instance)
{
    for (int32_t i = 0; i < pools->_count; ++i)
        if (covane::ListIndexOf(ValueAt<covane::ListObject>(pools, i), &instance) >= 0)
            return true;
    return false;
}

// Counts list entries, so an instance destroyed while waiting is included until a take or Purge
// drops it.
int32_t PrefabLoader::FreeCount()
{
    int32_t count = 0;
    for (int32_t i = 0; i < pools->_count; ++i)
        count += ValueAt<covane::ListObject>(pools, i)->_size;
    return count;
}

// ---- the run's forms ----

KemraEngine::GameObject* PrefabLoader::TakeFromPool(KemraEngine::Object* prefab, KemraEngine::GameObject*)
{
    // The second argument is unnamed and unused; it only sets this static form apart from the
    // member overload, and the pool is the shared one in any case.
    return Activated(ForPool(covane::StringNew(kPooledEntityPool))->TakeFromPool(prefab));
}

KemraEngine::GameObject* PrefabLoader::Spawn(covane::String* path)
{
    return ForPool(covane::StringNew(kPooledEntityPool))->TakeActive(path);
}

void PrefabLoader::Release(KemraEngine::GameObject* instance)
{
    if (!KemraEngine::Object::op_Implicit(instance))
        return;
    // The flag is not needed afterwards, because ReleaseInstance tells an instance in use from one
    // already free by itself.
    bool free = false;
    if (PrefabLoader* owner = PrefabCache::Instance()->FindOwner(instance, &free))
    {
        owner->ReleaseInstance(instance);
        return;
    }
    // No live pool knows the instance, so it is destroyed like an ordinary object.
    KemraEngine::Object::Destroy(instance, 0.0f);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD_TYPED(PrefabLoader, pools, kPoolsClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(PrefabLoader, inUse, kInUseClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(PrefabLoader, byName, kByNameClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(PrefabLoader, Loaded, PrefabLoader::LoadedCallback::kScriptTypeName, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(PrefabLoader, Released, PrefabLoader::ReleasedCallback::kScriptTypeName, kFieldPrivate | kFieldNotSerialized),
};
using TakeLoaded = KemraEngine::GameObject* (PrefabLoader::*)(KemraEngine::Object*);
using TakeForOwner = KemraEngine::GameObject* (*)(KemraEngine::Object*, KemraEngine::GameObject*);
// Script names differ from the C++ ones in places: "Release" is the member ReleaseInstance, while
// the static Release is "ReleaseToOwnPool". The casts choose between the two TakeFromPool
// overloads, and the static one is registered under a name of its own.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &PrefabLoader::Construct, kMethodPublic),
    COVANE_METHOD(PrefabLoader, Awake, kMethodPrivate),
    COVANE_METHOD(PrefabLoader, Create, kMethodPublic | kMethodStatic),
    COVANE_METHOD(PrefabLoader, ForPool, kMethodPublic | kMethodStatic),
    COVANE_METHOD(PrefabLoader, TakeByName, kMethodPublic),
    COVANE_METHOD(PrefabLoader, TakeActive, kMethodPublic),
    COVANE_METHOD_NAMED("TakeFromPool", static_cast<TakeLoaded>(&PrefabLoader::TakeFromPool), kMethodPublic),
    COVANE_METHOD_NAMED("Release", &PrefabLoader::ReleaseInstance, kMethodPublic),
    COVANE_METHOD(PrefabLoader, Preload, kMethodPublic),
    COVANE_METHOD(PrefabLoader, PreloadPrefab, kMethodPublic),
    COVANE_METHOD(PrefabLoader, CountInUse, kMethodPublic),
    COVANE_METHOD(PrefabLoader, Purge, kMethodPublic),
    COVANE_METHOD(PrefabLoader, CreatePooled, kMethodPrivate),
    COVANE_METHOD(PrefabLoader, ForgetPrefab, kMethodPrivate),
    COVANE_METHOD(PrefabLoader, add_Loaded, kMethodPublic),
    COVANE_METHOD(PrefabLoader, remove_Loaded, kMethodPublic),
    COVANE_METHOD(PrefabLoader, add_Released, kMethodPublic),
    COVANE_METHOD(PrefabLoader, remove_Released, kMethodPublic),
    // the run's forms
    COVANE_METHOD_NAMED("TakeFromPoolFor", static_cast<TakeForOwner>(&PrefabLoader::TakeFromPool), kMethodPublic | kMethodStatic),
    COVANE_METHOD(PrefabLoader, Spawn, kMethodPublic | kMethodStatic),
    COVANE_METHOD_NAMED("ReleaseToOwnPool", &PrefabLoader::Release, kMethodPublic | kMethodStatic),
};
// The names after the slash must match the callbacks' kScriptTypeName, which PrefabCache uses to
// build its delegates.
KEMRA_GAME_CLASS(PrefabLoaderClass, With(Game::DeclareGameClass("PrefabLoader", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(PrefabLoader)), kFields, kMethods))
KEMRA_GAME_CLASS(LoaderLoadedClass, Game::DeclareGameClass("PrefabLoader/LoadedCallback", "System.MulticastDelegate",
    kTypePublic | kTypeSealed, sizeof(PrefabLoader::LoadedCallback)))
KEMRA_GAME_CLASS(LoaderReleasedClass, Game::DeclareGameClass("PrefabLoader/ReleasedCallback", "System.MulticastDelegate",
    kTypePublic | kTypeSealed, sizeof(PrefabLoader::ReleasedCallback)))
}
