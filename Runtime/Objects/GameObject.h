#pragma once

#include <cstdint>

#include "Runtime/Core/ConstantString.h"
#include "Runtime/Core/LinkedList.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

struct MessageIdentifier;
struct MessageData;
class MessageRegistry;
class AwakeFromLoadQueue;
class Transform;

namespace Kemra
{
class GameObject;

// One entry of a game object's component list. The stored class ID is what
// lookups and message routing test; the consistency check rewrites it from the
// component itself. 16 bytes here; stored as 4 + 12 bytes.
struct ComponentPair
{
    int32_t classID;
    ResolvedPPtr<Component> component;

    int GetClassID() const { return classID; }
    Component* GetComponentPtr() const { return component.Get(); }
    static ComponentPair FromComponent(Component* component);

    // Stored as {"first" class ID (4 bytes), "second" PPtr<Component> (12 bytes)}.
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(classID, "first");
        transfer.Transfer(component, "second");
    }
};
static_assert(sizeof(ComponentPair) == 16, "a class ID and a pointer, padded; files store 4 + 12 bytes");

typedef ListNode<GameObject> GameObjectNode;
typedef List<GameObject> GameObjectList;

// The two active lists: game objects active in the hierarchy, tagged (tag not
// 0) and untagged. Created by GameObject's initialise callback.
struct ActiveGameObjectLists
{
    GameObjectList tagged;
    GameObjectList untagged;
};
// Null before GameObject's initialise callback and after its cleanup.
ActiveGameObjectLists* GetActiveGameObjectLists();

// A named container of components placed in the scene: layer, tag, active
// flag and an ordered component list whose first entry is its transform. It
// routes messages to its components, keeps the OR of their message bits,
// repairs its list after loading and runs activation.
// Owns its list storage and its name; the components are owned by the object
// registry.
// Thread safety: main thread only.
class GameObject : public EditorExtension
{
public:
    static constexpr int kClassID = 1;
    static constexpr bool kIsAbstract = false;
    typedef EditorExtension Super;
    static const char* GetClassStringStatic() { return "GameObject"; }

    typedef dynamic_array<ComponentPair> Container;

    explicit GameObject(MemoryLabel label);
    ~GameObject() override;

    // Creates and frees the active lists (and, at cleanup, the message registry).
    static void InitializeClass();
    static void CleanupClass();

    // Leaves the active lists on the main thread: the destructor may run on
    // the batch-deletion thread.
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    // Layer and tag 0; the active flag and its cache stay.
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    // Also on every component.
    void SetHideFlags(int flags) override;
    int GetClassID() const override { return kClassID; }

    // Component list.
    void AddComponentInternal(Component* component);
    void AddComponentAndAwake(Component* component);
    void RemoveComponentAtIndex(int index);
    // -1 when absent.
    int GetComponentIndex(const Component* component) const;
    Component* QueryComponentByExactClassID(int classID) const;
    Component* QueryComponentByType(int classID) const;
    Component* QueryComponentsOfTypes(int classID) const;
    int CountComponentsOfType(int classID) const;
    // The first entry stored as a Transform or RectTransform; null when none.
    Transform* GetTransformComponent() const
    {
        return m_TransformKept ? m_KeptTransform : FindTransformComponent();
    }
    Transform* QueryTransform() const { return GetTransformComponent(); }
    template<class T>
    T* QueryComponent() const { return static_cast<T*>(QueryComponentByType(T::kClassID)); }

    int GetComponentCount() const { return (int)m_Component.size(); }
    Component& GetComponentAtIndex(int index) const { return *m_Component[index].component.Get(); }
    Component* GetComponentPtrAtIndex(int index) const { return m_Component[index].component.Get(); }
    int GetComponentClassIDAtIndex(int index) const { return m_Component[index].classID; }
    // Writable access marks what the game object keeps about its list stale;
    // change the list right away rather than keeping the reference across
    // other calls on the game object.
    Container& GetComponentContainerInternal()
    {
        MarkComponentListChanged();
        return m_Component;
    }
    const Container& GetComponentContainerInternal() const { return m_Component; }

    // Properties.
    uint32_t GetLayer() const { return m_Layer; }
    uint32_t GetLayerMask() const { return 1u << m_Layer; }
    // 32 and above are refused with a logged error.
    void SetLayer(uint32_t layer);
    uint16_t GetTag() const { return m_Tag; }
    void SetTag(uint16_t tag);
    static void CopyGameObjectState(const GameObject& source, GameObject& destination);

    // Messages.
    void SendMessage(const MessageIdentifier& message, MessageData& data);
    void UpdateMessageMask();
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    // A stamp no other list of any game object has had: it moves with every
    // change of the component list (as the kept routes are marked stale), so
    // that what was worked out from the list may be kept while it holds.
    uint32_t GetComponentListStamp() const { return m_ComponentListStamp; }
    // True when the routes kept for the registry of `registryGeneration` show
    // that no component's class takes the message: SendMessage would not read
    // the component list. False when not known.
    bool KnownToRouteNowhere(int messageID, uint32_t registryGeneration) const
    {
        return registryGeneration != 0 && m_RoutesGeneration == registryGeneration && messageID >= 0 && messageID < 128 &&
               ((m_MessageRoutes[messageID >> 6] >> (messageID & 63)) & 1) == 0;
    }

    // Destruction.
    void WillDestroyGameObject();
    bool IsDestroying() const { return m_IsDestroying != 0; }

    // Activation.
    bool IsSelfActive() const { return m_IsActive != 0; }
    bool IsActiveInHierarchy() const;
    bool IsActivating() const { return m_IsActivating != 0; }
    void Activate();
    void Deactivate(int deactivateMode);
    void SetActive(bool active);
    void SetActiveRecursively(bool active);
    void ActivateAwakeRecursivelyInternal(int deactivateMode);
    // True when the activation walk ran (the active state had been computed).
    bool ReactivateAfterParentChange();
    // True while the last activation walk that found nothing to change (no
    // activity, no component called) started here, and nothing a walk reads
    // has changed since: a walk from here would find every object in place.
    bool ActivationSettled() const;
    // Keeps that true across changes the caller knows lie outside the subtree.
    void KeepActivationSettled();
    void UpdateActiveGONode();
    GameObjectNode& GetActiveGONode() { return m_ActiveGONode; }
    // Sets the own flag only; for loading and cloning.
    void SetSelfActiveInternal(bool active)
    {
        NoteActivationInputChange();
        m_IsActive = active ? 1 : 0;
    }

    // Returns the number of transform-like components found; see the .cpp.
    int CheckTransformConsistency(bool preferLater, bool allowPrefab);

    DECLARE_OBJECT_SERIALIZE()

    // The stored type version.
    static constexpr int kTypeVersion = 4;

private:
    // What the game object keeps about its component list: the OR of its
    // components' classes' rows in the message registry, so that a message
    // no component's class routes is refused without reading the list. Kept
    // for one registry generation, and marked stale by every change of the
    // list made here and by writable access to it.
    bool MessageRoutesFresh(const MessageRegistry& registry) const;
    void RefreshMessageRoutes(const MessageRegistry& registry);
    // The same for GetTransformComponent's answer, which needs no registry.
    Transform* FindTransformComponent() const;
    void MarkComponentListChanged()
    {
        NoteActivationInputChange();
        m_RoutesGeneration = 0;
        m_TransformKept = false;
        m_ComponentListStamp = NextComponentListStamp();
    }
    static uint32_t NextComponentListStamp();
    // SendMessage's delivery, from the first component that supports the message.
    void DeliverMessageFrom(size_t first, const MessageRegistry& routes, const MessageIdentifier& message,
        MessageData& data);
    // True when no game object's activity changed and no component was called.
    bool ActivateAwakeRecursively(int deactivateMode, AwakeFromLoadQueue& queue);
    void MarkActiveCacheDirty()
    {
        NoteActivationInputChange();
        m_IsActiveCached = 255;
    }
    // Computes the active-in-hierarchy value of this game object and of the
    // ancestors it needs, caching each, without recursion.
    bool ComputeActiveInHierarchy() const;

    // What the hierarchy walks read of every game object they pass comes
    // first, beside the object's own header. The activation walk reads the
    // kept transform, the active-list node, the activation bytes and the tag
    // (bytes 40 to 79: with the header, two cache lines however the object
    // falls); a message reads the kept routes and then the list.
    mutable Transform* m_KeptTransform;
    GameObjectNode m_ActiveGONode;
    uint8_t m_IsActive;
    mutable uint8_t m_IsActiveCached;
    uint8_t m_IsDestroying;
    uint8_t m_IsActivating;
    uint16_t m_Tag;
    mutable bool m_TransformKept;
    uint32_t m_RoutesGeneration;
    uint32_t m_SupportedMessages;
    uint64_t m_MessageRoutes[2];
    Container m_Component;
    uint32_t m_Layer;
    ConstantString m_Name;
    uint32_t m_ComponentListStamp;
};
}

namespace Kemra
{
template<class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kTypeVersion);
    // A copy through memory keeps the components it already has.
    if ((transfer.GetFlags() & kCopyThroughMemory) == 0)
    {
        transfer.Transfer(m_Component, "m_Component", kHideInEditorMask | kStrongPPtrMask | 0x10000);
        if constexpr (TransferFunction::kIsReading || TransferFunction::kIsRemapPPtrTransfer)
            MarkComponentListChanged();
    }
    transfer.Transfer(m_Layer, "m_Layer");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Tag, "m_Tag");
    bool active = m_IsActive != 0;
    transfer.Transfer(active, "m_IsActive");
    if constexpr (TransferFunction::kIsReading)
    {
        NoteActivationInputChange();
        m_IsActive = active ? 1 : 0;
        // Assets stored before version 4 kept their flag off.
        if (transfer.IsVersionSmallerOrEqual(3) && IsPersistent())
            m_IsActive = 1;
    }
}
}

using Kemra::ActiveGameObjectLists;
using Kemra::ComponentPair;
using Kemra::GameObjectList;
using Kemra::GameObjectNode;
using Kemra::GameObject;
using Kemra::GetActiveGameObjectLists;
