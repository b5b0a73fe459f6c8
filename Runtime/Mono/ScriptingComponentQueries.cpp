#include "Runtime/Mono/ScriptingComponentQueries.h"

#include <cstring>
#include <type_traits>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/MethodIndexEpoch.h"
#include "Runtime/Core/InlineDynamicArray.h"
#include "Runtime/Core/ShortBytes.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"

using Kemra::Component;
using Kemra::GameObject;

namespace
{
constexpr size_t kFirstMatchCapacity = 10;

EngineString MessageText(ScriptingStringPtr name)
{
    EngineString text;
    ScriptingStringToUTF8(text, name);
    return text;
}

// A message name as UTF-8 for one call. Names are short ASCII method names
// nearly always, and a pool sends two every take and give back: those are
// narrowed in place, anything else goes through the general conversion.
class MessageName
{
public:
    explicit MessageName(ScriptingStringPtr name)
    {
        const int32_t units = name != nullptr ? covane::StringLength(name) : 0;
        if (units >= 0 && static_cast<size_t>(units) < sizeof(m_Short))
        {
            const char16_t* chars = covane::StringChars(name);
            int32_t i = 0;
            for (; i < units && chars[i] < 0x80; ++i)
                m_Short[i] = static_cast<char>(chars[i]);
            if (i == units)
            {
                m_Short[units] = '\0';
                return;
            }
        }
        m_Long = MessageText(name);
        m_UsesLong = true;
    }
    const char* c_str() const { return m_UsesLong ? m_Long.c_str() : m_Short; }

private:
    char m_Short[64];
    EngineString m_Long;
    bool m_UsesLong = false;
};

ScriptingClassPtr ScriptClassOfComponent(const GameObject& gameObject, int index)
{
    Component* component = gameObject.GetComponentPtrAtIndex(index);
    const int classID = gameObject.GetComponentClassIDAtIndex(index);
    if (component == nullptr)
        return nullptr;
    if (classID == MonoBehaviour::kClassID)
        return static_cast<MonoBehaviour*>(component)->GetClass();
    ScriptingManager* manager = GetScriptingManager();
    return manager != nullptr ? manager->GetClassForClassID(classID) : nullptr;
}

bool Matches(const ComponentSearchKind& search, const GameObject& gameObject, int index)
{
    const int classID = gameObject.GetComponentClassIDAtIndex(index);
    switch (search.kind)
    {
    case kComponentSearchClassID:
        return IsDerivedFrom(classID, search.classID);
    case kComponentSearchScriptClass:
    {
        if (classID != MonoBehaviour::kClassID)
            return false;
        ScriptingClassPtr klass = ScriptClassOfComponent(gameObject, index);
        return klass != nullptr && ScriptingClassHasParent(klass, search.klass);
    }
    case kComponentSearchInterface:
    {
        ScriptingClassPtr klass = ScriptClassOfComponent(gameObject, index);
        return klass != nullptr && ScriptingClassIsSubclassOf(klass, search.klass);
    }
    }
    return false;
}

// The first component of the game object itself that the search matches: the
// fast path of script components, which needs no list and allocates nothing.
ScriptingObjectPtr FirstMatchOnGameObject(const GameObject& gameObject, const ComponentSearchKind& search)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (Matches(search, gameObject, i) && gameObject.GetComponentPtrAtIndex(i) != nullptr)
            return ScriptingObjectFromNative(gameObject.GetComponentPtrAtIndex(i));
    return nullptr;
}

typedef dynamic_array<Component*> ComponentMatches;

// Appends the game object's matches; false once a single search has its one.
bool CollectFrom(const GameObject& gameObject, const ComponentSearchKind& search, bool single, ComponentMatches& out)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (!Matches(search, gameObject, i) || gameObject.GetComponentPtrAtIndex(i) == nullptr)
            continue;
        if (out.capacity() == 0)
            out.reserve(kFirstMatchCapacity);
        out.push_back(gameObject.GetComponentPtrAtIndex(i));
        if (single)
            return false;
    }
    return true;
}

void CollectUpward(GameObject& gameObject, const GetComponentsArgs& args, const ComponentSearchKind& search,
    ComponentMatches& out)
{
    for (Transform* transform = gameObject.QueryTransform(); transform != nullptr; transform = transform->GetParent())
    {
        GameObject& current = transform->GetGameObject();
        if (!args.includeInactive && !current.IsActiveInHierarchy())
            continue;
        if (!CollectFrom(current, search, args.single, out))
            return;
    }
}

// Depth first through the children in order, on an explicit stack; a child
// whose own flag is off is skipped with its subtree unless inactive ones are asked for.
void CollectDownward(GameObject& gameObject, const GetComponentsArgs& args, const ComponentSearchKind& search,
    ComponentMatches& out)
{
    if (!CollectFrom(gameObject, search, args.single, out))
        return;
    Transform* root = gameObject.QueryTransform();
    if (root == nullptr)
        return;
    dynamic_array<Transform*> pending(kMemTempAlloc);
    for (int i = root->GetChildrenCount() - 1; i >= 0; --i)
        pending.push_back(&root->GetChild(i));
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        GameObject& current = transform->GetGameObject();
        if (!args.includeInactive && !current.IsSelfActive())
            continue;
        if (!CollectFrom(current, search, args.single, out))
            return;
        for (int i = transform->GetChildrenCount() - 1; i >= 0; --i)
            pending.push_back(&transform->GetChild(i));
    }
}

ScriptingArrayPtr WrappersArray(const ComponentMatches& matches, ScriptingClassPtr elementClass)
{
    ScriptingArrayPtr array = ScriptingNewArray(elementClass, static_cast<int>(matches.size()));
    for (size_t i = 0; i < matches.size(); ++i)
        ScriptingArraySetObject(array, static_cast<int>(i), ScriptingObjectFromNative(matches[i]));
    return array;
}

// The list's array is replaced only when too short; the tail is cleared.
void FillList(covane::ListObject* list, const ComponentMatches& matches, ScriptingClassPtr elementClass)
{
    const size_t count = matches.size();
    if (covane::ArrayLength(list->_items) < count)
        list->_items = ScriptingNewArray(elementClass, static_cast<int>(count));
    const size_t length = covane::ArrayLength(list->_items);
    for (size_t i = 0; i < length; ++i)
        covane::ArraySetObject(list->_items, i, i < count ? ScriptingObjectFromNative(matches[i]) : nullptr);
    list->_size = static_cast<int32_t>(count);
    ++list->_version;
}

GameObject* ResolveGameObject(int32_t instanceID)
{
    return CheckedObjectCast<GameObject>(DereferenceInstanceID(instanceID));
}
}

ComponentSearchKind GetComponentSearchKind(ScriptingClassPtr klass)
{
    ComponentSearchKind search;
    search.klass = klass;
    // The script class of a native class stands for the same class ID for the
    // whole process, so the last one found is kept (per thread: no lock); a
    // class without an ID is asked again, as the manager may come later.
    thread_local ScriptingClassPtr t_LastNativeClass = nullptr;
    thread_local int t_LastClassID = -1;
    if (klass == t_LastNativeClass)
    {
        search.classID = t_LastClassID;
        search.kind = kComponentSearchClassID;
        return search;
    }
    // Script classes are asked for again and again too (a game's own
    // components, looked for on every spawn): their answer, no ID, holds
    // until a class is next registered anywhere. The last few are kept.
    struct ScriptClassAnswer
    {
        ScriptingClassPtr klass;
        uint32_t registrations;
        ComponentSearchKindValue kind;
    };
    constexpr unsigned kScriptClassAnswers = 4;
    thread_local ScriptClassAnswer t_ScriptClassAnswers[kScriptClassAnswers] = {};
    thread_local unsigned t_NextScriptClassAnswer = 0;
    const uint32_t registrations = ScriptingManager::GetClassIDRegistrationCount();
    for (const ScriptClassAnswer& answer : t_ScriptClassAnswers)
        if (answer.klass == klass && klass != nullptr && answer.registrations == registrations)
        {
            search.classID = -1;
            search.kind = answer.kind;
            return search;
        }
    ScriptingManager* manager = GetScriptingManager();
    search.classID = manager != nullptr ? manager->GetClassIDForScriptingClass(klass) : -1;
    if (search.classID != -1)
    {
        t_LastNativeClass = klass;
        t_LastClassID = search.classID;
        search.kind = kComponentSearchClassID;
    }
    else
    {
        search.kind = ScriptingClassIsInterface(klass) ? kComponentSearchInterface : kComponentSearchScriptClass;
        if (klass != nullptr)
            t_ScriptClassAnswers[t_NextScriptClassAnswer++ % kScriptClassAnswers] = {klass, registrations, search.kind};
    }
    return search;
}

ScriptingObjectPtr GetComponentsImplementation(const GetComponentsArgs& args)
{
    ScriptingClassPtr klass = ScriptingClassFromReflectionType(args.type);
    if (klass == nullptr)
        RaiseArgumentException("Type cannot be null.");
    const ComponentSearchKind search = GetComponentSearchKind(klass);
    if (args.single && !args.recursive)
        return FirstMatchOnGameObject(*args.gameObject, search);
    ComponentMatches matches(kMemTempAlloc);
    if (!args.recursive)
        CollectFrom(*args.gameObject, search, args.single, matches);
    else if (args.upward)
        CollectUpward(*args.gameObject, args, search, matches);
    else
        CollectDownward(*args.gameObject, args, search, matches);

    if (args.single)
        return matches.empty() ? nullptr : ScriptingObjectFromNative(matches[0]);
    ScriptingClassPtr elementClass = args.useSearchType ? klass : GetCommonScriptingClasses().component;
    if (args.resultList == nullptr)
        return WrappersArray(matches, elementClass);
    FillList(static_cast<covane::ListObject*>(args.resultList), matches, elementClass);
    return nullptr;
}

ScriptingObjectPtr GetComponentByType(GameObject& gameObject, ScriptingObjectPtr type)
{
    // The general search's single, non-recursive case, with the class and
    // its search kind worked out once: a script class is asked for often.
    ScriptingClassPtr klass = ScriptingClassFromReflectionType(type);
    if (klass == nullptr)
        RaiseArgumentException("Type cannot be null.");
    const ComponentSearchKind search = GetComponentSearchKind(klass);
    if (search.kind == kComponentSearchClassID)
        return ScriptingObjectFromNative(gameObject.QueryComponentByType(search.classID));
    return FirstMatchOnGameObject(gameObject, search);
}

ScriptingObjectPtr GetComponentByName(GameObject& gameObject, const char* name)
{
    const int classID = ::Object::StringToClassID(name);
    if (classID != -1 && IsDerivedFrom(classID, Component::kClassID))
        return ScriptingObjectFromNative(gameObject.QueryComponentByType(classID));

    ScriptingClassPtr klass = nullptr;
    ScriptingManager* manager = GetScriptingManager();
    if (MonoScript* script = manager != nullptr ? manager->GetScriptByName(name) : nullptr)
        klass = script->GetClass();
    else if (name[0] != '\0')
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            if (gameObject.GetComponentClassIDAtIndex(i) != MonoBehaviour::kClassID)
                continue;
            auto* behaviour = static_cast<MonoBehaviour*>(gameObject.GetComponentPtrAtIndex(i));
            if (behaviour != nullptr && behaviour->GetScriptFullClassName() == name)
                klass = behaviour->GetClass();
        }
    }
    if (klass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (!IsDerivedFrom(gameObject.GetComponentClassIDAtIndex(i), MonoBehaviour::kClassID))
            continue;
        auto* behaviour = static_cast<MonoBehaviour*>(gameObject.GetComponentPtrAtIndex(i));
        ScriptingObjectPtr instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
        if (instance != nullptr && ScriptingClassHasParent(ScriptingObjectGetClass(instance), klass))
            return instance;
    }
    return nullptr;
}

namespace
{
// A message name's hash and length, worked out the first time a script is
// met: most game objects a broadcast passes hold no script at all.
class LazyMessageName
{
public:
    explicit LazyMessageName(const char* name) : m_Name(name) {}
    LazyMessageName(const char* name, size_t length) : m_Name(name), m_Length(length) {}
    const char* Name() const { return m_Name; }
    uint32_t Get()
    {
        if (!m_Known)
        {
            m_Hash = ScriptingMethodNameHash(m_Name);
            m_Known = true;
        }
        return m_Hash;
    }
    size_t Length()
    {
        if (m_Length == kUnknownLength)
            m_Length = std::strlen(m_Name);
        return m_Length;
    }
    // The method indexes' epoch, read once until ForgetEpoch: a call into
    // script code may load code and build indexes again.
    uint32_t Epoch()
    {
        if (!m_EpochKnown)
        {
            m_Epoch = covane::GetMethodIndexEpoch();
            m_EpochKnown = true;
        }
        return m_Epoch;
    }
    void ForgetEpoch() { m_EpochKnown = false; }

private:
    static constexpr size_t kUnknownLength = ~size_t(0);
    const char* m_Name;
    uint32_t m_Hash = 0;
    bool m_Known = false;
    bool m_EpochKnown = false;
    uint32_t m_Epoch = 0;
    size_t m_Length = kUnknownLength;
};

// The last answers of the method search for a message, per thread (no
// lock): a game object is sent the same messages frame after frame, and a
// class's answer for a name holds while the script runtime's method indexes
// stay as they were built. Names longer than an entry holds are searched
// every time. Plain data, zero at thread start: the table is reached
// without a per-thread construction check on every search.
struct MessageAnswer
{
    static constexpr size_t kNameRoom = 48;
    ScriptingClassPtr klass;
    uint32_t epoch;
    uint32_t length;
    const covane::Method* method;
    uint8_t methodFlags;
    char name[kNameRoom];
};
static_assert(std::is_trivially_default_constructible_v<MessageAnswer>, "zero-initialised per thread");
constexpr unsigned kMessageAnswers = 8;
struct MessageAnswers
{
    MessageAnswer entries[kMessageAnswers];
    unsigned next;
};
thread_local MessageAnswers t_MessageAnswers;

// A search the table could not answer: the class's own index, the answer kept.
[[gnu::noinline]] ScriptingMethod FindMessageMethodAndKeep(
    ScriptingClassPtr klass, LazyMessageName& name, MessageAnswers& answers)
{
    ScriptingMethod method;
    const size_t length = name.Length();
    // The epoch before the search: one that builds an index moves it, and
    // the answer is then searched again once.
    const uint32_t epoch = name.Epoch();
    ScriptingMethodLookupHashed(method, klass, name.Name(), name.Get(), -1, 0);
    name.ForgetEpoch();
    if (length < MessageAnswer::kNameRoom)
    {
        MessageAnswer& answer = answers.entries[answers.next++ % kMessageAnswers];
        answer.klass = klass;
        answer.epoch = epoch;
        answer.length = static_cast<uint32_t>(length);
        answer.method = method.method;
        answer.methodFlags = method.flags;
        std::memcpy(answer.name, name.Name(), length);
    }
    return method;
}

ScriptingMethod FindMessageMethod(ScriptingClassPtr klass, LazyMessageName& name, MessageAnswers& answers)
{
    if (klass == nullptr)
        return ScriptingMethod();
    const size_t length = name.Length();
    if (length < MessageAnswer::kNameRoom)
    {
        const uint32_t epoch = name.Epoch();
        for (const MessageAnswer& answer : answers.entries)
        {
            if (answer.klass == klass && answer.length == length && answer.epoch == epoch &&
                SameShortBytes(answer.name, name.Name(), length))
            {
                ScriptingMethod method;
                method.method = answer.method;
                method.flags = answer.methodFlags;
                return method;
            }
        }
    }
    return FindMessageMethodAndKeep(klass, name, answers);
}

// The receivers a game object's scripts had for a message when it was last
// sent, per thread (no lock): kept while the game object's component list,
// every script component's instance and class cache, and the script
// runtime's method indexes stay as they were, a send calls them without
// walking the list. Plain data, zero at thread start (no name is empty).
struct MessageRoute
{
    static constexpr int kMaxReceivers = 4;
    const GameObject* gameObject;
    int32_t instanceID;
    uint32_t listStamp;
    uint32_t bindingStamp;
    uint32_t epoch;
    uint32_t length;
    int32_t receiverCount;
    struct Receiver
    {
        const covane::Method* method;
        int32_t index;
        uint8_t methodFlags;
    } receivers[kMaxReceivers];
    char name[MessageAnswer::kNameRoom];
};
static_assert(std::is_trivially_default_constructible_v<MessageRoute>, "zero-initialised per thread");
constexpr unsigned kMessageRoutes = 4;
struct MessageRoutes
{
    MessageRoute entries[kMessageRoutes];
    unsigned next;
};
thread_local MessageRoutes t_MessageRoutes;

// What a route is made under: it holds while all three are unchanged.
struct RouteStamps
{
    uint32_t list;
    uint32_t bindings;
    uint32_t epoch;
    bool operator==(const RouteStamps& other) const
    {
        return list == other.list && bindings == other.bindings && epoch == other.epoch;
    }
};

RouteStamps CurrentRouteStamps(const GameObject& gameObject)
{
    return RouteStamps{gameObject.GetComponentListStamp(), GetScriptBindingStamp(), covane::GetMethodIndexEpoch()};
}

// The receivers a walk of the list called, in order, as a route is made of them.
struct RouteRecord
{
    int32_t count = 0;
    bool overflowed = false;
    int32_t indices[MessageRoute::kMaxReceivers];
    ScriptingMethod methods[MessageRoute::kMaxReceivers];
    void Add(int32_t index, const ScriptingMethod& method)
    {
        if (count == MessageRoute::kMaxReceivers)
        {
            overflowed = true;
            return;
        }
        indices[count] = index;
        methods[count] = method;
        ++count;
    }
};

// The walk of the component list from `first`, each script whose class takes
// the message called; `record` (when given) notes the receivers.
bool SendMessageWalk(GameObject& gameObject, LazyMessageName& name, ScriptingObjectPtr value, int first,
    RouteRecord* record)
{
    const int32_t gameObjectID = gameObject.GetInstanceID();
    bool called = false;
    // A class is asked for the name once in a row: a game object often holds
    // several scripts of one class, and most of its scripts do not receive
    // the message.
    const MonoScriptCache* lastCache = nullptr;
    ScriptingMethod method;
    MessageAnswers& answers = t_MessageAnswers;
    // The count is read on every step: a called method may add components.
    for (int i = first; i < gameObject.GetComponentCount(); ++i)
    {
        if (gameObject.GetComponentClassIDAtIndex(i) != MonoBehaviour::kClassID)
            continue;
        auto* behaviour = static_cast<MonoBehaviour*>(gameObject.GetComponentPtrAtIndex(i));
        if (behaviour == nullptr)
            continue;
        // Scripts of one class share their cache; one whose class was just
        // found not to take the message is passed by at once.
        const MonoScriptCache* cache = behaviour->GetScriptCache();
        if (cache == lastCache && method.IsNull())
            continue;
        if (!behaviour->HasInstance())
            continue;
        if (cache != lastCache)
        {
            method = FindMessageMethod(cache != nullptr ? cache->GetClass() : nullptr, name, answers);
            lastCache = cache;
            if (method.IsNull())
                continue;
        }
        if (record != nullptr)
            record->Add(i, method);
        const uint32_t destructions = GetObjectDestructionCount();
        behaviour->CallMethodOrCoroutineLogged(method, value);
        name.ForgetEpoch();
        called = true;
        if (!IsObjectStillAlive(&gameObject, gameObjectID, destructions))
            return true;
    }
    return called;
}

MessageRoute* FindRoute(const GameObject& gameObject, LazyMessageName& name, size_t length, const RouteStamps& stamps)
{
    for (MessageRoute& route : t_MessageRoutes.entries)
    {
        if (route.gameObject == &gameObject && route.length == length && route.listStamp == stamps.list &&
            route.bindingStamp == stamps.bindings && route.epoch == stamps.epoch &&
            route.instanceID == gameObject.GetInstanceID() && SameShortBytes(route.name, name.Name(), length))
            return &route;
    }
    return nullptr;
}

void KeepRoute(const GameObject& gameObject, LazyMessageName& name, size_t length, const RouteStamps& stamps,
    const RouteRecord& record)
{
    MessageRoutes& routes = t_MessageRoutes;
    MessageRoute& route = routes.entries[routes.next++ % kMessageRoutes];
    route.gameObject = &gameObject;
    route.instanceID = gameObject.GetInstanceID();
    route.listStamp = stamps.list;
    route.bindingStamp = stamps.bindings;
    route.epoch = stamps.epoch;
    route.length = static_cast<uint32_t>(length);
    route.receiverCount = record.count;
    for (int32_t k = 0; k < record.count; ++k)
        route.receivers[k] = MessageRoute::Receiver{record.methods[k].method, record.indices[k], record.methods[k].flags};
    std::memcpy(route.name, name.Name(), length);
}

// The kept route's receivers called in order. A call that changes what the
// route was made under hands the rest of the list to the walk, from the next
// component on, as the walk itself would have gone on.
bool SendAlongRoute(GameObject& gameObject, const MessageRoute& found, LazyMessageName& name, ScriptingObjectPtr value)
{
    // The receivers copied out: a called method may send messages of its
    // own, and the entry may then be given to another route.
    const int32_t gameObjectID = gameObject.GetInstanceID();
    const RouteStamps made{found.listStamp, found.bindingStamp, found.epoch};
    const int32_t count = found.receiverCount;
    MessageRoute::Receiver receivers[MessageRoute::kMaxReceivers];
    std::memcpy(receivers, found.receivers, sizeof(receivers));
    for (int32_t k = 0; k < count; ++k)
    {
        if (k > 0 && !(CurrentRouteStamps(gameObject) == made))
        {
            SendMessageWalk(gameObject, name, value, receivers[k - 1].index + 1, nullptr);
            return true;
        }
        ScriptingMethod method;
        method.method = receivers[k].method;
        method.flags = receivers[k].methodFlags;
        auto* behaviour = static_cast<MonoBehaviour*>(gameObject.GetComponentPtrAtIndex(receivers[k].index));
        const uint32_t destructions = GetObjectDestructionCount();
        behaviour->CallMethodOrCoroutineLogged(method, value);
        name.ForgetEpoch();
        // Whether the game object survived the call matters only to the
        // receivers after it: the last one's send is over either way.
        if (k + 1 < count && !IsObjectStillAlive(&gameObject, gameObjectID, destructions))
            return true;
    }
    return count > 0;
}

// Only scripts receive these messages. Most game objects a broadcast passes
// hold none: they are told apart by their list alone, without a kept route,
// so that the few routes kept are left to the game objects that have scripts.
bool HoldsScript(const GameObject& gameObject)
{
    const int count = gameObject.GetComponentCount();
    for (int i = 0; i < count; ++i)
        if (gameObject.GetComponentClassIDAtIndex(i) == MonoBehaviour::kClassID)
            return true;
    return false;
}

bool SendMessageToGameObjectHashed(GameObject& gameObject, LazyMessageName& name,
    ScriptingObjectPtr value)
{
    if (!gameObject.IsActiveInHierarchy() || !HoldsScript(gameObject))
        return false;
    const size_t length = name.Length();
    if (length == 0 || length >= MessageAnswer::kNameRoom)
        return SendMessageWalk(gameObject, name, value, 0, nullptr);
    const RouteStamps stamps = CurrentRouteStamps(gameObject);
    if (const MessageRoute* route = FindRoute(gameObject, name, length, stamps))
        return SendAlongRoute(gameObject, *route, name, value);
    const int32_t gameObjectID = gameObject.GetInstanceID();
    const uint32_t destructions = GetObjectDestructionCount();
    RouteRecord record;
    const bool called = SendMessageWalk(gameObject, name, value, 0, &record);
    // Kept only when the game object is still there and nothing the route
    // was made under moved meanwhile (the walk's own searches may build
    // indexes; a call may change anything).
    if (!record.overflowed && IsObjectStillAlive(&gameObject, gameObjectID, destructions) &&
        CurrentRouteStamps(gameObject) == stamps)
        KeepRoute(gameObject, name, length, stamps, record);
    return called;
}
} // namespace

bool SendMessageToGameObjectOfLength(GameObject& gameObject, const char* name, size_t length, ScriptingObjectPtr value)
{
    LazyMessageName lazyName(name, length);
    return SendMessageToGameObjectHashed(gameObject, lazyName, value);
}

bool BroadcastMessageToHierarchy(GameObject& gameObject, const char* name, ScriptingObjectPtr value)
{
    // Instance IDs of game objects still to visit, last first, so popping
    // gives the same pre-order as a recursive walk would.
    // A usual prefab fits the list's own room: no allocation per broadcast.
    // Each entry remembers its game object and the destruction count when it
    // was stacked: it is looked up again by ID only when something was
    // destroyed since.
    struct Pending
    {
        GameObject* gameObject;
        int32_t id;
        uint32_t destructions;
    };
    InlineDynamicArray<Pending, 16> pending(kMemTempAlloc);
    pending.push_back({&gameObject, gameObject.GetInstanceID(), GetObjectDestructionCount()});
    LazyMessageName lazyName(name);
    bool called = false;
    while (!pending.empty())
    {
        const Pending entry = pending.back();
        const int32_t id = entry.id;
        pending.pop_back();
        // The first is the caller's own, alive as it was handed over: nothing
        // ran between its stacking and now.
        GameObject* current = GetObjectDestructionCount() == entry.destructions ? entry.gameObject : ResolveGameObject(id);
        if (current == nullptr)
            continue;
        // The children as they are before the calls; each is looked up again
        // when its turn comes, if anything was destroyed meanwhile.
        const size_t firstChild = pending.size();
        if (Transform* transform = current->QueryTransform())
        {
            const uint32_t destructions = GetObjectDestructionCount();
            for (int i = transform->GetChildrenCount() - 1; i >= 0; --i)
            {
                GameObject& child = transform->GetChild(i).GetGameObject();
                pending.push_back({&child, child.GetInstanceID(), destructions});
            }
        }
        // Only a called method can have destroyed the object and its children.
        const uint32_t destructions = GetObjectDestructionCount();
        if (SendMessageToGameObjectHashed(*current, lazyName, value))
        {
            called = true;
            if (!IsObjectStillAlive(current, id, destructions))
                pending.resize_uninitialized(firstChild);
        }
    }
    return called;
}

bool SendMessageUpwardsToParents(GameObject& gameObject, const char* name, ScriptingObjectPtr value)
{
    bool called = SendMessageToGameObject(gameObject, name, value);
    const int32_t gameObjectID = gameObject.GetInstanceID();
    Transform* transform = ::Object::IDToPointer(gameObjectID) != nullptr ? gameObject.QueryTransform() : nullptr;
    // Parents by instance ID, as a call may destroy the chain above.
    int32_t parentID = transform != nullptr && transform->GetParent() != nullptr
        ? transform->GetParent()->GetGameObject().GetInstanceID()
        : 0;
    while (parentID != 0)
    {
        GameObject* parent = ResolveGameObject(parentID);
        if (parent == nullptr)
            break;
        called |= SendMessageToGameObject(*parent, name, value);
        parent = ResolveGameObject(parentID);
        Transform* parentTransform = parent != nullptr ? parent->QueryTransform() : nullptr;
        parentID = parentTransform != nullptr && parentTransform->GetParent() != nullptr
            ? parentTransform->GetParent()->GetGameObject().GetInstanceID()
            : 0;
    }
    return called;
}

bool SendMessageFromScript(GameObject& gameObject, ScriptingStringPtr name, ScriptingObjectPtr value)
{
    return SendMessageToGameObject(gameObject, MessageName(name).c_str(), value);
}

bool BroadcastMessageFromScript(GameObject& gameObject, ScriptingStringPtr name, ScriptingObjectPtr value)
{
    return BroadcastMessageToHierarchy(gameObject, MessageName(name).c_str(), value);
}

bool SendMessageUpwardsFromScript(GameObject& gameObject, ScriptingStringPtr name, ScriptingObjectPtr value)
{
    return SendMessageUpwardsToParents(gameObject, MessageName(name).c_str(), value);
}

ScriptingObjectPtr AddComponentFromScript(GameObject& gameObject, ScriptingObjectPtr type)
{
    ScriptingClassPtr klass = ScriptingClassFromReflectionType(type);
    if (klass == nullptr)
    {
        LogError("AddComponent asking for invalid type");
        return nullptr;
    }
    CommonScriptingClasses& common = GetCommonScriptingClasses();
    int classID = MonoBehaviour::kClassID;
    ScriptingClassPtr scriptClass = nullptr;
    if (common.monoBehaviour != nullptr && ScriptingClassIsSubclassOf(klass, common.monoBehaviour) &&
        klass != common.monoBehaviour)
        scriptClass = klass;
    else
    {
        classID = ::Object::StringToClassID(ScriptingClassGetName(klass));
        if (classID == -1)
        {
            LogError(FormatString("AddComponent asking for \"%s\" which is not a Kemra engine type.",
                ScriptingClassGetName(klass)));
            return nullptr;
        }
    }
    EngineString error;
    Component* component = AddComponent(gameObject, classID, scriptClass, &error);
    if (component == nullptr)
    {
        if (!error.empty())
            LogString(error.c_str(), 0, __FILE__, __LINE__, kLogModeError, gameObject.GetInstanceID());
        return nullptr;
    }
    return ScriptingObjectFromNative(component);
}
