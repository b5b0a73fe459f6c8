#include "Runtime/Objects/Transform.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Prefetch.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectRegistryStorage.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
// Handlers run by a walk may destroy transforms further down the walk. Each
// stacked entry remembers the object destruction count when it was pushed;
// only when the count has moved since is it looked up again by ID.
struct WalkEntry
{
    Transform* transform;
    // The transform's game object when pushed: a prefetch hint only, read
    // through only while nothing was destroyed since the push.
    GameObject* gameObjectHint;
    int32_t instanceID;
    uint32_t mask;
    uint32_t destructionsAtPush;
    // An ancestor in this walk re-ran the activation walk, which already
    // re-evaluated this game object.
    bool activityReevaluated = false;
};

// Most walks never hold more than a few entries: their stack starts in the
// caller's frame and reaches the heap only beyond that, so a transform that
// moves every step costs no allocation to tell.
constexpr size_t kFrameWalkEntries = 32;
struct FrameWalkStack
{
    FrameWalkStack() : stack(kMemTempAlloc)
    {
        stack.assign_external(entries, entries + kFrameWalkEntries);
        stack.clear();
    }
    FrameWalkStack(const FrameWalkStack&) = delete;
    FrameWalkStack& operator=(const FrameWalkStack&) = delete;

    WalkEntry entries[kFrameWalkEntries];
    dynamic_array<WalkEntry> stack;
};

bool StillAlive(const WalkEntry& entry)
{
    return IsObjectStillAlive(entry.transform, entry.instanceID, entry.destructionsAtPush);
}

// The walks pop from the back, so on a wide level the next entries are
// known: their transforms, game objects and component lists are asked for a
// few pops ahead, and the cache misses of one level overlap instead of
// following one another. Each object is asked for well before anything of it
// is read (a read of an object not yet arrived would stall the walk here),
// and for every line holding what the walk reads of it. Hints only: a game
// object is read through (for the address of its list) only when nothing
// was destroyed since its entry was pushed.
constexpr size_t kPrefetchTransformAhead = 32;
constexpr size_t kPrefetchGameObjectAhead = 16;
constexpr size_t kPrefetchComponentsAhead = 8;

// The one message a walk sends, whose receivers' component lists are the
// only ones it reads (see GameObject::KnownToRouteNowhere); none when the walk
// may read any list.
struct WalkMessage
{
    int messageID = -1;
    uint32_t registryGeneration = 0;
};

void PrefetchAhead(const dynamic_array<WalkEntry>& stack, WalkMessage message = {})
{
    const size_t size = stack.size();
    if (size <= kPrefetchComponentsAhead)
        return;
    // What a walk reads of a transform when it gets there lies in its bytes
    // 40 to 95 (its ID was read with its father when it was pushed); of a
    // game object, a message's routing reads bytes 8 to 15 and 80 to 127.
    if (size > kPrefetchTransformAhead)
        PrefetchBytes(stack[size - 1 - kPrefetchTransformAhead].transform, 40, 95);
    if (size > kPrefetchGameObjectAhead)
        if (const GameObject* gameObject = stack[size - 1 - kPrefetchGameObjectAhead].gameObjectHint)
        {
            __builtin_prefetch(reinterpret_cast<const char*>(gameObject) + 8);
            PrefetchBytes(gameObject, 80, 127);
        }
    const WalkEntry& entry = stack[size - 1 - kPrefetchComponentsAhead];
    const GameObject* gameObject = entry.gameObjectHint;
    if (gameObject != nullptr && entry.destructionsAtPush == GetObjectDestructionCount())
        if (!gameObject->KnownToRouteNowhere(message.messageID, message.registryGeneration))
            __builtin_prefetch(gameObject->GetComponentContainerInternal().data());
}

// Pushes the children that name `parent` as their father, last first, so
// they pop in order. A downward walk can only come round in a circle through
// a father loop that holds its start, so the start is never pushed again.
void PushChildrenOf(dynamic_array<WalkEntry>& stack, const Transform* start, Transform& parent, uint32_t mask,
    bool activityReevaluated)
{
    // Every child's father, ID and game object are read here, one after the
    // other: the children are asked for a few ahead so that a wide level's
    // misses overlap.
    constexpr size_t kChildrenAhead = 16;
    const uint32_t destructions = GetObjectDestructionCount();
    const Transform::TransformComList& children = parent.GetChildrenInternal();
    for (size_t i = children.size(); i-- > 0;)
    {
        if (i >= kChildrenAhead)
            PrefetchBytes(children[i - kChildrenAhead], 8, 55);
        Transform* child = children[i];
        if (child != nullptr && child != start && child->GetParent() == &parent)
            stack.push_back(
                {child, child->GetGameObjectPtr(), child->GetInstanceID(), mask, destructions, activityReevaluated});
    }
}

// Most transforms a walk meets have no children: that is told here, without a call.
inline void PushChildren(dynamic_array<WalkEntry>& stack, const Transform* start, Transform& parent, uint32_t mask,
    bool activityReevaluated = false)
{
    if (!parent.GetChildrenInternal().empty())
        PushChildrenOf(stack, start, parent, mask, activityReevaluated);
}

void SendToGameObject(Transform& transform, const MessageIdentifier& message)
{
    if (GameObject* gameObject = transform.GetGameObjectPtr())
    {
        MessageData data;
        gameObject->SendMessage(message, data);
    }
}

// Keeps the FindChildByPath depth counter raised for the duration of one call.
int s_FindChildDepth = 0;
struct FindDepthScope
{
    FindDepthScope() { ++s_FindChildDepth; }
    ~FindDepthScope() { --s_FindChildDepth; }
};
constexpr int kMaxFindChildDepth = 2000;

bool SegmentEquals(const char* name, const char* segment, size_t length)
{
    return std::strlen(name) == length && std::memcmp(name, segment, length) == 0;
}

void NormalizeOrIdentity(Quaternionf& q)
{
    float length = Magnitude(q);
    if (length < 0.00001f)
        q = Quaternionf::identity();
    else
        q = Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

float FiniteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

void EraseChildAt(Transform::TransformComList& children, size_t index)
{
    NoteActivationInputChange();
    Transform** data = children.data();
    std::memmove(data + index, data + index + 1, (children.size() - index - 1) * sizeof(Transform*));
    children.resize_uninitialized(children.size() - 1);
}
}

Transform::Transform(MemoryLabel label)
    : Component(label), m_Father(nullptr), m_Scene(nullptr), m_Children(label), m_HasChangeListener(false),
      m_CachedTransformType(0), m_HasCachedMatrix(false), m_HasChanged(true), m_PendingChanges(0x0B), m_ScaleClass(0),
      m_LocalRotation(Quaternionf::identity()), m_LocalPosition(Vector3f::zero), m_LocalScale(Vector3f::one),
      m_CachedLocalToWorld(Matrix4x4f::Identity())
{
    m_SceneRootNode.owner = this;
}

Transform::~Transform()
{
    UnlinkSceneRootNode(*this);
    NoteActivationInputChange();
    m_Children.clear_dealloc();
}

void Transform::MainThreadCleanup()
{
    UnlinkSceneRootNode(*this);
    Component::MainThreadCleanup();
}

void Transform::UnlinkFromSceneList(int flag)
{
    (void)flag;
    UnlinkSceneRootNode(*this);
}

void Transform::LinkToSceneAsRoot(KemraScene* scene)
{
    if (scene != nullptr && m_Father == nullptr && !IsPersistent())
        scene->LinkRoot(*this);
}

bool Transform::FindParentLoop(const Transform* start, int& loopLength)
{
    // Brent's cycle search: the tortoise jumps to the hare at powers of two.
    if (start == nullptr)
        return false;
    const Transform* tortoise = start;
    const Transform* hare = start->m_Father;
    int power = 1;
    int length = 1;
    while (hare != tortoise)
    {
        if (hare == nullptr)
            return false;
        if (power == length)
        {
            tortoise = hare;
            power *= 2;
            length = 0;
        }
        hare = hare->m_Father;
        ++length;
    }
    loopLength = length;
    return true;
}

bool Transform::CutParentLoop()
{
    int loopLength = 0;
    if (m_Father == nullptr || !FindParentLoop(this, loopLength))
        return false;
    // Only a loop that comes back here is ours to cut; one further up is cut
    // when its own members are checked.
    const Transform* walker = this;
    for (int steps = 0; steps < loopLength; ++steps)
        walker = walker->m_Father;
    {
        if (walker == this)
        {
            Transform* father = m_Father;
            for (size_t i = father->m_Children.size(); i-- > 0;)
                if (father->m_Children[i] == this)
                    EraseChildAt(father->m_Children, i);
            m_Father = nullptr;
            LogString("CheckConsistency: Transform parent chain forms a loop; detached from its parent", 0, __FILE__,
                __LINE__, kLogModeError, GetInstanceID());
            return true;
        }
    }
    return false;
}

void Transform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Component::AwakeFromLoad(mode);
    CutParentLoop();
    if (mode == kDefaultAwakeFromLoad)
    {
        InvalidateMatrixCache();
        RecalculateScaleClass();
        SendTransformChanged(TransformChange::Position | TransformChange::Rotation | TransformChange::Scale |
                             TransformChange::FromLayout);
    }
    if (!m_SceneRootNode.IsLinked())
        LinkToSceneAsRoot(GetRuntimeSceneManager().GetSceneForNewRoots());
}

void Transform::Reset()
{
    Component::Reset();
    m_LocalRotation = Quaternionf::identity();
    m_LocalPosition = Vector3f::zero;
    m_LocalScale = Vector3f::one;
    RecalculateScaleClass();
    m_HasCachedMatrix = false;
    m_HasChanged = true;
    if (GetGameObjectPtr() != nullptr)
        SendTransformChanged(TransformChange::Position | TransformChange::Rotation | TransformChange::Scale);
}

void Transform::CheckConsistency()
{
    Component::CheckConsistency();

    for (int i = 0; i < 4; ++i)
        m_LocalRotation[i] = FiniteOrZero(m_LocalRotation[i]);
    for (int i = 0; i < 3; ++i)
    {
        m_LocalPosition[i] = FiniteOrZero(m_LocalPosition[i]);
        m_LocalScale[i] = FiniteOrZero(m_LocalScale[i]);
    }
    NormalizeOrIdentity(m_LocalRotation);

    CutParentLoop();
    if (m_Father != nullptr && m_Father->FindChild(this) == m_Father->m_Children.size())
    {
        NoteActivationInputChange();
        m_Father->m_Children.push_back(this);
    }

    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
        {
            LogString("CheckConsistency: Transform child can't be loaded", 0, __FILE__, __LINE__, kLogModeError,
                GetInstanceID());
            EraseChildAt(m_Children, i);
            continue;
        }
        if (child->m_Father != this)
        {
            LogString("CheckConsistency: Transform child has another parent", 0, __FILE__, __LINE__, kLogModeError,
                child->GetInstanceID());
            EraseChildAt(m_Children, i);
            continue;
        }
        bool removed = false;
        for (size_t j = i + 1; j < m_Children.size();)
        {
            if (m_Children[j] == child)
            {
                EraseChildAt(m_Children, j);
                removed = true;
            }
            else
                ++j;
        }
        if (removed)
            LogString("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent",
                0, __FILE__, __LINE__, kLogModeError, child->GetInstanceID());
        ++i;
    }
    RecalculateScaleClass();
}

uint32_t Transform::GetMessageMask()
{
    GameObject* gameObject = GetGameObjectPtr();
    const MessageRegistry* registry = GetMessageRegistry();
    if (gameObject == nullptr || registry == nullptr)
        return 0;
    return registry->ComponentHandlesAny(*gameObject, kTransformChanged) ? 8 : 0;
}

void Transform::MessageMaskChanged(uint32_t mask)
{
    m_HasChangeListener = (mask & 8) != 0;
}

bool Transform::SetParent(Transform* newParent, int options)
{
    Transform* oldParent = m_Father;
    if (oldParent == newParent)
        return true;

    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsDestroying())
        return false;
    if (newParent != nullptr && newParent->GetGameObjectPtr() != nullptr && newParent->GetGameObjectPtr()->IsDestroying())
        return false;
    for (Transform* parent : {oldParent, newParent})
    {
        if (parent != nullptr && parent->GetGameObjectPtr() != nullptr && parent->GetGameObjectPtr()->IsActivating())
        {
            LogString("Cannot change GameObject hierarchy while activating or deactivating the parent.", 0, __FILE__,
                __LINE__, kLogModeError, GetInstanceID());
            return false;
        }
    }
    // A transform cannot go below itself or a descendant; a father loop
    // above the new parent is refused as well.
    {
        int steps = 0;
        for (const Transform* walker = newParent; walker != nullptr; walker = walker->m_Father)
            if (walker == this || ++steps > kMaxHierarchyWalk)
                return false;
    }

    const bool notify = (options & kDisableTransformMessage) == 0;
    const bool keepWorld = (options & kWorldPositionStays) != 0;
    const int32_t selfID = GetInstanceID();
    const int32_t oldID = oldParent != nullptr ? oldParent->GetInstanceID() : 0;
    const int32_t newID = newParent != nullptr ? newParent->GetInstanceID() : 0;
    const uint32_t destructions = GetObjectDestructionCount();
    auto alive = [&](const Transform* t, int32_t id) { return t == nullptr || IsObjectStillAlive(t, id, destructions); };

    if (notify)
    {
        SendBeforeParentChanged();
        // A handler may have destroyed any of the three.
        if (!alive(this, selfID) || !alive(oldParent, oldID) || !alive(newParent, newID))
            return false;
    }

    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldRotationAndScale;
    if (keepWorld)
    {
        GetPositionAndRotation(worldPosition, worldRotation);
        worldRotationAndScale = GetWorldRotationAndScale();
        BeginKeepWorldPose();
    }

    // The two child lists changed here lie outside this subtree: an
    // activation walk that had nothing left to do below this game object
    // still has nothing to do after them.
    const bool settled =
        gameObject != nullptr && gameObject->GetTransformComponent() == this && gameObject->ActivationSettled();
    if (oldParent != nullptr)
        oldParent->RemoveChild(this);
    if (newParent != nullptr)
    {
        NoteActivationInputChange();
        newParent->m_Children.push_back(this);
    }
    m_Father = newParent;
    if (settled)
        gameObject->KeepActivationSettled();

    if (notify)
    {
        if (keepWorld)
        {
            SetPositionAndRotationNoNotify(worldPosition, worldRotation);
            SetWorldScaleFromMatrix(worldRotationAndScale);
            EndKeepWorldPose();
            SendTransformChanged(TransformChange::Parent);
        }
        else
        {
            SendTransformChanged(TransformChange::Parent | TransformChange::Scale | TransformChange::Rotation |
                                 TransformChange::Position);
        }
        if (oldParent != nullptr && alive(oldParent, oldID))
            SendToGameObject(*oldParent, kTransformChildrenChanged);
        if (newParent != nullptr && alive(newParent, newID))
            SendToGameObject(*newParent, kTransformChildrenChanged);
        if (!alive(this, selfID))
            return false;
    }

    if (oldParent == nullptr)
        UnlinkFromSceneList(0);
    else if (newParent == nullptr)
        LinkToSceneAsRoot(GetRuntimeSceneManager().GetActiveScene());

    // The notification walk has already invalidated the same subtree.
    if (!notify)
        InvalidateMatrixCache();
    return true;
}

void Transform::RemoveFromParent(int mode)
{
    Transform* parent = m_Father;
    if (parent == nullptr)
        return;
    const bool notify = mode == 1 && GetGameObjectPtr() != nullptr;
    const int32_t selfID = GetInstanceID();
    const int32_t parentID = parent->GetInstanceID();
    const uint32_t destructions = GetObjectDestructionCount();
    if (notify)
    {
        SendBeforeParentChanged();
        if (!IsObjectStillAlive(this, selfID, destructions) || !IsObjectStillAlive(parent, parentID, destructions))
            return;
    }
    parent->RemoveChild(this);
    if (notify)
    {
        SendTransformChanged(TransformChange::Parent);
        if (IsObjectStillAlive(parent, parentID, destructions))
            SendToGameObject(*parent, kTransformChildrenChanged);
    }
}

void Transform::SendTransformChanged(uint32_t mask, bool tellGameObject)
{
    // Most transforms told of a change are leaves that moved: nothing is
    // walked for them. A change of parent always takes the walk below.
    constexpr uint32_t kWalkedChanges = TransformChange::Parent | TransformChange::Unnamed80;
    if (m_Children.empty() && ((mask | m_PendingChanges) & kWalkedChanges) == 0)
    {
        const uint32_t pending = m_PendingChanges;
        m_PendingChanges = 0;
        m_HasCachedMatrix = false;
        m_HasChanged = true;
        GameObject* gameObject = GetGameObjectPtr();
        if (gameObject == nullptr || !m_HasChangeListener || !tellGameObject)
            return;
        const uint32_t full = mask | pending;
        const int32_t selfID = GetInstanceID();
        const uint32_t destructions = GetObjectDestructionCount();
        MessageData data;
        data.type = MessageIdentifier::kIntParameter;
        data.data = (intptr_t)(pending != 0 ? (full & ~(uint32_t)TransformChange::Inherited) : full);
        gameObject->SendMessage(kTransformChanged, data);
        // A handler may have given the transform children: the walk tells
        // them, as it tells the children of any moved parent.
        if (!m_Children.empty() && IsObjectStillAlive(this, selfID, destructions))
            SendTransformChangedWalk(full, false);
        return;
    }
    SendTransformChangedWalk(mask, tellGameObject);
}

void Transform::SendTransformChangedWalk(uint32_t mask, bool tellGameObject)
{
    // Every descendant is told its parent changed; while no object of a
    // class that takes the message exists there is no one to tell. A handler
    // further up the walk may create one: the answer is asked again then.
    const MessageRegistry* registry = GetMessageRegistry();
    uint32_t insertionsAtCheck = GetObjectMapInsertionCount();
    bool parentChangeMayReach =
        registry != nullptr && registry->MayReachAnyGameObject(kTransformParentChanged.messageID);
    FrameWalkStack frameStack;
    dynamic_array<WalkEntry>& stack = frameStack.stack;
    stack.push_back({this, GetGameObjectPtr(), GetInstanceID(), mask, GetObjectDestructionCount()});
    for (int visits = 0; !stack.empty() && visits < kMaxHierarchyWalk; ++visits)
    {
        WalkEntry entry = stack.back();
        stack.pop_back();
        PrefetchAhead(stack);
        if (!StillAlive(entry))
            continue;
        Transform& t = *entry.transform;

        uint32_t pending = t.m_PendingChanges;
        t.m_PendingChanges = 0;
        t.m_HasCachedMatrix = false;
        t.m_HasChanged = true;
        uint32_t full = entry.mask | pending;
        uint32_t own = pending != 0 ? (full & ~(uint32_t)TransformChange::Inherited) : full;
        uint32_t childMask = full | TransformChange::Position | TransformChange::Inherited;

        // A transform without a game object has nobody to tell, and the
        // activation walk does not pass through it.
        GameObject* gameObject = t.GetGameObjectPtr();
        bool reevaluated = entry.activityReevaluated && gameObject != nullptr;
        if (gameObject != nullptr)
        {
            const int32_t gameObjectID = gameObject->GetInstanceID();
            const uint32_t destructions = GetObjectDestructionCount();
            if (t.m_HasChangeListener && (tellGameObject || &t != this))
            {
                MessageData data;
                data.type = MessageIdentifier::kIntParameter;
                data.data = (intptr_t)own;
                gameObject->SendMessage(kTransformChanged, data);
            }
            if ((own & TransformChange::Parent) != 0 || ((own & TransformChange::Unnamed80) != 0 && t.m_HasChangeListener))
            {
                // One activation walk covers the whole subtree: running it
                // again below would find nothing changed, at quadratic cost.
                if (!reevaluated && IsObjectStillAlive(gameObject, gameObjectID, destructions))
                    reevaluated = gameObject->ReactivateAfterParentChange();
                if (!parentChangeMayReach && registry != nullptr && GetObjectMapInsertionCount() != insertionsAtCheck)
                {
                    insertionsAtCheck = GetObjectMapInsertionCount();
                    parentChangeMayReach = registry->MayReachAnyGameObject(kTransformParentChanged.messageID);
                }
                if (parentChangeMayReach && IsObjectStillAlive(gameObject, gameObjectID, destructions))
                {
                    MessageData data;
                    gameObject->SendMessage(kTransformParentChanged, data);
                }
            }
            if (!IsObjectStillAlive(&t, entry.instanceID, destructions))
                continue;
        }
        PushChildren(stack, this, t, childMask, reevaluated);
    }
}

void Transform::SendBeforeParentChanged()
{
    MessageData data;
    BroadcastMessageToHierarchy(kBeforeTransformParentChanged, data);
}

void Transform::BroadcastMessageToHierarchy(const MessageIdentifier& message, MessageData& data)
{
    // Without an object of a class that takes the message no game object
    // has a receiver, and no handler runs that could make one: nothing to walk.
    const MessageRegistry* registry = GetMessageRegistry();
    if (registry == nullptr || !registry->MayReachAnyGameObject(message.messageID))
        return;
    WalkMessage walkMessage = {message.messageID, registry->GetGeneration()};
    FrameWalkStack frameStack;
    dynamic_array<WalkEntry>& stack = frameStack.stack;
    stack.push_back({this, GetGameObjectPtr(), GetInstanceID(), 0, GetObjectDestructionCount()});
    for (int visits = 0; !stack.empty() && visits < kMaxHierarchyWalk; ++visits)
    {
        WalkEntry entry = stack.back();
        stack.pop_back();
        PrefetchAhead(stack, walkMessage);
        if (!StillAlive(entry))
            continue;
        if (GameObject* gameObject = entry.transform->GetGameObjectPtr())
        {
            const uint32_t destructions = GetObjectDestructionCount();
            gameObject->SendMessage(message, data);
            if (!IsObjectStillAlive(entry.transform, entry.instanceID, destructions))
                continue;
        }
        PushChildren(stack, this, *entry.transform, 0);
    }
}

void Transform::InvalidateMatrixCache()
{
    FrameWalkStack frameStack;
    dynamic_array<WalkEntry>& stack = frameStack.stack;
    stack.push_back({this, nullptr, 0, 0, 0});
    for (int visits = 0; !stack.empty() && visits < kMaxHierarchyWalk; ++visits)
    {
        Transform& t = *stack.back().transform;
        stack.pop_back();
        t.m_HasCachedMatrix = false;
        t.m_HasChanged = true;
        PushChildren(stack, this, t, 0);
    }
}

size_t Transform::FindChild(const Transform* child) const
{
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i] == child)
            return i;
    return m_Children.size();
}

void Transform::RemoveChild(Transform* child)
{
    size_t index = FindChild(child);
    if (index != m_Children.size())
        EraseChildAt(m_Children, index);
}

void Transform::DetachChildren()
{
    while (!m_Children.empty())
    {
        size_t before = m_Children.size();
        Transform* child = m_Children[0];
        if (child == nullptr || child->m_Father != this || !child->SetParent(nullptr, kWorldPositionStays))
        {
            // A refused or foreign entry would be met again forever.
            if (m_Children.size() == before && !m_Children.empty() && m_Children[0] == child)
                break;
        }
    }
}

Transform& Transform::GetRoot()
{
    Transform* root = this;
    for (int steps = 0; root->m_Father != nullptr && steps < kMaxHierarchyWalk; ++steps)
        root = root->m_Father;
    return *root;
}

bool Transform::IsChildOf(const Transform& ancestor) const
{
    int steps = 0;
    for (const Transform* t = this; t != nullptr && steps <= kMaxHierarchyWalk; t = t->m_Father, ++steps)
        if (t == &ancestor)
            return true;
    return false;
}

int Transform::GetDepth() const
{
    int depth = 0;
    for (const Transform* t = m_Father; t != nullptr && depth < kMaxHierarchyWalk; t = t->m_Father)
        ++depth;
    return depth;
}

Transform* Transform::FindChildByPath(const char* path, bool onlyActive)
{
    FindDepthScope scope;
    if (s_FindChildDepth > kMaxFindChildDepth)
        return nullptr;
    if (path[0] == '\0')
        return this;
    if (path[0] == '.' && path[1] == '.')
    {
        if (path[2] == '\0')
            return m_Father;
        if (path[2] == '/')
            return m_Father != nullptr ? m_Father->FindChildByPath(path + 3, false) : nullptr;
    }
    if (path[0] == '/')
        return FindGameObjectByPath(path);

    const char* slash = std::strchr(path, '/');
    size_t length = slash != nullptr ? (size_t)(slash - path) : std::strlen(path);
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i];
        if (child == nullptr || child->m_Father != this)
            continue;
        GameObject* gameObject = child->GetGameObjectPtr();
        if (onlyActive && (gameObject == nullptr || !gameObject->IsActiveInHierarchy()))
            continue;
        if (!SegmentEquals(child->GetName(), path, length))
            continue;
        if (slash == nullptr)
            return child;
        if (Transform* found = child->FindChildByPath(slash + 1, false))
            return found;
    }
    return nullptr;
}

Transform* FindGameObjectByPath(const char* path)
{
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return nullptr;
    const bool anchored = path[0] == '/';
    if (anchored)
        ++path;
    if (path[0] == '\0')
        return nullptr;
    const char* slash = std::strchr(path, '/');
    size_t length = slash != nullptr ? (size_t)(slash - path) : std::strlen(path);
    for (GameObjectList* list : {&lists->tagged, &lists->untagged})
    {
        for (GameObjectList::iterator it = list->begin(); it != list->end(); ++it)
        {
            GameObject* gameObject = it->GetData();
            if (!SegmentEquals(gameObject->GetName(), path, length))
                continue;
            Transform* transform = gameObject->GetTransformComponent();
            if (transform == nullptr || (anchored && transform->GetParent() != nullptr))
                continue;
            if (slash == nullptr)
                return transform;
            if (Transform* found = transform->FindChildByPath(slash + 1, true))
                return found;
        }
    }
    return nullptr;
}

std::string Transform::CalculateTransformPath(const Transform* root) const
{
    std::string path;
    int steps = 0;
    for (const Transform* t = this; t != nullptr && t != root && steps <= kMaxHierarchyWalk; t = t->m_Father, ++steps)
    {
        if (path.empty())
            path = t->GetName();
        else
            path = std::string(t->GetName()) + "/" + path;
    }
    return path;
}

void MergeTransformInto(Transform& removed, Transform& kept, bool copyValues)
{
    kept.m_HasChangeListener = removed.m_HasChangeListener;

    if (Transform* parent = removed.m_Father)
    {
        if (kept.m_Father == nullptr)
        {
            kept.UnlinkFromSceneList(1);
            size_t index = parent->FindChild(&removed);
            NoteActivationInputChange();
            if (index != parent->m_Children.size())
                parent->m_Children[index] = &kept;
            else
                parent->m_Children.push_back(&kept);
            kept.m_Father = parent;
        }
        else
        {
            parent->RemoveChild(&removed);
        }
        removed.m_Father = nullptr;
    }

    for (Transform* child : removed.m_Children)
    {
        if (child == nullptr || kept.FindChild(child) != kept.m_Children.size())
            continue;
        NoteActivationInputChange();
        kept.m_Children.push_back(child);
        child->m_Father = &kept;
    }
    NoteActivationInputChange();
    removed.m_Children.clear_dealloc();

    if (copyValues)
    {
        kept.m_LocalPosition = removed.m_LocalPosition;
        if (RectTransform* rect = ToRectTransform(&kept))
            rect->SetAnchoredPosition(Vector2f(removed.m_LocalPosition.x, removed.m_LocalPosition.y));
        kept.m_LocalRotation = removed.m_LocalRotation;
        kept.m_LocalScale = removed.m_LocalScale;
        kept.m_PendingChanges |= TransformChange::Position | TransformChange::Rotation | TransformChange::Scale;
        kept.RecalculateScaleClass();
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Transform)
