/*
 * Flattens renderers into plain entries that sorting and drawing can read without going back to
 * the scene objects. AddRenderer appends one entry, copies the renderer's transform, lightmap and
 * probe values into it, and has FillMaterialTables reserve and fill its material and subset tables
 * in the shared byte buffer. An entry owns a reference to its property block and to the data of
 * its material slots. Cleanup gives these back through ReleaseEntryReferences, and the destructor
 * runs it too, so an explicit Cleanup beforehand is harmless.
 */
#include "Runtime/Graphics/RenderNodeQueue.h"

#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Graphics/RenderNodeQueueHooks.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Every reservation starts 8-aligned, so a table of pointer pairs placed after
// a table of int32 subset indices stays aligned.
constexpr size_t kReservationAlignment = 8;

// Adds 7 and clears the low three bits: 12 becomes 19 and then 16, while 8 becomes 15 and then 8
// again, so a size that is already a multiple of 8 does not grow.
size_t AlignReservation(size_t size)
{
    return (size + kReservationAlignment - 1) & ~(kReservationAlignment - 1);
}

// An anchor carrying a reflection probe names it; any other anchor moves the
// bounds centre to its position and the probe values stay "none".
void ApplyProbeAnchor(RenderNodeQueueEntry& entry, const BaseRenderer& renderer)
{
    entry.anchorProbeValueA = -1;
    entry.anchorProbeValueB = -1;
    // Most renderers name no anchor: no look-up for them.
    const PPtr<Transform> anchorReference = renderer.GetProbeAnchor();
    if (anchorReference.GetInstanceID() == 0)
        return;
    Transform* anchor = anchorReference;
    // The reference can hold an ID and still yield no object, in which case the entry keeps the
    // renderer's own bounds centre.
    if (anchor == nullptr)
        return;
    const auto anchorProbe = GetRenderNodeQueueHooks().anchorProbe;
    int probeIndex = -1, importance = -1;
    if (anchorProbe != nullptr && anchorProbe(*anchor, probeIndex, importance))
    {
        entry.anchorProbeValueA = probeIndex;
        entry.anchorProbeValueB = importance;
        return;
    }
    // Only the centre moves and the extent stays the renderer's, so worldBounds must already be
    // filled in when this function runs.
    entry.worldBounds.m_Center = anchor->GetPosition();
}

uint8_t EntryFlags(const BaseRenderer& renderer)
{
    uint8_t flags = 0;
    if (renderer.CanDynamicBatch())
        flags |= kRenderNodeCanDynamicBatch;
    if (renderer.GetCastShadows() == 2)
        flags |= kRenderNodeTwoSidedShadows;
    if (renderer.GetReceiveShadows())
        flags |= kRenderNodeReceivesShadows;
    return flags;
}
}

RenderNodeQueue::RenderNodeQueue(MemoryLabel label) : m_Entries(label), m_Bytes(label)
{
}

RenderNodeQueue::~RenderNodeQueue()
{
    Cleanup();
}

int32_t RenderNodeQueue::AllocateBytes(int byteCount)
{
    // The old size is the offset of the new block. With 64 bytes in use, a request for 20 answers
    // 64 and grows the buffer to 88. Growth may move the buffer, so callers must keep offsets, not
    // pointers.
    const size_t offset = m_Bytes.size();
    if (byteCount <= 0)
        return int32_t(offset);
    m_Bytes.resize_uninitialized(offset + AlignReservation(size_t(byteCount)), true);
    return int32_t(offset);
}

int RenderNodeQueue::AddRenderer(BaseRenderer& renderer, int sceneListIndex, int sceneNodeIndex, int tagID)
{
    const int index = int(m_Entries.size());
    // Every member is written below: the entry is not cleared first.
    RenderNodeQueueEntry& entry = m_Entries.push_back();

    // The world matrix, transform type and bounds below are read from the cached transform info,
    // which has to be brought up to date first.
    renderer.EnsureTransformInfoUpToDate();
    const int materialCount = renderer.GetMaterialCount();
    const TransformInfo& info = renderer.GetTransformInfo();

    entry.renderLoopValue = 0;
    entry.rendererType = renderer.GetRendererType();
    entry.renderer = &renderer;
    entry.materialCount = materialCount;
    entry.sceneListIndex = sceneListIndex;
    entry.sceneNodeIndex = sceneNodeIndex;
    entry.meshKey = 0;
    ShaderPropertySheet* block = renderer.GetCustomProperties();
    entry.propertyBlockHash = block != nullptr ? int32_t(block->GetHash()) : 0;
    entry.meshExtra = nullptr;
    entry.worldMatrix = info.worldMatrix;
    entry.transformType = info.transformType;
    entry.worldBounds = info.worldAABB;
    entry.lightmapST = renderer.GetLightmapST();
    entry.realtimeLightmapST = renderer.GetRealtimeLightmapST();
    entry.lightmapIndices[0] = renderer.GetLightmapIndex();
    entry.lightmapIndices[1] = renderer.GetRealtimeLightmapIndex();
    entry.reflectionProbeUsage = renderer.GetReflectionProbeUsage();
    // Must follow the worldBounds assignment, because an anchor without a probe overwrites the
    // centre that was just copied.
    ApplyProbeAnchor(entry, renderer);
    entry.flags = EntryFlags(renderer);

    FillMaterialTables(entry, renderer, tagID);

    entry.customDataOffset = -1;
    entry.drawCallback = nullptr;
    entry.batchDrawCallback = nullptr;
    entry.cleanupCallback = nullptr;
    entry.propertyBlock = block;
    // The entry keeps the block pointer beyond this call, so it takes its own reference, which
    // ReleaseEntryReferences gives back.
    if (block != nullptr)
        block->AddRef();
    return index;
}

void RenderNodeQueue::FillMaterialTables(RenderNodeQueueEntry& entry, const BaseRenderer& renderer, int tagID)
{
    const int count = entry.materialCount;
    // One reservation for both tables (the materials first, then the subset
    // indices, each 8-aligned); it may move the buffer, and the entry array
    // does not move here, so pointers are taken after it.
    const size_t materialBytes = count > 0 ? AlignReservation(size_t(count) * sizeof(RenderNodeMaterial)) : 0;
    const size_t subsetBytes = count > 0 ? AlignReservation(size_t(count) * sizeof(int32_t)) : 0;
    const size_t materialsOffset = m_Bytes.size();
    if (count > 0)
        m_Bytes.resize_uninitialized(materialsOffset + materialBytes + subsetBytes, true);
    // Three materials of 16 bytes and three int32 indices, appended at offset 40, give
    // materialsOffset 40, subsetsOffset 88 and a new size of 104. Without materials both offsets
    // equal the current size and must not be read.
    entry.materialsOffset = int32_t(materialsOffset);
    entry.subsetsOffset = int32_t(materialsOffset + materialBytes);
    if (count <= 0)
        return;
    RenderNodeMaterial* materials = reinterpret_cast<RenderNodeMaterial*>(GetBytes(entry.materialsOffset));
    int32_t* subsets = reinterpret_cast<int32_t*>(GetBytes(entry.subsetsOffset));
    for (int slot = 0; slot < count; ++slot)
    {
        Material* material = renderer.GetMaterial(slot);
        Material* used = material != nullptr ? material : Material::GetDefaultMaterial();
        materials[slot].materialData = used != nullptr ? used->GetReadyPropertySheet() : nullptr;
        // An empty slot draws with the default material's data, but its tag stays -1 because the
        // tag is asked of the slot's own material only.
        materials[slot].tagValue = material != nullptr ? material->GetTagValue(tagID) : -1;
        subsets[slot] = renderer.GetSubsetIndex(slot);
    }
}

void RenderNodeQueue::ReleaseEntryReferences(const RenderNodeQueueEntry& entry)
{
    if (entry.propertyBlock != nullptr)
        entry.propertyBlock->Release(kMemShader);
    if (entry.materialCount <= 0)
        return;
    const RenderNodeMaterial* materials = GetMaterials(entry);
    // Slots whose data was null when the table was filled took no reference, so they are skipped
    // here.
    for (int slot = 0; slot < entry.materialCount; ++slot)
        if (materials[slot].materialData != nullptr)
            materials[slot].materialData->Release();
}

void RenderNodeQueue::Cleanup()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        // The callback runs before the entry's references are released and before the byte buffer
        // is freed, so it can still reach the entry's tables and custom data through the queue.
        if (m_Entries[i].cleanupCallback != nullptr)
            m_Entries[i].cleanupCallback(*this, int(i));
        ReleaseEntryReferences(m_Entries[i]);
    }
    m_Entries.clear_dealloc();
    m_Bytes.clear_dealloc();
}
