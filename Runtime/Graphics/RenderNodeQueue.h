#pragma once

#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"

class BaseRenderer;
class RenderNodeQueue;
class ShaderPropertySheet;
class SharedMaterialData;

// One material slot of an entry: the material's ready data (one reference
// held by the entry) and its value of the queue's tag (-1 without it).
// 16 bytes on this host, so every reservation stays 8-aligned.
struct RenderNodeMaterial
{
    SharedMaterialData* materialData;
    int32_t tagValue;
};

struct ChannelAssigns;

typedef void (*RenderNodeDrawCallback)(const RenderNodeQueue& queue, int entryIndex, const ChannelAssigns& channels,
                                       int subset);
struct BatchEntry;
// `entries` carry their node index; `dynamicBatching` is the render loop's setting.
typedef void (*RenderNodeBatchDrawCallback)(const RenderNodeQueue& queue, const BatchEntry* entries, int count,
                                            bool dynamicBatching, const ChannelAssigns& channels);
typedef void (*RenderNodeCleanupCallback)(RenderNodeQueue& queue, int entryIndex);

// Everything one draw of a renderer needs, so that sorting and drawing run
// over plain records. Tables live in the queue's byte buffer, found by byte
// offset because the buffer moves when it grows.
struct RenderNodeQueueEntry
{
    int32_t sceneListIndex;
    int32_t sceneNodeIndex;
    Matrix4x4f worldMatrix;
    int32_t transformType;
    int32_t materialCount;
    int32_t propertyBlockHash;
    int32_t meshKey;
    void* meshExtra;
    Vector4f lightmapST;
    Vector4f realtimeLightmapST;
    uint16_t lightmapIndices[2];
    int32_t reflectionProbeUsage;
    int32_t anchorProbeValueA;
    int32_t anchorProbeValueB;
    AABB worldBounds;
    int32_t materialsOffset;
    int32_t subsetsOffset;
    int32_t customDataOffset;
    RenderNodeDrawCallback drawCallback;
    RenderNodeBatchDrawCallback batchDrawCallback;
    RenderNodeCleanupCallback cleanupCallback;
    uint8_t flags;
    int32_t rendererType;
    int32_t renderLoopValue;
    BaseRenderer* renderer;
    ShaderPropertySheet* propertyBlock;
};

// Bits of RenderNodeQueueEntry::flags.
enum RenderNodeFlags : uint8_t
{
    kRenderNodeCanDynamicBatch = 1 << 0,
    kRenderNodeTwoSidedShadows = 1 << 1,
    kRenderNodeReceivesShadows = 1 << 2,
};

// The visible renderers of one camera (or shadow-casting light) flattened
// into entries, plus one byte buffer holding every entry's material table,
// subset table and kind-specific data. Both arrays share one memory label.
// Thread safety: built on one thread; only reference counts change
// atomically, so finished queues may be read from jobs.
class RenderNodeQueue
{
public:
    explicit RenderNodeQueue(MemoryLabel label = kMemRenderer);
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // Appends the renderer's entry and answers its index. Takes one reference
    // to each slot's material data and to the renderer's property block.
    int AddRenderer(BaseRenderer& renderer, int sceneListIndex, int sceneNodeIndex, int tagID);
    // Reserves `byteCount` bytes (rounded up to 8) at the end of the buffer
    // and answers their offset; 0 bytes answer the current size.
    int32_t AllocateBytes(int byteCount);
    // Runs each entry's clean-up callback, releases every reference the
    // entries hold exactly once, then frees both arrays.
    void Cleanup();

    // Callers that know the renderer count reserve once beforehand.
    void ReserveEntries(size_t count) { m_Entries.reserve(count); }
    void ReserveBytes(size_t count) { m_Bytes.reserve(count); }
    size_t GetEntryCount() const { return m_Entries.size(); }
    RenderNodeQueueEntry& GetEntry(int index) { return m_Entries[size_t(index)]; }
    const RenderNodeQueueEntry& GetEntry(int index) const { return m_Entries[size_t(index)]; }
    size_t GetByteCount() const { return m_Bytes.size(); }
    uint8_t* GetBytes(int32_t offset) { return m_Bytes.data() + offset; }
    const uint8_t* GetBytes(int32_t offset) const { return m_Bytes.data() + offset; }
    const RenderNodeMaterial* GetMaterials(const RenderNodeQueueEntry& entry) const
    {
        return reinterpret_cast<const RenderNodeMaterial*>(GetBytes(entry.materialsOffset));
    }
    const int32_t* GetSubsets(const RenderNodeQueueEntry& entry) const
    {
        return reinterpret_cast<const int32_t*>(GetBytes(entry.subsetsOffset));
    }

private:
    void FillMaterialTables(RenderNodeQueueEntry& entry, const BaseRenderer& renderer, int tagID);
    void ReleaseEntryReferences(const RenderNodeQueueEntry& entry);

    dynamic_array<RenderNodeQueueEntry> m_Entries;
    dynamic_array<uint8_t> m_Bytes;
};
