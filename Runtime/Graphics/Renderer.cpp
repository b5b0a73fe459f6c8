#include "Runtime/Graphics/Renderer.h"

#include <algorithm>
#include <cstddef>

#include "Runtime/Core/HookSlot.h"
#include "Runtime/Core/Prefetch.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

KEMRA_DEFINE_HOOKS(RendererSceneHooks)

IMPLEMENT_OBJECT_SERIALIZE(Renderer)

namespace
{
// Renderers waiting to join, leave or refresh their scene node, and those
// that asked again during a pass (visited by the next per-frame pass only).
RendererList s_UpdateList;
RendererList s_DeferredUpdateList;

PPtr<Transform> s_IdentityTransform;

// The bit a game object's mask carries while a component handles "OnWillRenderObject".
constexpr uint32_t kWillRenderMessageBit = 0x10;
constexpr int kBecameInvisibleEvent = 1;
constexpr int kBecameVisibleEvent = 0;

void HandleTransformChanged(void* receiver, int, MessageData&)
{
    static_cast<Renderer*>(receiver)->OnTransformChanged();
}

void HandleLayersChanged(void* receiver, int, MessageData&)
{
    static_cast<Renderer*>(receiver)->OnLayersChanged();
}

bool WantsWillRender(const Renderer& renderer)
{
    const Kemra::GameObject* gameObject = renderer.GetGameObjectPtr();
    return gameObject != nullptr && (gameObject->GetSupportedMessages() & kWillRenderMessageBit) != 0;
}
}

// --- update lists ----------------------------------------------------------

void RendererListNode::Unlink()
{
    if (list == nullptr)
        return;
    RendererList* from = list;
    list = nullptr;
    from->Vacate(slot);
}

RendererList::~RendererList()
{
    for (RendererListNode* node : m_Slots)
        if (node != nullptr)
            node->list = nullptr;
}

void RendererList::Vacate(uint32_t slot)
{
    m_Slots[slot] = nullptr;
    ++m_EmptySlots;
}

void RendererList::Compact()
{
    size_t kept = 0;
    for (RendererListNode* node : m_Slots)
    {
        if (node == nullptr)
            continue;
        node->slot = uint32_t(kept);
        m_Slots[kept++] = node;
    }
    m_Slots.resize(kept);
    m_EmptySlots = 0;
}

void RendererList::PushFront(RendererListNode& node)
{
    node.Unlink();
    // Empty slots are dropped once they outnumber the nodes, so that a list
    // that loses and gains nodes between passes stays short; never while a
    // pass walks the slots, whose count it read.
    if (m_Walks == 0 && m_EmptySlots * 2 > m_Slots.size())
        Compact();
    node.list = this;
    node.slot = uint32_t(m_Slots.size());
    m_Slots.push_back(&node);
}

void RendererList::SpliceBack(RendererList& other)
{
    if (&other == this)
        return;
    if (!other.IsEmpty())
    {
        if (m_Walks == 0)
            JoinBehind(other);
        else
            // A pass walking this list (a pass begun inside a renderer's
            // update) reads its slots by index, so they stay: `other`'s
            // nodes go past them instead, which that pass leaves for the next.
            for (RendererListNode* node : other.m_Slots)
                if (node != nullptr)
                    PushFront(*node);
    }
    other.DropSlots();
}

void RendererList::JoinBehind(RendererList& other)
{
    // The back is the array's start: `other`'s nodes go first, in order.
    std::vector<RendererListNode*> joined;
    joined.reserve(other.m_Slots.size() - other.m_EmptySlots + m_Slots.size() - m_EmptySlots);
    for (RendererListNode* node : other.m_Slots)
        if (node != nullptr)
            joined.push_back(node);
    for (RendererListNode* node : m_Slots)
        if (node != nullptr)
            joined.push_back(node);
    for (size_t i = 0; i < joined.size(); ++i)
    {
        joined[i]->list = this;
        joined[i]->slot = uint32_t(i);
    }
    m_Slots.swap(joined);
    m_EmptySlots = 0;
}

void RendererList::DropSlots()
{
    if (m_Walks == 0)
    {
        m_Slots.clear();
        m_EmptySlots = 0;
        return;
    }
    // A pass still walks them (this list spliced away inside a renderer's
    // update): they stay, emptied, so that its count of them holds.
    std::fill(m_Slots.begin(), m_Slots.end(), nullptr);
    m_EmptySlots = m_Slots.size();
}

void Renderer::PrefetchGameObjectForUpdate() const
{
    if (const Kemra::GameObject* gameObject = GetGameObjectPtr())
        PrefetchBytes(gameObject, 0, sizeof(Kemra::GameObject) - 1);
}

void Renderer::PrefetchTransformForUpdate() const
{
    // Only the usual case: the game object's own transform, already known to it.
    if (!m_TransformDirty || !m_SubsetIndices.empty())
        return;
    if (const Kemra::GameObject* gameObject = GetGameObjectPtr())
        if (const Transform* transform = gameObject->GetTransformComponent())
            PrefetchBytes(transform, 0, sizeof(Transform) - 1);
}

void Renderer::UpdateRenderersInUpdateList(bool includeDeferred)
{
    if (includeDeferred)
        s_UpdateList.SpliceBack(s_DeferredUpdateList);
    // From the front (the last slot) to the back. Renderers that link again
    // during the pass take slots past `count` and wait for the next pass.
    const size_t count = s_UpdateList.SlotCount();
    s_UpdateList.BeginWalk();
    for (size_t left = count; left-- > 0;)
    {
        RendererListNode* node = s_UpdateList.SlotAt(left);
        if (node == nullptr)
            continue;
        // Each renderer, its game object and its transform lie apart in
        // memory, and each is reached through the one before. The renderer
        // eight ahead is fetched, the game object of the one five ahead and
        // the transform of the one two ahead: each stage reads only pointers
        // an earlier stage fetched, so none waits on memory. The slots may
        // have emptied meanwhile (a renderer's update unlinking another).
        if (left >= 2)
            if (const RendererListNode* ahead = s_UpdateList.SlotAt(left - 2))
                ahead->owner->PrefetchTransformForUpdate();
        if (left >= 5)
            if (const RendererListNode* ahead = s_UpdateList.SlotAt(left - 5))
                ahead->owner->PrefetchGameObjectForUpdate();
        if (left >= 8)
            if (const RendererListNode* ahead = s_UpdateList.SlotAt(left - 8))
            {
                // The node lies at the same place in every renderer: the
                // renderer is fetched without reading its node first.
                // Derived renderers keep a few fields after the base's.
                const ptrdiff_t nodeOffset =
                    reinterpret_cast<const char*>(node) - reinterpret_cast<const char*>(node->owner);
                PrefetchBytes(reinterpret_cast<const char*>(ahead) - nodeOffset, 0, sizeof(Renderer) + 63);
            }
        node->Unlink();
        node->owner->UpdateSceneMembership();
    }
    s_UpdateList.EndWalk();
    s_DeferredUpdateList.SpliceBack(s_UpdateList);
}

bool Renderer::IsInUpdateList() const
{
    return s_UpdateList.Contains(m_UpdateListNode);
}

bool Renderer::IsInDeferredUpdateList() const
{
    return s_DeferredUpdateList.Contains(m_UpdateListNode);
}

// --- class and lifetime ----------------------------------------------------

Renderer::Renderer(int rendererType, MemoryLabel label)
    : Component(label), BaseRenderer(rendererType), m_Materials(label), m_SubsetIndices(label)
{
    // Renderer components opt into blended reflection probes.
    m_ReflectionProbeUsage = 1;
    m_UpdateListNode.owner = this;
}

Renderer::~Renderer()
{
    ClearPropertyBlock();
    m_UpdateListNode.Unlink();
}

void Renderer::InitializeClass()
{
    MessageRegistry::RegisterMessageCallback(kClassID, kTransformChanged, &HandleTransformChanged,
        MessageIdentifier::kIntParameter);
    MessageRegistry::RegisterMessageCallback(kClassID, kLayerChanged, &HandleLayersChanged, 0);
}

void Renderer::PostInitializeClass()
{
    Kemra::GameObject* gameObject = CreateGameObjectWithHideFlags("", 1, 61, "Transform");
    s_IdentityTransform = gameObject != nullptr ? gameObject->GetTransformComponent() : nullptr;
}

void Renderer::CleanupClass()
{
    // The player's registry shutdown has usually freed the hidden object
    // already; where the object model stops without one (a program that
    // starts and stops it), it is freed here, at registry level like the
    // shutdown does, so it outlives no class clean-up.
    if (Transform* transform = s_IdentityTransform)
    {
        Kemra::GameObject* gameObject = transform->GetGameObjectPtr();
        DeleteObject(transform);
        if (gameObject != nullptr)
            DeleteObject(gameObject);
    }
    s_IdentityTransform = PPtr<Transform>();
}

Transform* Renderer::GetIdentityTransform()
{
    return s_IdentityTransform;
}

void Renderer::MainThreadCleanup()
{
    m_UpdateListNode.Unlink();
    // A renderer freed while still in the scene would leave the scene
    // pointing at it: the node goes too, with no messages to a dying object.
    if (m_SceneHandle != -1)
    {
        if (auto remove = GetRendererSceneHooks().removeRenderer)
            remove(m_SceneHandle);
        m_SceneHandle = -1;
    }
    m_LODGroup = nullptr;
    Super::MainThreadCleanup();
}

void Renderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & 0x1) == 0)
        SetSceneEligible(m_SceneEligible != 0);
    if ((mode & (1 | 4 | 8)) != 0)
    {
        // Without a tag manager (no settings loaded yet) every layer is the default one.
        const auto* tags = static_cast<const TagManager*>(GetManagerFromContext(kTagManager));
        m_SortingLayerValue = tags != nullptr ? int16_t(tags->GetSortingLayerValueFromUniqueID(uint32_t(m_SortingLayerID))) : 0;
    }
    SetInUpdateList(IsActive());
    UpdateSortingKey();
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    SyncSubsetIndicesWithMaterials();
}

void Renderer::SupportedMessagesDidChange(uint32_t mask)
{
    if (m_SceneHandle == -1)
        return;
    if (auto set = GetRendererSceneHooks().setNodeWantsWillRender)
        set(m_SceneHandle, (mask & kWillRenderMessageBit) != 0);
}

void Renderer::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    RemoveFromSceneAndUpdateList();
}

int Renderer::GetLayer() const
{
    const Kemra::GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? int(gameObject->GetLayer()) : 0;
}

void Renderer::SendWillRenderObject()
{
    MessageData data;
    SendMessage(kOnWillRenderObject, data);
}

// --- scene membership ------------------------------------------------------

bool Renderer::ShouldBeInScene() const
{
    return m_Enabled != 0 && m_SceneEligible != 0 && IsActive();
}

void Renderer::SetSceneEligible(bool eligible)
{
    m_SceneEligible = eligible ? 1 : 0;
    ReconcileSceneMembership();
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled ? 1 : 0;
    SetSceneEligible(m_SceneEligible != 0);
}

void Renderer::ReconcileSceneMembership()
{
    const bool should = ShouldBeInScene();
    if (should == (m_SceneHandle != -1))
        return;
    if (should)
    {
        // The node itself is made by the next update-list pass.
        if (!m_UpdateListNode.IsInList())
            s_UpdateList.PushFront(m_UpdateListNode);
        return;
    }
    RemoveFromScene();
    m_UpdateListNode.Unlink();
    // A visible renderer's listeners hear this event twice: once from
    // BecameInvisible, once here. Listeners count on both.
    Object::InvokeEvent(this, kBecameInvisibleEvent);
}

void Renderer::SetInUpdateList(bool inList)
{
    if (inList && !m_UpdateListNode.IsInList())
        s_UpdateList.PushFront(m_UpdateListNode);
    else if (!inList && m_UpdateListNode.IsInList())
        m_UpdateListNode.Unlink();
}

void Renderer::RemoveFromSceneAndUpdateList()
{
    RemoveFromScene();
    m_UpdateListNode.Unlink();
}

void Renderer::UpdateSceneMembership()
{
    if (!ShouldBeInScene())
    {
        RemoveFromScene();
        return;
    }
    if (AddToScene() == -1)
    {
        // A scene locked for culling refuses the node; the renderer waits on
        // the deferred list instead of being forgotten.
        s_DeferredUpdateList.PushFront(m_UpdateListNode);
        return;
    }
    UpdateSceneNode();
}

int Renderer::AddToScene()
{
    if (m_SceneHandle == -1)
        if (auto add = GetRendererSceneHooks().addRenderer)
            m_SceneHandle = add(*this);
    return m_SceneHandle;
}

void Renderer::RemoveFromScene()
{
    if (m_SceneHandle == -1)
        return;
    const bool wasVisible = IsVisibleInScene();
    if (auto remove = GetRendererSceneHooks().removeRenderer)
        remove(m_SceneHandle);
    m_SceneHandle = -1;
    if (wasVisible)
        BecameInvisible();
}

void Renderer::UpdateSceneNode()
{
    if (m_SceneHandle == -1)
        return;
    const AABB& bounds = GetWorldAABB();
    if (auto update = GetRendererSceneHooks().updateNode)
        update(m_SceneHandle, bounds, WantsWillRender(*this), GetLayer(), m_LODGroupIndex, m_LODMask);
}

void Renderer::UpdateLODInfo(int groupIndex, uint32_t levelMask)
{
    m_LODGroupIndex = groupIndex;
    m_LODMask = levelMask;
    UpdateSceneNode();
}

void Renderer::MarkSceneNodeDirty()
{
    m_BoundsDirty = 1;
    if (m_SceneHandle != -1)
        if (auto mark = GetRendererSceneHooks().markNodeDirty)
            mark(m_SceneHandle);
}

void Renderer::OnTransformChanged()
{
    m_TransformDirty = 1;
    MarkSceneNodeDirty();
}

void Renderer::OnLayersChanged()
{
    if (m_SceneHandle != -1)
        if (auto set = GetRendererSceneHooks().setNodeLayer)
            set(m_SceneHandle, GetLayer());
}

// --- visibility ------------------------------------------------------------

void Renderer::BecameVisible()
{
    m_Visible = 1;
    Object::InvokeEvent(this, kBecameVisibleEvent);
    MessageData data;
    SendMessage(kBecameVisible, data);
}

void Renderer::BecameInvisible()
{
    m_Visible = 0;
    MessageData data;
    SendMessage(kBecameInvisible, data);
    Object::InvokeEvent(this, kBecameInvisibleEvent);
}

// --- placement -------------------------------------------------------------

Transform* Renderer::GetTransformForRendering() const
{
    if (m_SubsetIndices.empty())
    {
        const Kemra::GameObject* gameObject = GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->GetTransformComponent() : nullptr;
    }
    if (Transform* root = m_StaticBatchRoot)
        return root;
    return GetIdentityTransform();
}

void Renderer::UpdateTransformInfo()
{
    const Transform* transform = GetTransformForRendering();
    if (m_TransformDirty && transform != nullptr)
        m_TransformInfo.transformType = transform->CalculateLocalToWorldMatrix(m_TransformInfo.worldMatrix);
    // Without a transform the identity (or the last matrix) stays.
    if (m_BoundsDirty)
        UpdateLocalAABB();
    UpdateWorldAABBFromLocal();
}

AABB Renderer::GetBoundsForScript()
{
    Renderer* first = this;
    if (Kemra::GameObject* gameObject = GetGameObjectPtr())
        if (Renderer* found = gameObject->QueryComponent<Renderer>())
            first = found;
    const AABB& bounds = first->GetWorldAABB();
    if (bounds.m_Extent == Vector3f(0.0f, 0.0f, 0.0f))
        return AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    return bounds;
}

// --- materials -------------------------------------------------------------

void Renderer::SetMaterialCount(int count)
{
    if (count < 0 || count == GetMaterialCount())
        return;
    m_Materials.resize_initialized(size_t(count), PPtr<Material>());
    SyncSubsetIndicesWithMaterials();
    MarkSceneNodeDirty();
}

Material* Renderer::FindInstantiatedMaterial(int index) const
{
    Material* material = GetMaterial(index);
    return material != nullptr && material->GetOwnerRendererID() == GetInstanceID() ? material : nullptr;
}

Material* Renderer::GetInstantiatedMaterial(int index, bool allowInEditMode)
{
    if (index < 0)
        return nullptr;
    Material* source = index < GetMaterialCount() ? static_cast<Material*>(GetMaterial(index)) : nullptr;
    Material* instance = Material::InstantiateForRenderer(source, *this, allowInEditMode);
    if (instance == nullptr || (instance == source && source != nullptr))
        return instance;
    SetMaterialCount(std::max(GetMaterialCount(), index + 1));
    SetMaterialAt(index, instance);
    return instance;
}

void Renderer::SetSubsetIndex(int index, int subset)
{
    if (m_SubsetIndices.empty())
    {
        m_SubsetIndices.resize_uninitialized(m_Materials.size());
        for (size_t i = 0; i < m_SubsetIndices.size(); ++i)
            m_SubsetIndices[i] = uint32_t(i);
    }
    if (index >= 0 && size_t(index) < m_SubsetIndices.size())
        m_SubsetIndices[size_t(index)] = uint32_t(subset);
    MarkSceneNodeDirty();
}

void Renderer::ClearSubsetIndices()
{
    m_SubsetIndices.clear_dealloc();
    MarkSceneNodeDirty();
}

void Renderer::SyncSubsetIndicesWithMaterials()
{
    if (m_SubsetIndices.empty() || m_SubsetIndices.size() == m_Materials.size())
        return;
    const size_t old = m_SubsetIndices.size();
    m_SubsetIndices.resize_uninitialized(m_Materials.size());
    for (size_t i = old; i < m_SubsetIndices.size(); ++i)
        m_SubsetIndices[i] = uint32_t(i);
    MarkSceneNodeDirty();
}

// --- property block --------------------------------------------------------

void Renderer::ClearPropertyBlock()
{
    if (m_CustomProperties == nullptr)
        return;
    m_CustomProperties->Release(kMemShader);
    m_CustomProperties = nullptr;
}

void Renderer::ClearPropertyBlockFromAnimator()
{
    if (m_CustomProperties == nullptr)
        return;
    m_CustomProperties->Release(kMemShader);
    m_CustomProperties = nullptr;
}

ShaderPropertySheet* Renderer::GetWritablePropertyBlock()
{
    if (m_CustomProperties == nullptr)
    {
        m_CustomProperties = KEMRA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
        return m_CustomProperties;
    }
    if (m_CustomProperties->GetRefCount() == 1)
        return m_CustomProperties;
    ShaderPropertySheet* copy = KEMRA_NEW(ShaderPropertySheet, kMemShader)(kMemShader, *m_CustomProperties);
    m_CustomProperties->Release(kMemShader);
    m_CustomProperties = copy;
    return copy;
}

// --- sorting ---------------------------------------------------------------

uint32_t Renderer::ComputeSortingKey(int layerValue, int order)
{
    // Both halves biased by 32768, so unsigned keys order by layer first.
    return (uint32_t((layerValue + 32768) & 0xFFFF) << 16) | uint32_t((order + 32768) & 0xFFFF);
}

void Renderer::UpdateSortingKey()
{
    m_GlobalSortingValue = int32_t(ComputeSortingKey(m_SortingLayerValue, m_SortingOrder));
}
