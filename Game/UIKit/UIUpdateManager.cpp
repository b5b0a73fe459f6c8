/*
 * Holds three lists of script callbacks and one list of delayed destructions, and runs them for
 * components the engine does not call itself. The static registration calls get the manager from
 * CreateInstance and append to one of its lists. Update and LateUpdate walk theirs with the
 * frame's delta, while the coroutine begun in Start drives CoroutineUpdate on real time. That step
 * also carries out due destructions and, once all four lists are empty, retires the manager, so
 * `instance` and `retired` must change together. The tables at the end declare the types to the
 * script runtime.
 */
#include "Game/UIKit/UIUpdateManager.h"

#include <algorithm>
#include <vector>

#include "Game/GameTime.h"
#include "Game/ScriptCalls.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/GameObject.h"

using Entry = UIUpdateManager::UpdateEntry;

// Can outlive the object it points to, so CreateInstance tests it with IsLive before handing it
// out.
UIUpdateManager* UIUpdateManager::instance = nullptr;

namespace
{
Entry* EntryAt(covane::ListObject* list, int32_t index)
{
    // The list stores references, so the element's address is the address of a pointer and needs
    // one more dereference.
    return *static_cast<Entry**>(covane::ListElementAddress(list, index));
}

UIUpdateManager::EntryList* NewEntryList()
{
    // The class is looked up by name once and kept for later calls.
    static covane::Class* klass = covane::ClassFromFullName(UIUpdateManager::EntryList::kScriptTypeName);
    return static_cast<UIUpdateManager::EntryList*>(covane::ListNew(klass));
}

// NewCallback makes a fresh delegate each time, so comparing pointers would miss a repeated
// registration; target and method decide instead. A null callback equals nothing, not even another
// null.
bool SameCallback(covane::Delegate* a, covane::Delegate* b)
{
    return a != nullptr && b != nullptr && a->m_Target == b->m_Target && a->m_Method == b->m_Method;
}

// Highest index first: the lists are walked from the end, so the lowest
// runs first, and among equal indices the last registered, as without any.
void SortByIndex(covane::ListObject* list)
{
    std::vector<Entry*> entries;
    for (int32_t i = 0; i < list->_size; ++i)
        entries.push_back(EntryAt(list, i));
    // The sort must be stable to keep equal indices in registration order. Registering A(0), B(5),
    // C(0), D(-1) gives B, A, C, D, which the backward walk runs as D, C, A, B.
    std::stable_sort(entries.begin(), entries.end(), [](Entry* a, Entry* b) { return a->index > b->index; });
    for (int32_t i = 0; i < list->_size; ++i)
        *static_cast<Entry**>(covane::ListElementAddress(list, i)) = entries[static_cast<size_t>(i)];
}

// True while the owner is disabled or its object inactive. The entry stays listed and runs again
// once the owner is back. The owner must be live, which UpdateList checks first.
bool Skipped(Entry* entry)
{
    KemraEngine::Behaviour* owner = entry->owner.Get();
    return !owner->get_enabled() || !owner->get_gameObject()->get_active();
}

// Runs the chain, oldest first; the first exception goes on to the caller.
void InvokeCallbackChain(covane::Delegate* callback, void** args)
{
    // The invocation hands a script exception back through this pointer instead of throwing it, so
    // it has to be raised again here. In UpdateList that ends the walk, and the entries not yet
    // reached wait for the next one.
    covane::Object* exception = nullptr;
    covane::DelegateInvoke(callback, args, 1, &exception);
    if (exception != nullptr)
        covane::Raise(static_cast<covane::Exception*>(exception));
}
}

void UIUpdateManager::Construct()
{
    // The lists are made in the constructor rather than in Start because a registration adds to
    // them as soon as AddComponent returns.
    onUpdate = NewEntryList();
    onLateUpdate = NewEntryList();
    onCoroutine = NewEntryList();
    destroyList = BufferList<DestroyEntry*>::New();
}

UIUpdateManager::UpdateCallback* UIUpdateManager::NewCallback(covane::Object* target, const char* method)
{
    if (target == nullptr)
        Game::RaiseNullReference();
    // Looks for an instance method with exactly one parameter. A misspelt name or a wrong
    // parameter count raises here, at registration, and not later in the middle of a walk.
    const covane::Method* called =
        covane::ClassGetMethod(covane::ObjectGetClass(target), method, 1, covane::kLookupInstanceOnly);
    if (called == nullptr)
        covane::RaiseNew("System", "MissingMethodException", method);
    return static_cast<UpdateCallback*>(
        covane::DelegateNew(covane::ClassFromFullName(UpdateCallback::kScriptTypeName), target, called));
}

UIUpdateManager* UIUpdateManager::CreateInstance()
{
    // A retired manager still counts as live until its object goes, so both conditions are needed.
    if (Game::IsLive(instance) && !instance->retired)
        return instance;
    instance = nullptr;
    // The static pointer can be empty while a manager exists in the scene; adopting that one
    // avoids making a second.
    covane::Array* found = KemraEngine::Object::FindObjectsOfType<UIUpdateManager>();
    for (size_t i = 0; i < covane::ArrayLength(found); ++i)
    {
        auto* manager = static_cast<UIUpdateManager*>(covane::ArrayGetObject(found, i));
        if (Game::IsLive(manager) && !manager->retired)
            return instance = manager;
    }
    if (!KemraEngine::Application::get_isPlaying())
        return nullptr;
    auto* object = KemraEngine::GameObject::New(covane::StringNew(kObjectName));
    // Without this a scene load would take the manager and its registrations with it.
    KemraEngine::Object::DontDestroyOnLoad(object);
    instance = object->AddComponent<UIUpdateManager>();
    return instance;
}

void UIUpdateManager::Add(EntryList* list, KemraEngine::Behaviour* owner, int32_t index, UpdateCallback* callback)
{
    // A callback already on the list is not added again: the first registration keeps its index
    // and owner, even if this call gives others.
    for (int32_t i = 0; i < list->_size; ++i)
        if (SameCallback(EntryAt(list, i)->callback, callback))
            return;
    static covane::Class* entryClass = covane::ClassFromFullName(UpdateEntry::kScriptTypeName);
    auto* entry = static_cast<Entry*>(covane::NewObject(entryClass));
    if (entry == nullptr)
        covane::RaiseNew("System", "OutOfMemoryException", "An update entry could not be made");
    entry->index = index;
    entry->callback = callback;
    entry->owner = owner;
    // Recorded now because a destroyed owner later looks the same as none. Entries registered
    // without a live owner run unconditionally; the others are dropped when their owner dies.
    entry->hasOwner = Game::IsLive(owner);
    covane::ListAdd(list, &entry);
    if (index != 0)
        SortByIndex(list);
}

void UIUpdateManager::AddToUpdate(KemraEngine::Behaviour* owner, int32_t index, UpdateCallback* callback)
{
    if (UIUpdateManager* manager = CreateInstance())
        Add(manager->onUpdate, owner, index, callback);
}

void UIUpdateManager::AddToLateUpdate(KemraEngine::Behaviour* owner, int32_t index, UpdateCallback* callback)
{
    if (UIUpdateManager* manager = CreateInstance())
        Add(manager->onLateUpdate, owner, index, callback);
}

void UIUpdateManager::AddToCoroutine(KemraEngine::Behaviour* owner, int32_t index, UpdateCallback* callback)
{
    // These callbacks receive the real time since the previous step, where the other two lists
    // receive the frame's delta time.
    if (UIUpdateManager* manager = CreateInstance())
        Add(manager->onCoroutine, owner, index, callback);
}

// Destroys at once outside play mode, by a plain destroy when the delay is zero or negative, and
// otherwise through the manager's list. A target that is already gone is ignored.
void UIUpdateManager::AddDestroy(KemraEngine::Object* target, float delay)
{
    if (!Game::IsLive(target))
        return;
    if (!KemraEngine::Application::get_isPlaying())
    {
        KemraEngine::Object::DestroyImmediateNow(target);
        return;
    }
    if (delay <= 0.0f)
    {
        KemraEngine::Object::DestroyNow(target);
        return;
    }
    UIUpdateManager* manager = CreateInstance();
    if (manager == nullptr)
        return;
    static covane::Class* entryClass = covane::ClassFromFullName(DestroyEntry::kScriptTypeName);
    auto* entry = static_cast<DestroyEntry*>(covane::NewObject(entryClass));
    if (entry == nullptr)
        covane::RaiseNew("System", "OutOfMemoryException", "A destroy entry could not be made");
    entry->target = target;
    // Stored as a point in real time: a delay of 0.5 at 12.0 gives 12.5, and the first step later
    // than 12.5 destroys the target.
    entry->time = Game::GameTime::GetRealtimeSinceStartup() + delay;
    manager->destroyList->Add(entry);
}

void UIUpdateManager::UpdateList(EntryList* list, float delta)
{
    // Walking from the end lets the current entry be removed without shifting those still to come.
    for (int32_t i = list->_size - 1; i >= 0; --i)
    {
        // A callback may have removed entries behind the walk.
        if (i >= list->_size)
            continue;
        Entry* entry = EntryAt(list, i);
        if (entry->hasOwner)
        {
            if (!Game::IsLive(entry->owner))
            {
                covane::ListRemoveAt(list, i);
                continue;
            }
            if (Skipped(entry))
                continue;
        }
        // The runtime takes a value argument by address, hence a pointer to the float.
        void* args[] = {&delta};
        InvokeCallbackChain(entry->callback, args);
    }
}

// Entries whose owner is merely disabled still count, so they keep the manager alive.
bool UIUpdateManager::IsIdle()
{
    return onUpdate->_size == 0 && onLateUpdate->_size == 0 && onCoroutine->_size == 0 && destroyList->size == 0;
}

bool UIUpdateManager::CoroutineUpdate()
{
    const float now = Game::GameTime::GetRealtimeSinceStartup();
    const float delta = now - lastTime;
    // Steps under a millisecond are skipped without moving `lastTime`, so their time adds up: with
    // calls 0.0004 s apart, the third one runs with a delta of 0.0012.
    if (delta < 0.001f)
        return true;
    lastTime = now;
    UpdateList(onCoroutine, delta);
    const bool playing = KemraEngine::Application::get_isPlaying();
    for (int32_t i = destroyList->size - 1; i >= 0; --i)
    {
        // Outside play mode the due time is ignored and every pending target goes on this step.
        DestroyEntry* entry = (*destroyList)[i];
        if (playing && !(entry->time < lastTime))
            continue;
        // The target may have been destroyed by other means while it waited; its entry is removed
        // either way.
        if (Game::IsLive(entry->target))
            UiTools::DestroyObject(entry->target.Get());
        destroyList->RemoveAt(i);
    }
    if (!IsIdle())
        return true;
    // The instance lets go before its object goes at the end of the frame,
    // so that a registration later in this frame makes a new manager rather
    // than landing on this one and never running.
    retired = true;
    if (instance == this)
        instance = nullptr;
    UiTools::DestroyObject(get_gameObject());
    return false;
}

covane::CoroutineEnumerator* UIUpdateManager::Routine()
{
    // Makes one step per resumption and ends when play mode stops or the manager has retired.
    while (KemraEngine::Application::get_isPlaying() && CoroutineUpdate())
        co_yield nullptr;
}

void UIUpdateManager::Start()
{
    if (!KemraEngine::Application::get_isPlaying())
        return;
    // Set before the coroutine starts, so that the first delta does not count from zero.
    lastTime = Game::GameTime::GetRealtimeSinceStartup();
    Game::StartCoroutine(this, Routine());
}

void UIUpdateManager::Update()
{
    // A manager that is not the registered one, either a duplicate or one that has retired,
    // removes its own object and runs none of its update callbacks.
    if (instance != this)
    {
        UiTools::DestroyObject(get_gameObject());
        return;
    }
    UpdateList(onUpdate, Game::GameTime::GetDeltaTime());
}

void UIUpdateManager::LateUpdate()
{
    UpdateList(onLateUpdate, Game::GameTime::GetDeltaTime());
    // Start begins no coroutine outside play mode, so the real-time step is made from here.
    if (!KemraEngine::Application::get_isPlaying())
        CoroutineUpdate();
}

void UIUpdateManager::OnApplicationQuit()
{
    // Destructions still pending are dropped along with the manager.
    KemraEngine::Object::DestroyImmediateNow(get_gameObject());
}

namespace
{
using namespace covane;

// The lists are not serialized; Construct makes them anew for each manager.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIUpdateManager, onUpdate, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIUpdateManager, onLateUpdate, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIUpdateManager, onCoroutine, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIUpdateManager, destroyList, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIUpdateManager, lastTime, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIUpdateManager, retired, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(UIUpdateManager, instance, kFieldPrivate),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIUpdateManager::Construct, kMethodPublic),
    COVANE_METHOD(UIUpdateManager, AddToUpdate, kMethodPublic | kMethodStatic),
    COVANE_METHOD(UIUpdateManager, AddToLateUpdate, kMethodPublic | kMethodStatic),
    COVANE_METHOD(UIUpdateManager, AddToCoroutine, kMethodPublic | kMethodStatic),
    COVANE_METHOD(UIUpdateManager, AddDestroy, kMethodPublic | kMethodStatic),
    COVANE_METHOD(UIUpdateManager, CreateInstance, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(UIUpdateManager, CoroutineUpdate, kMethodPrivate),
    COVANE_METHOD(UIUpdateManager, Routine, kMethodPrivate),
    COVANE_METHOD(UIUpdateManager, Start, kMethodPrivate),
    COVANE_METHOD(UIUpdateManager, Update, kMethodPrivate),
    COVANE_METHOD(UIUpdateManager, LateUpdate, kMethodPrivate),
    COVANE_METHOD(UIUpdateManager, OnApplicationQuit, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIUpdateManagerClass, With(Game::DeclareGameClass("UIUpdateManager", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIUpdateManager)), kFields, kMethods))

// Invoke of the callback type.
covane::Object* InvokeCallback(const Method*, covane::Object* target, void** args)
{
    // An Invoke from script takes the same path as UpdateList, so chains and exceptions behave
    // alike in both.
    InvokeCallbackChain(static_cast<Delegate*>(target), args);
    return nullptr;
}
// One float, matching the single parameter NewCallback looks for.
const char* const kCallbackParams[] = {"System.Single"};
constexpr MethodDef kCallbackMethods[] = {
    COVANE_METHOD_RAW("Invoke", InvokeCallback, "System.Void", kCallbackParams, kMethodPublic | kMethodVirtual),
};
KEMRA_GAME_CLASS(UIUpdateManagerCallbackClass, WithMethods(Game::DeclareGameClass(
    UIUpdateManager::UpdateCallback::kScriptTypeName, "System.MulticastDelegate", kTypePublic | kTypeSealed,
    sizeof(UIUpdateManager::UpdateCallback)), kCallbackMethods))

constexpr FieldDef kUpdateEntryFields[] = {
    COVANE_FIELD(UIUpdateManager::UpdateEntry, index, kFieldPublic),
    COVANE_FIELD(UIUpdateManager::UpdateEntry, callback, kFieldPublic),
    COVANE_FIELD(UIUpdateManager::UpdateEntry, owner, kFieldPublic),
    COVANE_FIELD(UIUpdateManager::UpdateEntry, hasOwner, kFieldPublic),
};
// Add finds this class by the same name constant when it creates an entry, so the declaration and
// the look-up must keep sharing it.
KEMRA_GAME_CLASS(UIUpdateManagerUpdateEntryClass, WithFields(Game::DeclareGameClass(
    UIUpdateManager::UpdateEntry::kScriptTypeName, "System.Object", kTypePublic,
    sizeof(UIUpdateManager::UpdateEntry)), kUpdateEntryFields))

constexpr FieldDef kDestroyEntryFields[] = {
    COVANE_FIELD(UIUpdateManager::DestroyEntry, target, kFieldPublic),
    COVANE_FIELD(UIUpdateManager::DestroyEntry, time, kFieldPublic),
};
KEMRA_GAME_CLASS(UIUpdateManagerDestroyEntryClass, WithFields(Game::DeclareGameClass(
    UIUpdateManager::DestroyEntry::kScriptTypeName, "System.Object", kTypePublic,
    sizeof(UIUpdateManager::DestroyEntry)), kDestroyEntryFields))
}
