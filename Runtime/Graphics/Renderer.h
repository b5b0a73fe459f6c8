#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Graphics/RendererSceneHooks.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

class LODGroup;
class Mesh;
class Renderer;
class Transform;
struct ChannelAssigns;
struct MeshBuffers;

class RendererList;

// A renderer's place in one of the renderer update lists: the list and its
// slot there. Unlinked while `list` is null.
struct RendererListNode
{
    RendererList* list = nullptr;
    uint32_t slot = 0;
    Renderer* owner = nullptr;

    bool IsInList() const { return list != nullptr; }
    void Unlink();
};

// An ordered list of renderer nodes kept in one array of pointers, the front
// at the array's end, so that a pass over it reads the next renderers'
// addresses from the array instead of from the renderers themselves: with
// the renderers out of cache, a pass that walked links from one renderer to
// the next would wait out a memory round trip per renderer, while the
// array's addresses let it fetch several renderers ahead. A node leaving
// leaves an empty slot; the slots are compacted when the empty ones are the
// most.
class RendererList
{
public:
    RendererList() = default;
    RendererList(const RendererList&) = delete;
    RendererList& operator=(const RendererList&) = delete;
    ~RendererList();

    bool IsEmpty() const { return m_Slots.size() == m_EmptySlots; }
    void PushFront(RendererListNode& node);
    // Moves every node of `other`, in order, onto this list's end (onto its
    // front while a pass walks this list).
    void SpliceBack(RendererList& other);
    bool Contains(const RendererListNode& node) const { return node.list == this; }

    // The slots from the back (0) to the front; null where a node left.
    // Nodes pushed meanwhile take slots past the count read before.
    size_t SlotCount() const { return m_Slots.size(); }
    RendererListNode* SlotAt(size_t slot) const { return m_Slots[slot]; }
    // Around a walk over the slots: no compaction moves them meanwhile.
    void BeginWalk() { ++m_Walks; }
    void EndWalk() { --m_Walks; }

private:
    friend struct RendererListNode;

    void Vacate(uint32_t slot);
    // Drops the empty slots, keeping the order.
    void Compact();
    // SpliceBack's steps: `other`'s nodes before this list's in one array,
    // and `other`'s slots forgotten once its nodes have left.
    void JoinBehind(RendererList& other);
    void DropSlots();

    std::vector<RendererListNode*> m_Slots;
    size_t m_EmptySlots = 0;
    int m_Walks = 0;
};

// The abstract drawable component: its materials, its place in the culling
// scene, its bounds and its serialized render settings. Kinds supply the
// geometry (local bounds, drawing, render nodes).
// Thread safety: main thread; culling jobs read the render-side fields
// (BaseRenderer) while the scene is locked.
class Renderer : public Kemra::Component, public BaseRenderer
{
public:
    static constexpr int kClassID = 25;
    static constexpr bool kIsAbstract = true;
    typedef Kemra::Component Super;
    static const char* GetClassStringStatic() { return "Renderer"; }

    Renderer(int rendererType, MemoryLabel label);
    // The kind of a renderer not yet given one (placeholders built on this class).
    explicit Renderer(MemoryLabel label) : Renderer(kRendererUnknown, label) {}
    ~Renderer() override;
    int GetClassID() const override { return kClassID; }
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void SecondResetHook() override { SetMaterialCount(1); }
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(int deactivateMode) override;
    DECLARE_OBJECT_SERIALIZE()

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    // BaseRenderer.
    void Render(int subsetIndex, const ChannelAssigns& channels) override
    {
        (void)subsetIndex;
        (void)channels;
    }
    void RendererBecameVisible() override { BecameVisible(); }
    void RendererBecameInvisible() override { BecameInvisible(); }
    int GetLayer() const override;
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    PPtr<Material> GetMaterial(int index) const override
    {
        return index >= 0 && index < GetMaterialCount() ? m_Materials[size_t(index)] : PPtr<Material>();
    }
    int GetSubsetIndex(int index) const override
    {
        return m_SubsetIndices.empty() ? index : int(m_SubsetIndices[size_t(index)]);
    }
    void SetSceneHandle(int handle) override { m_SceneHandle = handle; }
    void SendWillRenderObject() override;
    void UpdateTransformInfo() override;

    // The renderer's own operations.
    virtual void BecameVisible();
    virtual void BecameInvisible();
    virtual void UpdateLocalAABB() {}
    virtual void SetSubsetIndex(int index, int subset);
    virtual void UpdateSceneMembership();
    virtual int AddToScene();
    virtual void RemoveFromScene();

    // Scene membership.
    bool ShouldBeInScene() const;
    void SetSceneEligible(bool eligible);
    void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled != 0; }
    void SetInUpdateList(bool inList);
    void RemoveFromSceneAndUpdateList();
    static void UpdateRenderersInUpdateList(bool includeDeferred);
    int GetSceneHandle() const { return m_SceneHandle; }
    bool IsInUpdateList() const;
    bool IsInDeferredUpdateList() const;
    void MarkSceneNodeDirty();
    void UpdateSceneNode();
    void OnTransformChanged();
    void OnLayersChanged();

    // Placement.
    Transform* GetTransformForRendering() const;
    PPtr<Transform> GetStaticBatchRoot() const { return m_StaticBatchRoot; }
    void SetStaticBatchRoot(PPtr<Transform> root) { m_StaticBatchRoot = root; }
    LODGroup* GetLODGroup() const { return m_LODGroup; }
    void SetLODGroup(LODGroup* group) { m_LODGroup = group; }
    // The LOD group index and level mask of the renderer's scene node (0 and
    // 0 outside a LOD group); the LOD manager calls it when membership changes.
    void UpdateLODInfo(int groupIndex, uint32_t levelMask);
    int GetLODGroupIndex() const { return m_LODGroupIndex; }
    uint32_t GetLODMask() const { return m_LODMask; }

    // Materials.
    void SetMaterialCount(int count);
    void SetMaterialAt(int index, PPtr<Material> material) { m_Materials[size_t(index)] = material; }
    // The renderer's own copy of material `index`, made when it has none
    // (the list grows for an index past its end). Without allowInEditMode,
    // making one outside play logs the edit-mode warning.
    Material* GetInstantiatedMaterial(int index, bool allowInEditMode);
    // The renderer's own copy in slot `index` if it already has one, else null.
    Material* FindInstantiatedMaterial(int index) const;
    const dynamic_array<uint32_t>& GetSubsetIndices() const { return m_SubsetIndices; }
    void ClearSubsetIndices();
    void SyncSubsetIndicesWithMaterials();

    // Per-renderer property overrides.
    void ClearPropertyBlock();
    // The same release, as the animator calls it when it stops driving properties.
    void ClearPropertyBlockFromAnimator();
    ShaderPropertySheet* GetWritablePropertyBlock();

    // Sorting.
    int GetSortingLayerID() const { return m_SortingLayerID; }
    void SetSortingLayerID(int id) { m_SortingLayerID = id; }
    int GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int order) { m_SortingOrder = int16_t(order); }
    int GetSortingLayerValue() const { return m_SortingLayerValue; }
    void SetSortingLayerValue(int value) { m_SortingLayerValue = int16_t(value); }
    uint32_t GetSortingKey() const { return uint32_t(m_GlobalSortingValue); }
    void UpdateSortingKey();
    static uint32_t ComputeSortingKey(int layerValue, int order);

    int GetLightProbeUsage() const { return m_LightProbeUsage; }
    void SetLightProbeUsage(int usage) { m_LightProbeUsage = usage; }
    int GetLightProbeIndex() const { return m_LightProbeIndex; }
    void SetLightProbeIndex(int index) { m_LightProbeIndex = index; }

    // The hidden transform statically batched renderers without a root are
    // drawn with; null outside graphics start-up and shutdown.
    static Transform* GetIdentityTransform();

    // The world bounds a script reads: the first renderer's of the game
    // object, zero when it has no extent.
    AABB GetBoundsForScript();

    dynamic_array<PPtr<Material>> m_Materials;

protected:
    void ReconcileSceneMembership();
    // Ask for the memory the update-list pass reads of this renderer's game
    // object, and of its transform; hints only.
    void PrefetchGameObjectForUpdate() const;
    void PrefetchTransformForUpdate() const;

    int32_t m_SceneHandle = -1;
    dynamic_array<uint32_t> m_SubsetIndices;
    PPtr<Transform> m_StaticBatchRoot;
    LODGroup* m_LODGroup = nullptr;
    int32_t m_LODGroupIndex = 0;
    uint32_t m_LODMask = 0;
    RendererListNode m_UpdateListNode;
    uint8_t m_Enabled = 1;
    uint8_t m_SceneEligible = 1;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int16_t m_SortingLayerValue = 0;
    int32_t m_LightProbeUsage = 1;
    int32_t m_LightProbeIndex = -1;
};

template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    bool enabled = m_Enabled != 0;
    transfer.Transfer(enabled, "m_Enabled", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    bool receiveShadows = m_ReceiveShadows != 0;
    transfer.Transfer(receiveShadows, "m_ReceiveShadows");
    transfer.Align();
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", 0x800001);
    transfer.Transfer(m_RealtimeLightmapIndex, "m_LightmapIndexDynamic", 0x800001);
    transfer.Transfer(m_LightmapST, "m_LightmapTilingOffset", 0x800001);
    transfer.Transfer(m_RealtimeLightmapST, "m_LightmapTilingOffsetDynamic", 0x800001);
    transfer.Transfer(m_Materials, "m_Materials");
    transfer.Transfer(m_SubsetIndices, "m_SubsetIndices", kHideInEditorMask);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", kHideInEditorMask);
    bool useLightProbes = m_LightProbeUsage == 1;
    transfer.Transfer(useLightProbes, "m_UseLightProbes");
    transfer.Align();
    transfer.Transfer(m_ReflectionProbeUsage, "m_ReflectionProbeUsage");
    transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kHideInEditorMask);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHideInEditorMask);
    transfer.Align();
    if constexpr (TransferFunction::kIsReading || TransferFunction::kIsRemapPPtrTransfer)
    {
        m_Enabled = enabled ? 1 : 0;
        m_ReceiveShadows = receiveShadows ? 1 : 0;
        m_LightProbeUsage = useLightProbes ? 1 : 0;
    }
}
