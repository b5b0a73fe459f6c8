#include "Runtime/Objects/GameObject.h"

#include <atomic>
#include <cstring>

#include "Runtime/Core/InlineDynamicArray.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Prefetch.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace Kemra
{
namespace
{
ActiveGameObjectLists* s_ActiveLists = nullptr;

// Entries a hierarchy walk's stack holds in itself: a usual prefab fits, so
// the walk neither allocates nor grows one entry at a time.
constexpr size_t kWalkReserve = 16;

bool IsTransformClassID(int classID)
{
    return classID == Transform::kClassID || classID == kRectTransformClassID;
}

void EraseComponentAt(GameObject::Container& list, size_t index)
{
    ComponentPair* data = list.data();
    std::memmove(data + index, data + index + 1, (list.size() - index - 1) * sizeof(ComponentPair));
    list.resize_uninitialized(list.size() - 1);
}

void InsertComponentAtFront(GameObject::Container& list, const ComponentPair& pair)
{
    list.push_back(pair);
    ComponentPair* data = list.data();
    std::memmove(data + 1, data, (list.size() - 1) * sizeof(ComponentPair));
    data[0] = pair;
}

void LogObjectError(const EngineString& message, int32_t instanceID)
{
    LogString(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, instanceID);
}

// A game object read from a damaged file may list a component that did not
// load, one component twice, or one that belongs to another game object.
// Kept, such an entry would be used unchecked, or destroyed with each of its
// two owners: loading drops them, with the lines the consistency check gives.
void DropComponentsNotItsOwn(GameObject& gameObject)
{
    const int32_t selfID = gameObject.GetInstanceID();
    GameObject::Container& list = gameObject.GetComponentContainerInternal();
    for (size_t i = 0; i < list.size();)
    {
        Component* component = list[i].component.Get();
        bool listedBefore = false;
        for (size_t j = 0; j < i && !listedBefore; ++j)
            listedBefore = component != nullptr && list[j].component.Get() == component;
        const char* className = Object::ClassIDToName(list[i].classID);
        // 17: a class this system does not register, kept as stored.
        if (component == nullptr && list[i].classID == 17)
        {
            ++i;
            continue;
        }
        if (component == nullptr)
            LogObjectError(FormatString("Component %s could not be loaded when loading game object. Cleaning up!",
                               className != nullptr ? className : ""),
                selfID);
        else if (listedBefore)
            LogObjectError(FormatString("Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                               gameObject.GetClassName(), gameObject.GetName(), component->GetClassName()),
                selfID);
        else if (component->GetGameObjectPtr() != nullptr && component->GetGameObjectPtr() != &gameObject)
            LogObjectError(FormatString("Failed to load component (%s)! Removing it!", component->GetClassName()), selfID);
        else
        {
            if (component->GetGameObjectPtr() == nullptr)
            {
                LogObjectError(
                    FormatString("Component (%s) has a broken GameObject reference. Fixing!", component->GetClassName()),
                    selfID);
                component->SetGameObjectInternal(&gameObject);
            }
            ++i;
            continue;
        }
        EraseComponentAt(list, i);
    }
}

// The game object of `transform`'s parent, or null.
GameObject* ParentGameObject(const GameObject& gameObject)
{
    Transform* transform = gameObject.GetTransformComponent();
    if (transform == nullptr || transform->GetParent() == nullptr)
        return nullptr;
    return transform->GetParent()->GetGameObjectPtr();
}
}

ComponentPair ComponentPair::FromComponent(Component* component)
{
    ComponentPair pair;
    pair.classID = component != nullptr ? component->GetClassIDFromFlags() : 0;
    pair.component = ResolvedPPtr<Component>(component);
    return pair;
}

ActiveGameObjectLists* GetActiveGameObjectLists()
{
    return s_ActiveLists;
}
GameObject::GameObject(MemoryLabel label)
    : EditorExtension(label), m_KeptTransform(nullptr), m_ActiveGONode(this), m_IsActive(0), m_IsActiveCached(255),
      m_IsDestroying(0), m_IsActivating(0), m_Tag(0), m_TransformKept(false), m_RoutesGeneration(0),
      m_SupportedMessages(0), m_MessageRoutes{0, 0}, m_Component(label), m_Layer(0), m_Name(),
      m_ComponentListStamp(NextComponentListStamp())
{
}

uint32_t GameObject::NextComponentListStamp()
{
    // Shared by every game object and thread: a stamp is never given twice
    // (until the count wraps after four billion changes).
    static std::atomic<uint32_t> s_Stamp{0};
    return s_Stamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

GameObject::~GameObject()
{
    NoteActivationInputChange();
    m_ActiveGONode.RemoveFromList();
    m_Name.Release();
}

void GameObject::MainThreadCleanup()
{
    NoteActivationInputChange();
    m_ActiveGONode.RemoveFromList();
    Super::MainThreadCleanup();
}

void GameObject::InitializeClass()
{
    NoteActivationInputChange();
    if (s_ActiveLists == nullptr)
        s_ActiveLists = KEMRA_NEW(ActiveGameObjectLists, kMemBaseObject)();
}

void GameObject::CleanupClass()
{
    if (s_ActiveLists != nullptr)
    {
        KEMRA_DELETE(s_ActiveLists, kMemBaseObject);
        s_ActiveLists = nullptr;
        NoteActivationInputChange();
    }
    MessageRegistry::Destroy();
}

void GameObject::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (mode == kDidLoadFromDisk)
        DropComponentsNotItsOwn(*this);
    UpdateMessageMask();
    UpdateActiveGONode();
}

void GameObject::Reset()
{
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::SetName(const char* name)
{
    m_Name.assign(name != nullptr ? name : "", GetMemoryLabel());
}

void GameObject::SetHideFlags(int flags)
{
    Object::SetHideFlags(flags);
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Component* component = m_Component[i].component.Get())
            component->SetHideFlags(flags);
}

void GameObject::AddComponentInternal(Component* component)
{
    m_Component.push_back(ComponentPair::FromComponent(component));
    MarkComponentListChanged();
    component->SetGameObjectInternal(this);
}

void GameObject::AddComponentAndAwake(Component* component)
{
    AddComponentInternal(component);
    component->SetHideFlags(GetHideFlags());
    int32_t selfID = GetInstanceID();
    uint32_t destructions = GetObjectDestructionCount();
    component->AwakeFromLoad(IsActiveInHierarchy() ? kActivateAwakeFromLoad : kDefaultAwakeFromLoad);
    // The component's hook may have destroyed this game object.
    if (!IsObjectStillAlive(this, selfID, destructions))
        return;
    UpdateMessageMask();
}

void GameObject::RemoveComponentAtIndex(int index)
{
    if (index < 0 || (size_t)index >= m_Component.size())
        return;
    Component* component = m_Component[index].component.Get();
    EraseComponentAt(m_Component, (size_t)index);
    MarkComponentListChanged();
    if (component != nullptr)
        component->SetGameObjectInternal(nullptr);
    int32_t selfID = GetInstanceID();
    uint32_t destructions = GetObjectDestructionCount();
    MessageData data;
    data.type = 2;
    data.data = (intptr_t)component;
    SendMessage(kDidRemoveComponent, data);
    if (!IsObjectStillAlive(this, selfID, destructions))
        return;
    UpdateMessageMask();
}

int GameObject::GetComponentIndex(const Component* component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component.Get() == component)
            return (int)i;
    return -1;
}

Component* GameObject::QueryComponentByExactClassID(int classID) const
{
    for (const ComponentPair& pair : m_Component)
        if (pair.classID == classID)
            return pair.component.Get();
    return nullptr;
}

Component* GameObject::QueryComponentByType(int classID) const
{
    for (const ComponentPair& pair : m_Component)
        if (IsDerivedFrom(pair.classID, classID))
            return pair.component.Get();
    return nullptr;
}

Component* GameObject::QueryComponentsOfTypes(int classID) const
{
    const ClassIDList& conflicts = FindConflictingComponents(classID);
    for (const ComponentPair& pair : m_Component)
        for (int conflict : conflicts)
            if (IsDerivedFrom(pair.classID, conflict))
                return pair.component.Get();
    return nullptr;
}

int GameObject::CountComponentsOfType(int classID) const
{
    int count = 0;
    for (const ComponentPair& pair : m_Component)
        if (IsDerivedFrom(pair.classID, classID))
            ++count;
    return count;
}

Transform* GameObject::FindTransformComponent() const
{
    Transform* found = nullptr;
    for (const ComponentPair& pair : m_Component)
        if (IsTransformClassID(pair.classID))
        {
            found = static_cast<Transform*>(pair.component.Get());
            break;
        }
    m_KeptTransform = found;
    m_TransformKept = true;
    return found;
}

void GameObject::SetLayer(uint32_t layer)
{
    if (layer >= 32)
    {
        LogObjectError("A game object can only be in one layer. The layer needs to be in the range [0...31]",
            GetInstanceID());
        return;
    }
    m_Layer = layer;
    MessageData data;
    SendMessage(kLayerChanged, data);
}

void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    UpdateActiveGONode();
    MessageData data;
    SendMessage(kLayerChanged, data);
}

void GameObject::CopyGameObjectState(const GameObject& source, GameObject& destination)
{
    destination.m_Layer = source.m_Layer;
    destination.m_Tag = source.m_Tag;
    destination.m_IsActive = source.m_IsActive;
    NoteActivationInputChange();
    destination.m_IsActiveCached = 255;
    // Shared, not copied: clones of one object hold one text. The shared
    // count is 16 bits; once full, the copy takes a text of its own.
    destination.m_Name.CopyFrom(source.m_Name);
}

void GameObject::SendMessage(const MessageIdentifier& message, MessageData& data)
{
    const MessageRegistry* registry = GetMessageRegistry();
    if (registry == nullptr || !registry->IsRoutableMessage(message.messageID))
        return;
    // Most game objects have no component for most messages: the kept routes
    // refuse those without the list, the search for the first component that
    // has one stays small, and only a find sets up delivery.
    if (!MessageRoutesFresh(*registry))
        RefreshMessageRoutes(*registry);
    static_assert(MessageRegistry::kMaxRoutedMessages == 128, "KnownToRouteNowhere reads two words");
    if (KnownToRouteNowhere(message.messageID, registry->GetGeneration()))
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const ComponentPair& pair = m_Component[i];
        if (pair.component.Get() != nullptr && registry->HasRoutableMessageCallback(pair.classID, message.messageID))
        {
            DeliverMessageFrom(i, *registry, message, data);
            return;
        }
    }
}

bool GameObject::MessageRoutesFresh(const MessageRegistry& registry) const
{
    return m_RoutesGeneration == registry.GetGeneration();
}

void GameObject::RefreshMessageRoutes(const MessageRegistry& registry)
{
    // Every stored class counts, with or without its component: a route too
    // many only costs the search that SendMessage makes anyway.
    uint64_t routes[2] = {0, 0};
    for (const ComponentPair& pair : m_Component)
    {
        const MessageRegistry::ClassRoutes row = registry.GetClassRoutes(pair.classID);
        routes[0] |= row.bits[0];
        routes[1] |= row.bits[1];
    }
    m_MessageRoutes[0] = routes[0];
    m_MessageRoutes[1] = routes[1];
    m_RoutesGeneration = registry.GetGeneration();
}

void GameObject::DeliverMessageFrom(size_t first, const MessageRegistry& routes, const MessageIdentifier& message,
    MessageData& data)
{
    const MessageRegistry* registry = &routes;
    int32_t selfID = GetInstanceID();
    // The count is re-read after every delivery: a handler may add or remove
    // components, or destroy this game object altogether.
    for (size_t i = first; i < m_Component.size(); ++i)
    {
        ComponentPair pair = m_Component[i];
        Component* component = pair.component.Get();
        if (component == nullptr || !registry->HasMessageCallback(pair.classID, message))
            continue;
        const MessageHandlerTable* table = registry->GetHandlerTable(pair.classID);
        if (table == nullptr)
            continue;
        MessageHandler handler =
            (size_t)message.messageID < table->handlers.size() ? table->handlers[message.messageID] : nullptr;
        if (handler == nullptr)
            handler = table->genericHandler;
        if (handler == nullptr)
            continue;
        uint32_t destructions = GetObjectDestructionCount();
        handler(static_cast<Object*>(component), message.messageID, data);
        if (!IsObjectStillAlive(this, selfID, destructions))
            return;
    }
}

void GameObject::UpdateMessageMask()
{
    uint32_t oldMask = m_SupportedMessages;
    m_SupportedMessages = 0;
    if (m_IsDestroying)
        return;
    uint32_t mask = 0;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Component* component = m_Component[i].component.Get())
            mask |= component->GetSupportedMessages();
    m_SupportedMessages = mask;
    if (mask == oldMask)
        return;
    int32_t selfID = GetInstanceID();
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Component* component = m_Component[i].component.Get();
        if (component == nullptr)
            continue;
        uint32_t destructions = GetObjectDestructionCount();
        component->SupportedMessagesDidChange(mask);
        if (!IsObjectStillAlive(this, selfID, destructions))
            return;
    }
}

void GameObject::WillDestroyGameObject()
{
    m_IsDestroying = 1;
    int32_t selfID = GetInstanceID();
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        uint32_t destructions = GetObjectDestructionCount();
        if (Component* component = m_Component[i].component.Get())
            component->WillDestroyComponent();
        if (!IsObjectStillAlive(this, selfID, destructions))
            return;
    }
}

bool GameObject::IsActiveInHierarchy() const
{
    if (m_IsActiveCached != 255)
        return m_IsActiveCached != 0;
    return ComputeActiveInHierarchy();
}

bool GameObject::ComputeActiveInHierarchy() const
{
    const int kLoopCheckSteps = 4096;
    // The first game object upward whose value needs no parent: a cached one,
    // an inactive (or persistent) one, or one without a parent game object.
    // Every game object below it is active by itself, so all share its value.
    const GameObject* stop = this;
    bool value = false;
    for (int steps = 0;; ++steps)
    {
        if (stop->m_IsActiveCached != 255)
        {
            value = stop->m_IsActiveCached != 0;
            break;
        }
        value = stop->m_IsActive != 0 && !stop->IsPersistent();
        if (!value)
            break;
        GameObject* parent = ParentGameObject(*stop);
        if (parent == nullptr || parent == this || steps >= Transform::kMaxHierarchyWalk)
            break;
        // A father loop read from a file would keep the walk going; loading
        // cuts such loops, but until then a long walk checks for one.
        if (steps == kLoopCheckSteps)
        {
            int loopLength = 0;
            if (Transform::FindParentLoop(stop->GetTransformComponent(), loopLength))
                break;
        }
        stop = parent;
    }
    const GameObject* walker = this;
    for (int steps = 0; steps <= Transform::kMaxHierarchyWalk; ++steps)
    {
        walker->m_IsActiveCached = value ? 1 : 0;
        if (walker == stop)
            break;
        walker = ParentGameObject(*walker);
        // Every game object up to `stop` was met by the first walk.
        if (walker == nullptr)
            break;
    }
    return value;
}

void GameObject::Activate()
{
    if (IsActiveInHierarchy())
        return;
    m_IsActive = 1;
    ActivateAwakeRecursivelyInternal(0);
}

void GameObject::Deactivate(int deactivateMode)
{
    if (!IsActiveInHierarchy())
    {
        m_IsActive = 0;
        return;
    }
    m_IsActive = 0;
    ActivateAwakeRecursivelyInternal(deactivateMode);
}

void GameObject::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(0);
}

void GameObject::SetActiveRecursively(bool active)
{
    // Pre-order with an explicit stack; the order does not matter for the flag.
    // A usual prefab's walk fits the stack's own room and allocates nothing.
    InlineDynamicArray<Transform*, kWalkReserve> stack(kMemTempAlloc);
    if (Transform* transform = GetTransformComponent())
        stack.push_back(transform);
    for (size_t visits = 0; !stack.empty() && visits < (size_t)Transform::kMaxHierarchyWalk; ++visits)
    {
        Transform* transform = stack.back();
        stack.pop_back();
        if (GameObject* gameObject = transform->GetGameObjectPtr())
            gameObject->m_IsActive = active ? 1 : 0;
        const Transform::TransformComList& children = transform->GetChildrenInternal();
        for (size_t i = children.size(); i-- > 0;)
            if (children[i] != nullptr && children[i] != GetTransformComponent() && children[i]->GetParent() == transform)
                stack.push_back(children[i]);
    }
    m_IsActive = active ? 1 : 0;
    ActivateAwakeRecursivelyInternal(0);
}

namespace
{
// The last walk that found nothing to change, and the count of activation
// inputs it left behind. Activation runs on the main thread only.
struct SettledWalk
{
    const GameObject* root = nullptr;
    int32_t rootID = 0;
    uint32_t inputs = 0;
};
SettledWalk s_SettledWalk;
}

void GameObject::ActivateAwakeRecursivelyInternal(int deactivateMode)
{
    // The queue lives only for this call, as a clone's does: the thread's
    // temporary stack allocator serves it without going to the heap.
    AwakeFromLoadQueue queue(kMemTempAlloc);
    const int32_t selfID = GetInstanceID();
    const bool quiet = ActivateAwakeRecursively(deactivateMode, queue);
    const uint32_t inputs = GetActivationInputChanges();
    queue.AwakeFromLoad(kActivateAwakeFromLoad, false);
    if (quiet && GetActivationInputChanges() == inputs && Object::IDToPointer(selfID) == this)
        s_SettledWalk = SettledWalk{this, selfID, inputs};
    else
        s_SettledWalk = SettledWalk{};
}

bool GameObject::ActivationSettled() const
{
    return s_SettledWalk.root == this && s_SettledWalk.rootID == GetInstanceID() &&
           s_SettledWalk.inputs == GetActivationInputChanges();
}

void GameObject::KeepActivationSettled()
{
    if (s_SettledWalk.root == this)
        s_SettledWalk.inputs = GetActivationInputChanges();
}

bool GameObject::ReactivateAfterParentChange()
{
    if (m_IsActiveCached == 255)
        return false;
    // A subtree whose root keeps its activity, walked last with nothing to
    // change and untouched since, would only be walked through again.
    if (m_IsActivating == 0 && ActivationSettled())
    {
        const uint8_t old = m_IsActiveCached;
        m_IsActiveCached = 255;
        const bool now = IsActiveInHierarchy();
        m_IsActiveCached = old;
        if ((old != 0) == now)
            return true;
    }
    ActivateAwakeRecursivelyInternal(0);
    return true;
}

void GameObject::UpdateActiveGONode()
{
    NoteActivationInputChange();
    m_ActiveGONode.RemoveFromList();
    if (s_ActiveLists == nullptr || !IsActiveInHierarchy())
        return;
    if (m_Tag != 0)
        s_ActiveLists->tagged.push_back(m_ActiveGONode);
    else
        s_ActiveLists->untagged.push_back(m_ActiveGONode);
}

namespace
{
// On a wide level the next children of the walk are known: their transforms
// and game objects are asked for some children ahead, so that the cache
// misses overlap instead of following one another. A transform is asked for
// (its ID, game object, father and children: bytes 8 to 95) long before its
// game object's address is read from it, and the game object for every line
// the walk reads of it (bytes 8 to 15 and 40 to 79). Hints only.
[[gnu::always_inline]] inline void PrefetchChildrenAhead(const Transform::TransformComList& children, size_t next)
{
    const size_t kTransformAhead = 32;
    const size_t kGameObjectAhead = 16;
    if (next + kTransformAhead < children.size())
        PrefetchBytes(children[next + kTransformAhead], 8, 95);
    if (next + kGameObjectAhead < children.size() && children[next + kGameObjectAhead] != nullptr)
        if (const GameObject* gameObject = children[next + kGameObjectAhead]->GetGameObjectPtr())
        {
            __builtin_prefetch(reinterpret_cast<const char*>(gameObject) + 8);
            PrefetchBytes(gameObject, 40, 79);
        }
}

// The activation walk appends each game object that stays active to the end
// of its list, children before parents. A subtree walked again usually finds
// its nodes already there, one after the other: the walk then keeps the run of
// nodes it has appended without moving them, as long as each next one follows
// the last in place, and moves the run only when it must stop (for a node that
// does not follow, before any component code runs, and at the end). A run that
// ends at its list's end is where the appends would have put it.
class PendingAppends
{
public:
    ~PendingAppends() { Flush(); }

    // Appends `node` to `list`, or lets it join the run.
    void Append(GameObjectNode& node, GameObjectList& list)
    {
        if (m_First != nullptr && m_List == &list && node.GetPrev() == m_Last)
        {
            m_Last = &node;
            return;
        }
        Flush();
        if (!node.IsInList())
        {
            NoteActivationInputChange();
            list.push_back(node);
            return;
        }
        m_First = m_Last = &node;
        m_List = &list;
    }

    // Puts the run where the appends would have: each node at the end of the
    // list in turn, unless the run already ends there.
    void Flush()
    {
        if (m_First == nullptr)
            return;
        GameObjectNode* node = m_First;
        GameObjectNode* last = m_Last;
        GameObjectList& list = *m_List;
        m_First = m_Last = nullptr;
        m_List = nullptr;
        if (last->GetNext() == &list.root())
            return;
        for (;;)
        {
            GameObjectNode* next = node->GetNext();
            NoteActivationInputChange();
            list.push_back(*node);
            if (node == last)
                break;
            node = next;
        }
    }

private:
    GameObjectNode* m_First = nullptr;
    GameObjectNode* m_Last = nullptr;
    GameObjectList* m_List = nullptr;
};

// One game object of the activation walk. Objects are held by ID as well: a
// component's Deactivate may destroy any of them.
struct ActivationFrame
{
    GameObject* gameObject;
    int32_t gameObjectID;
    Transform* transform;
    int32_t transformID;
    size_t nextChild;
    // The destruction count at which both were last known alive.
    uint32_t verifiedAt;
    bool changed;
    bool now;
};
}

bool GameObject::ActivateAwakeRecursively(int deactivateMode, AwakeFromLoadQueue& queue)
{
    bool quiet = true;
    InlineDynamicArray<ActivationFrame, kWalkReserve> stack(kMemTempAlloc);
    PendingAppends appends;
    // What UpdateActiveGONode does for a game object found active, through the run.
    auto appendActive = [&](GameObject& gameObject) {
        if (s_ActiveLists == nullptr || !gameObject.IsActiveInHierarchy())
        {
            appends.Flush();
            gameObject.UpdateActiveGONode();
            return;
        }
        appends.Append(gameObject.m_ActiveGONode, gameObject.m_Tag != 0 ? s_ActiveLists->tagged : s_ActiveLists->untagged);
    };

    // `parent`, when given, is the game object that the active state of
    // `gameObject` depends on (the one of its transform's father).
    auto enter = [&](GameObject* gameObject, const GameObject* parent) {
        if (gameObject->m_IsActivating)
        {
            quiet = false;
            LogObjectError("GameObject is already being activated or deactivated.", gameObject->GetInstanceID());
            return;
        }
        gameObject->m_IsActivating = 1;
        uint8_t old = gameObject->m_IsActiveCached;
        bool changed;
        bool now;
        if (parent != nullptr && parent != gameObject && parent->m_IsActiveCached != 255)
        {
            // What ComputeActiveInHierarchy finds when the parent's value is
            // known, as it is for every game object the walk enters below its
            // parent.
            now = gameObject->m_IsActive != 0 && !gameObject->IsPersistent() && parent->m_IsActiveCached != 0;
            gameObject->m_IsActiveCached = now ? 1 : 0;
        }
        else
        {
            NoteActivationInputChange();
            gameObject->m_IsActiveCached = 255;
            now = gameObject->IsActiveInHierarchy();
        }
        changed = old == 255 || (old != 0) != now;
        if (changed)
            quiet = false;
        ActivationFrame frame;
        frame.gameObject = gameObject;
        frame.gameObjectID = gameObject->GetInstanceID();
        frame.transform = gameObject->GetTransformComponent();
        frame.transformID = frame.transform != nullptr ? frame.transform->GetInstanceID() : 0;
        frame.nextChild = 0;
        frame.verifiedAt = GetObjectDestructionCount();
        frame.changed = changed;
        frame.now = now;
        stack.push_back(frame);
    };

    enter(this, nullptr);
    // Damaged child lists may name one child many times; the walk stops
    // descending after as many visits as a sound hierarchy could need.
    int visits = 1;
    while (!stack.empty())
    {
        ActivationFrame& top = stack.back();
        if (!IsObjectStillAlive(top.gameObject, top.gameObjectID, top.verifiedAt))
        {
            stack.pop_back();
            continue;
        }
        Transform* transform = top.transform;
        if (transform != nullptr && !IsObjectStillAlive(transform, top.transformID, top.verifiedAt))
            transform = top.transform = nullptr;
        top.verifiedAt = GetObjectDestructionCount();
        if (transform != nullptr && top.nextChild < transform->GetChildrenInternal().size())
        {
            const Transform::TransformComList& children = transform->GetChildrenInternal();
            PrefetchChildrenAhead(children, top.nextChild);
            Transform* child = children[top.nextChild++];
            // A child transform without a game object has nothing to activate;
            // a child that names another father is not ours to walk.
            if (child != nullptr && child->GetParent() == transform && child->GetGameObjectPtr() != nullptr &&
                visits < Transform::kMaxHierarchyWalk)
            {
                ++visits;
                GameObject* childObject = child->GetGameObjectPtr();
                const GameObject* parentObject =
                    childObject->GetTransformComponent() == child ? transform->GetGameObjectPtr() : nullptr;
                // A leaf whose state stays what it was calls nothing and has
                // nothing below it: its whole visit (state, then list node)
                // is done here, without a frame. Its being-activated byte
                // would be set and cleared with nothing run between.
                if (parentObject != nullptr && parentObject != childObject && parentObject->m_IsActiveCached != 255 &&
                    childObject->m_IsActivating == 0 && childObject->m_IsActiveCached != 255 &&
                    child->GetChildrenInternal().empty())
                {
                    const bool now = childObject->m_IsActive != 0 && !childObject->IsPersistent() &&
                                     parentObject->m_IsActiveCached != 0;
                    if ((childObject->m_IsActiveCached != 0) == now)
                    {
                        if (now)
                            appendActive(*childObject);
                        else
                        {
                            appends.Flush();
                            NoteActivationInputChange();
                            childObject->m_ActiveGONode.RemoveFromList();
                        }
                        continue;
                    }
                }
                appends.Flush();
                enter(childObject, parentObject);
            }
            continue;
        }

        ActivationFrame frame = top;
        stack.pop_back();
        GameObject* gameObject = frame.gameObject;
        if (frame.changed)
        {
            appends.Flush();
            Container& list = gameObject->m_Component;
            for (size_t i = 0; i < list.size(); ++i)
            {
                Component* component = list[i].component.Get();
                if (component == nullptr)
                    continue;
                if (frame.now)
                {
                    component->SetGameObjectInternal(gameObject);
                    queue.Add(*component);
                }
                else
                {
                    component->Deactivate(deactivateMode);
                    if (!IsObjectStillAlive(gameObject, frame.gameObjectID, frame.verifiedAt))
                        break;
                }
            }
            if (!IsObjectStillAlive(gameObject, frame.gameObjectID, frame.verifiedAt))
                continue;
        }
        if (frame.now)
            appendActive(*gameObject);
        else
        {
            appends.Flush();
            NoteActivationInputChange();
            gameObject->m_ActiveGONode.RemoveFromList();
        }
        gameObject->m_IsActivating = 0;
    }
    appends.Flush();
    return quiet;
}

int GameObject::CheckTransformConsistency(bool preferLater, bool allowPrefab)
{
    int found = 0;
    Transform* kept = nullptr;
    bool copied = false;
    for (size_t i = 0; i < m_Component.size();)
    {
        const ComponentPair& pair = m_Component[i];
        Component* component = pair.component.Get();
        if (component == nullptr || !IsTransformClassID(pair.classID))
        {
            ++i;
            continue;
        }
        ++found;
        Transform* later = static_cast<Transform*>(component);
        if (kept == nullptr)
        {
            kept = later;
            ++i;
            continue;
        }
        if (!allowPrefab && IsPersistent())
            return found;
        int keptClass = kept->GetClassIDFromFlags();
        if (keptClass == pair.classID || copied)
        {
            MergeTransformInto(*later, *kept, false);
            EraseComponentAt(m_Component, i);
            MarkComponentListChanged();
            later->SetGameObjectInternal(nullptr);
            DeleteObject(later);
        }
        else if (keptClass == kRectTransformClassID && !preferLater)
        {
            MergeTransformInto(*later, *kept, true);
            copied = true;
            EraseComponentAt(m_Component, i);
            MarkComponentListChanged();
            later->SetGameObjectInternal(nullptr);
            DeleteObject(later);
        }
        else
        {
            MergeTransformInto(*kept, *later, true);
            copied = true;
            int keptIndex = GetComponentIndex(kept);
            EraseComponentAt(m_Component, (size_t)keptIndex);
            MarkComponentListChanged();
            kept->SetGameObjectInternal(nullptr);
            DeleteObject(kept);
            kept = later;
            // `later` moved down into the place the erase freed.
        }
    }

    if (kept == nullptr)
    {
        LogObjectError("Transform component could not be found on game object. Adding one!", GetInstanceID());
        AddComponent(*this, Transform::kClassID, nullptr, nullptr);
        kept = GetTransformComponent();
    }
    int index = kept != nullptr ? GetComponentIndex(kept) : -1;
    if (index > 0)
    {
        ComponentPair pair = m_Component[index];
        EraseComponentAt(m_Component, (size_t)index);
        MarkComponentListChanged();
        InsertComponentAtFront(m_Component, pair);
        MarkComponentListChanged();
    }
    return found;
}

void GameObject::CheckConsistency()
{
    int32_t selfID = GetInstanceID();

    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        int32_t id = m_Component[i].component.GetInstanceID();
        for (size_t j = i + 1; j < m_Component.size();)
        {
            if (m_Component[j].component.GetInstanceID() != id)
            {
                ++j;
                continue;
            }
            LogObjectError(FormatString("Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                               GetClassName(), GetName(), Object::ClassIDToName(m_Component[j].classID)),
                selfID);
            EraseComponentAt(m_Component, j);
            MarkComponentListChanged();
        }
    }

    for (size_t i = 0; i < m_Component.size();)
    {
        const ComponentPair& pair = m_Component[i];
        int32_t id = pair.component.GetInstanceID();
        if (pair.component.Get() != nullptr && IsObjectAvailable(id))
        {
            ++i;
            continue;
        }
        // 17 is the ID of a class this system does not register, kept so stored
        // data behaves as written.
        if (pair.classID == 17)
        {
            if (id != 0)
                UnloadPersistentObject(id);
        }
        else
        {
            LogObjectError(FormatString("Component %s could not be loaded when loading game object. Cleaning up!",
                               Object::ClassIDToName(pair.classID)),
                selfID);
        }
        EraseComponentAt(m_Component, i);
        MarkComponentListChanged();
    }

    for (ComponentPair& pair : m_Component)
        pair.classID = pair.component.Get()->GetClassIDFromFlags();
    MarkComponentListChanged();

    for (size_t i = 0; i < m_Component.size();)
    {
        const ComponentPair& pair = m_Component[i];
        Component* component = pair.component.Get();
        if (component == nullptr)
        {
            LogObjectError(FormatString("Failed to load component (%s)! Removing it!", Object::ClassIDToName(pair.classID)),
                selfID);
            EraseComponentAt(m_Component, i);
            MarkComponentListChanged();
            continue;
        }
        GameObject* owner = component->GetGameObjectPtr();
        if (owner == this)
        {
            ++i;
            continue;
        }
        if (owner == nullptr)
        {
            LogObjectError(
                FormatString("Component (%s) has a broken GameObject reference. Fixing!", component->GetClassName()),
                selfID);
            component->SetGameObjectInternal(this);
            ++i;
            continue;
        }
        LogObjectError(FormatString("Failed to load component (%s)! Removing it!", component->GetClassName()), selfID);
        EraseComponentAt(m_Component, i);
        MarkComponentListChanged();
        component->SetHideFlags(61);
    }

    if (CheckTransformConsistency(false, false) > 1)
    {
        if (IsPersistent())
            LogObjectError("Prefab has multiple Transform components! Removing them automatically would not be safe.",
                selfID);
        else
            LogObjectError("GameObject has multiple Transform components! Merged into single one.", selfID);
    }
}
IMPLEMENT_OBJECT_SERIALIZE(GameObject)
}
