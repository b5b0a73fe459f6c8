/*
 * Draws a list of batch entries in as few device calls as their meshes allow. A walk goes through
 * the entries in order, fetches each mesh through a source (live renderers or render node queue
 * entries) and picks one of three paths: a static batch drawn as many ranges of one call, a
 * dynamic batch merged by the device, or a single draw. A run ends at the first entry that does
 * not fit, and that entry is then examined again as a possible start of the next run. Nothing is
 * reordered, and properties come from the first entry alone, so callers group entries that share
 * them and set the pass beforehand.
 */
#include "Runtime/Graphics/MeshBatching.h"

#include <algorithm>
#include <bit>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GfxDevice/BatchVertexTransform.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshRenderNodeData.h"
#include "Runtime/Mesh/MeshVertexFormat.h"

namespace
{
// Tessellation stages: a program with them draws strips from their triangle lists.
constexpr int kHullStage = 4;
constexpr int kDomainStage = 5;
constexpr uint32_t kColorAndTexCoordChannels = 0x7Cu;
// Static runs of up to this many ranges need no allocation; 70 items stay on the stack and 71 go
// to the temporary heap.
constexpr int kStackRanges = 70;
constexpr int kNoTransformTypeBits = 0;
// Transform flags of a batch entry.
constexpr int kTransformNoDynamicBatch = 0x4;
constexpr int kTransformNonUniformScale = 0x2;

// Asks about the program bound at the time of the call, so it belongs at the draw, after the pass
// is set.
bool ProgramUsesTessellation(GfxDevice& device)
{
    return device.DoesProgramUseStage(kHullStage) || device.DoesProgramUseStage(kDomainStage);
}

// The shader's channels with the gaps between its lowest and highest colour
// or texture-coordinate channel filled, so that meshes of one batch share
// one layout for them.
uint32_t FillColorTexCoordGaps(uint32_t channels)
{
    const uint32_t present = channels & kColorAndTexCoordChannels;
    // Without this return an empty mask would give highest = 31 - 32 = -1, and shifting by that is
    // undefined.
    if (present == 0)
        return channels;
    const int lowest = std::countr_zero(present);
    const int highest = 31 - std::countl_zero(present);
    // All bits up to the highest, less those below the lowest. For channels 0x4B, present is 0x48,
    // so lowest is 3 and highest 6: 0x7F without 0x07 gives 0x78, and the result is 0x7B.
    const uint32_t span = ((2u << highest) - 1u) & ~((1u << lowest) - 1u);
    return channels | span;
}

// One entry's mesh as the walk sees it.
struct BatchItem
{
    // Borrowed, like the other pointers here: an item holds no reference of its own.
    // RendererBatchSource fills mesh and additional while NodeBatchSource fills node, so an item
    // goes back only to the kind of source that made it.
    const SharedMeshData* data = nullptr;
    Mesh* mesh = nullptr;
    Mesh* additional = nullptr;
    const MeshRenderNodeData* node = nullptr;
    int staticBatchMeshID = 0;
    bool hasAdditional = false;
    // The drawn sub-mesh and its counts (strips + 1 index).
    int subMesh = 0;
    int topology = 0;
    int indexCount = 0;
    int vertexCount = 0;
};

const SubMesh& GetItemSubMesh(const BatchItem& item)
{
    return item.data->m_SubMeshes[item.subMesh];
}

// Completes an item after GetItem succeeded. GetItem turns down meshes with no sub-meshes, which
// matters here because the clamped index is 0 even for an empty list.
void ReadSubMesh(BatchItem& item, int subset)
{
    item.subMesh = GetClampedSubMeshIndex(int(item.data->m_SubMeshes.size()), subset);
    const SubMesh& subMesh = GetItemSubMesh(item);
    item.topology = subMesh.topology;
    // A strip counts one index more than it has, and the run loops add three for each further
    // strip. Strips of 10 and 8 indices therefore count 11 + (8 + 3) = 22 against the index
    // limits.
    item.indexCount = int(subMesh.indexCount) + (subMesh.topology == kSubMeshTriangleStrip ? 1 : 0);
    item.vertexCount = int(subMesh.vertexCount);
}

// Live renderers: meshes through the renderer, single draws here.
class RendererBatchSource
{
public:
    static constexpr bool kAddsStaticBatchStats = true;

    RendererBatchSource(const BatchEntry* entries, bool perObjectProperties)
        : m_Entries(entries), m_PerObjectProperties(perObjectProperties)
    {
    }
    // False when the entry has no mesh or its buffers fail.
    bool GetItem(int index, uint32_t channels, BatchItem& item, MeshBuffers& buffers) const
    {
        const BatchRendererInfo info = GetBatchRendererInfo(*m_Entries[index].renderer);
        // Buffers are asked for without the additional streams here; DrawOne asks again with them.
        // An item that has such streams is kept out of dynamic batches by FitsDynamicBatch.
        if (info.mesh == nullptr || !info.mesh->GetMeshBuffers(buffers, channels, nullptr))
            return false;
        item.mesh = info.mesh;
        item.additional = info.additionalStreams;
        item.hasAdditional = info.additionalStreams != nullptr;
        item.staticBatchMeshID = info.staticBatchMeshID;
        item.data = &info.mesh->GetSharedMeshData();
        return !item.data->m_SubMeshes.empty();
    }
    ShaderPropertySheet* GetFirstProperties() const { return m_Entries[0].renderer->GetCustomProperties(); }
    void ApplyFirstProperties(GfxDevice& device) const
    {
        // A renderer without custom properties sets nothing. Otherwise the flag given by the
        // caller decides which of the two device routes the sheet takes.
        if (ShaderPropertySheet* properties = GetFirstProperties())
        {
            if (m_PerObjectProperties)
                device.SetPerObjectProperties(properties);
            else
                device.SetGpuProgramParameters(properties);
        }
    }
    SharedMeshData* Acquire(const BatchItem& item) const { return item.mesh->AcquireSharedMeshData(); }
    void DrawOne(GfxDevice& device, int index, const BatchItem& item, const ChannelAssigns& channels) const
    {
        MeshBuffers buffers;
        // The buffers fetched by GetItem are not passed along, so they are fetched anew, this time
        // with the item's additional vertex streams.
        if (!item.mesh->GetMeshBuffers(buffers, channels.GetSourceMap(), item.additional))
            return;
        // Still the sheet of entry 0, not of the entry at index: the walk treats the properties as
        // common to the whole list.
        if (ShaderPropertySheet* properties = GetFirstProperties())
            device.SetGpuProgramParameters(properties);
        const BatchEntry& entry = m_Entries[index];
        device.SetWorldMatrixAndType(entry.worldMatrix, uint32_t(entry.transformType));
        DrawBuffersRange range;
        GetSubMeshDrawRange(GetItemSubMesh(item), ProgramUsesTessellation(device), range);
        // An empty sub-mesh issues no draw call. Either count alone is enough to go on, so a range
        // with vertices but no indices still reaches the device.
        if (range.indexCount == 0 && range.vertexCount == 0)
            return;
        device.DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, int(buffers.vertexStreamCount), &range, 1,
            buffers.vertexDeclaration, channels);
    }

private:
    const BatchEntry* m_Entries;
    bool m_PerObjectProperties;
};

// Render node queue entries: meshes through the node data, single draws
// through the node's callback.
class NodeBatchSource
{
public:
    static constexpr bool kAddsStaticBatchStats = false;

    NodeBatchSource(const RenderNodeQueue& queue, const BatchEntry* entries) : m_Queue(queue), m_Entries(entries) {}
    bool GetItem(int index, uint32_t channels, BatchItem& item, MeshBuffers& buffers) const
    {
        const RenderNodeQueueEntry& entry = m_Queue.GetEntry(m_Entries[index].nodeQueueIndex);
        // A negative offset means that the node carries no mesh data. The walk then passes over
        // the entry, and its draw callback is not called.
        if (entry.customDataOffset < 0)
            return false;
        const MeshRenderNodeData& node =
            *reinterpret_cast<const MeshRenderNodeData*>(m_Queue.GetBytes(entry.customDataOffset));
        if (node.sharedMeshData == nullptr || !MeshRenderNodeData::GetMeshBuffers(node, channels, buffers))
            return false;
        item.node = &node;
        item.data = node.sharedMeshData;
        item.hasAdditional = node.additionalSharedMeshData != nullptr;
        // The pointer-sized meshExtra field carries the static batch ID as an integer here and is
        // not dereferenced; 0 means that the node is in no static batch.
        item.staticBatchMeshID = int(reinterpret_cast<intptr_t>(entry.meshExtra));
        return !item.data->m_SubMeshes.empty();
    }
    void ApplyFirstProperties(GfxDevice& device) const
    {
        const RenderNodeQueueEntry& entry = m_Queue.GetEntry(m_Entries[0].nodeQueueIndex);
        if (entry.propertyBlock != nullptr)
            device.SetPerObjectProperties(entry.propertyBlock);
    }
    SharedMeshData* Acquire(const BatchItem& item) const
    {
        // Adds the reference that DrawDynamicBatch later hands to the device for release, so the
        // two must stay paired.
        item.node->sharedMeshData->AddRef();
        return item.node->sharedMeshData;
    }
    // The callback does the whole draw, including its matrix and buffers, which is why the device
    // and the item go unused.
    void DrawOne(GfxDevice&, int index, const BatchItem&, const ChannelAssigns& channels) const
    {
        const int node = m_Entries[index].nodeQueueIndex;
        const RenderNodeQueueEntry& entry = m_Queue.GetEntry(node);
        if (entry.drawCallback != nullptr)
            entry.drawCallback(m_Queue, node, channels, m_Entries[index].subsetIndex);
    }

private:
    const RenderNodeQueue& m_Queue;
    const BatchEntry* m_Entries;
};

// The presence of the shader's channels in a mesh's vertex data.
uint32_t PresentChannels(const BatchItem& item, uint32_t channels)
{
    return item.data->m_VertexData.GetChannelMask() & channels;
}

// Compares only the colour and texture-coordinate channels named in the mask. Whether both meshes
// have the same channels at all is a separate test in DrawDynamicRun.
bool SameColorAndTexCoordFormats(const BatchItem& a, const BatchItem& b, uint32_t channels)
{
    for (int channel = kShaderChannelColor; channel <= kShaderChannelTexCoord3; ++channel)
    {
        if (!(channels & (1u << channel)))
            continue;
        const ChannelInfo& x = a.data->m_VertexData.GetChannel(channel);
        const ChannelInfo& y = b.data->m_VertexData.GetChannel(channel);
        if (x.format != y.format || x.dimension != y.dimension)
            return false;
    }
    return true;
}

// Answers the sub-mesh's 16-bit indices in the CPU copy of the index buffer, or null when they
// would run past its end. With firstByte 100 and 30 indices the buffer must hold at least 160
// bytes. The sum is done in size_t so that large values do not wrap in 32 bits.
const uint16_t* GetSubMeshIndices(const BatchItem& item)
{
    const SubMesh& subMesh = GetItemSubMesh(item);
    const dynamic_array<uint8_t>& indices = item.data->m_IndexBuffer;
    if (size_t(subMesh.firstByte) + size_t(subMesh.indexCount) * 2 > indices.size())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(indices.data() + subMesh.firstByte);
}

int CountRangePrimitives(const DrawBuffersRange& range)
{
    return GetPrimitiveCount(int(range.indexCount), range.topology);
}

// The walk shared by both entry kinds. Source is bound at compile time and supplies GetItem,
// ApplyFirstProperties, Acquire, DrawOne and kAddsStaticBatchStats. The walk keeps references to
// the source and the channels, so both must outlive it.
template<class Source>
class BatchWalk
{
public:
    BatchWalk(const Source& source, const BatchEntry* entries, int count, bool dynamicBatching,
        const ChannelAssigns& channels)
        : m_Source(source), m_Entries(entries), m_Count(count), m_DynamicBatching(dynamicBatching),
          m_Channels(channels), m_Device(GetGfxDevice()), m_ShaderChannels(channels.GetSourceMap()),
          m_BatchChannels(FillColorTexCoordGaps(m_ShaderChannels)), m_Run(kMemTempAlloc)
    {
    }

    void Run()
    {
        if (m_Count <= 0)
            return;
        m_Source.ApplyFirstProperties(m_Device);
        int index = 0;
        // Each branch moves index forward by at least one, since both run methods count their
        // first item as taken; the loop ends whatever the entries hold.
        while (index < m_Count)
        {
            BatchItem first;
            MeshBuffers buffers;
            // An entry whose mesh or buffers cannot be had is dropped here. When one turns up
            // inside a run it ends that run first, then comes back to this test as a start.
            if (!m_Source.GetItem(index, m_ShaderChannels, first, buffers))
            {
                ++index;
                continue;
            }
            ReadSubMesh(first, m_Entries[index].subsetIndex);
            // A static batch ID takes precedence over dynamic batching, even for a run that turns
            // out to hold a single item.
            if (first.staticBatchMeshID != 0)
                index = DrawStaticRun(index, first, buffers);
            else if (m_DynamicBatching && StartsDynamicRun(index, first))
                index = DrawDynamicRun(index, first);
            else
            {
                m_Source.DrawOne(m_Device, index, first, m_Channels);
                ++index;
            }
        }
    }

private:
    // Collects consecutive entries that one draw call can cover with the first item's buffers,
    // then draws them. Answers the index of the first entry not taken.
    int DrawStaticRun(int start, const BatchItem& first, const MeshBuffers& buffers)
    {
        m_Run.clear();
        m_Run.push_back(first);
        const uint32_t present = PresentChannels(first, m_ShaderChannels);
        const bool strips = first.topology == kSubMeshTriangleStrip;
        int indexTotal = first.indexCount;
        int end = start + 1;
        for (; end < m_Count; ++end)
        {
            BatchItem item;
            MeshBuffers itemBuffers;
            if (!m_Source.GetItem(end, m_ShaderChannels, item, itemBuffers) ||
                item.staticBatchMeshID != first.staticBatchMeshID)
                break;
            ReadSubMesh(item, m_Entries[end].subsetIndex);
            const int added = int(GetItemSubMesh(item).indexCount) + (strips ? 3 : 0);
            // The draw uses one index buffer, one vertex declaration and one topology, so a
            // difference in any of these inputs ends the run. The index limit is tested only for
            // added items: a first item over the limit is still drawn, alone.
            if (item.topology != first.topology || itemBuffers.indexBuffer != buffers.indexBuffer ||
                PresentChannels(item, m_ShaderChannels) != present ||
                indexTotal + added > GfxDevice::GetDynamicBatchIndexLimit())
                break;
            indexTotal += added;
            m_Run.push_back(item);
        }
        DrawStaticBatch(buffers);
        return end;
    }

    void DrawStaticBatch(const MeshBuffers& buffers)
    {
        m_Device.SetWorldMatrixAndType(m_Entries[0].worldMatrix, kNoTransformTypeBits);
        const int count = int(m_Run.size());
        DrawBuffersRange stackRanges[kStackRanges];
        dynamic_array<DrawBuffersRange> heapRanges(kMemTempAlloc);
        DrawBuffersRange* ranges = stackRanges;
        if (count > kStackRanges)
        {
            heapRanges.resize_uninitialized(size_t(count));
            ranges = heapRanges.data();
        }
        const bool tessellation = ProgramUsesTessellation(m_Device);
        int primitives = 0, vertices = 0;
        for (int i = 0; i < count; ++i)
        {
            // The heap array comes uninitialized, so each range gets its default values before
            // GetSubMeshDrawRange fills it in.
            ranges[i] = DrawBuffersRange();
            GetSubMeshDrawRange(GetItemSubMesh(m_Run[size_t(i)]), tessellation, ranges[i]);
            primitives += CountRangePrimitives(ranges[i]);
            vertices += int(ranges[i].vertexCount);
        }
        m_Device.DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, int(buffers.vertexStreamCount), ranges, count,
            buffers.vertexDeclaration, m_Channels);
        // Only the renderer source reports these totals: primitives and vertices summed over the
        // ranges, and the number of items that went into the one call.
        if (Source::kAddsStaticBatchStats)
            m_Device.AddDrawStats(primitives, vertices, count);
    }

    // Per-mesh conditions, applied to the first item and each later one alike. The size test uses
    // the shader's gap-filled mask and not the mesh's own channels, so a mesh lacking some of them
    // is measured as if it had them.
    bool FitsDynamicBatch(const BatchEntry& entry, const BatchItem& item) const
    {
        return (entry.transformType & kTransformNoDynamicBatch) == 0 && !item.hasAdditional &&
            CanDynamicBatch(*item.data, m_BatchChannels, item.vertexCount);
    }

    bool StartsDynamicRun(int start, const BatchItem& first) const
    {
        return FitsDynamicBatch(m_Entries[start], first) && first.topology != kPrimitiveLineStrip &&
            first.indexCount < kMaxDynamicBatchIndices;
    }

    // Gathers a run of small meshes with equal topology and vertex layout. Answers the index after
    // the last item taken, which is start plus the run's length because each accepted entry adds
    // exactly one item.
    int DrawDynamicRun(int start, const BatchItem& first)
    {
        m_Run.clear();
        m_Run.push_back(first);
        // The batch carries what the first mesh really has of the wanted channels. Later meshes
        // must match this mask exactly, since a single layout describes all the merged vertices.
        const uint32_t batchChannels = m_BatchChannels & first.data->m_VertexData.GetChannelMask();
        const bool strips = first.topology == kSubMeshTriangleStrip;
        int vertexTotal = first.vertexCount;
        int indexTotal = first.indexCount;
        int end = start + 1;
        for (; end < m_Count; ++end)
        {
            BatchItem item;
            MeshBuffers buffers;
            if (!m_Source.GetItem(end, m_ShaderChannels, item, buffers) || item.staticBatchMeshID != 0)
                break;
            ReadSubMesh(item, m_Entries[end].subsetIndex);
            const int addedIndices = int(GetItemSubMesh(item).indexCount) + (strips ? 3 : 0);
            if (!FitsDynamicBatch(m_Entries[end], item) || item.topology != first.topology ||
                vertexTotal + item.vertexCount >= kMaxDynamicBatchVertices ||
                indexTotal + addedIndices > kMaxDynamicBatchIndices ||
                !SameColorAndTexCoordFormats(first, item, m_BatchChannels) ||
                (m_BatchChannels & item.data->m_VertexData.GetChannelMask()) != batchChannels)
                break;
            vertexTotal += item.vertexCount;
            indexTotal += addedIndices;
            m_Run.push_back(item);
        }
        // Merging pays only from two meshes up, and the device is never asked to begin a batch
        // with room for nothing. A lone first item takes the ordinary single draw instead.
        if (m_Run.size() >= 2 && vertexTotal > 0 && indexTotal > 0)
            DrawDynamicBatch(start, batchChannels, vertexTotal, indexTotal);
        else
            m_Source.DrawOne(m_Device, start, first, m_Channels);
        return start + int(m_Run.size());
    }

    // Translates missing channels into the flags DynamicBatchMesh takes. Normal, colour, the first
    // texture coordinate and tangent have such a flag; other bits of the mask are ignored.
    static uint32_t DefaultFlags(uint32_t defaults)
    {
        uint32_t flags = 0;
        flags |= (defaults & (1u << kShaderChannelNormal)) ? kBatchDefaultNormal : 0;
        flags |= (defaults & (1u << kShaderChannelColor)) ? kBatchDefaultColor : 0;
        flags |= (defaults & (1u << kShaderChannelTexCoord0)) ? kBatchDefaultTexCoord0 : 0;
        flags |= (defaults & (1u << kShaderChannelTangent)) ? kBatchDefaultTangent : 0;
        return flags;
    }

    // Feeds the run to the device between one Begin and one End. The totals given to Begin also
    // count items skipped below, so they are upper bounds on what is written.
    void DrawDynamicBatch(int start, uint32_t batchChannels, int vertexTotal, int indexTotal)
    {
        // Channels the shader reads, the meshes lack and the device can supply itself. With shader
        // channels 0x0B and batch channels 0x03 the missing one is 0x08, kept only if the
        // capabilities include it.
        const uint32_t defaults = m_ShaderChannels & ~batchChannels & GetGraphicsCaps().defaultSuppliedChannels;
        const uint32_t defaultFlags = DefaultFlags(defaults);
        bool begun = false;
        for (size_t i = 0; i < m_Run.size(); ++i)
        {
            const BatchItem& item = m_Run[i];
            const SubMesh& subMesh = GetItemSubMesh(item);
            const uint16_t* indices = GetSubMeshIndices(item);
            if (subMesh.vertexCount == 0 || subMesh.indexCount == 0 || indices == nullptr)
                continue;
            // Begun at the first item that has something to draw, so a run of nothing but skipped
            // items makes neither a Begin nor an End call. The layout comes from that item and
            // serves the others because the run admitted only equal channel sets and matching
            // colour and texture-coordinate formats.
            if (!begun)
            {
                VertexChannelsLayout layout;
                const uint32_t stride = BuildChannelLayoutFromMasks(batchChannels,
                    item.data->m_VertexData.GetChannelFormats(), defaults, VertexChannelFormats::Default, layout);
                MeshVertexFormat* format = GetMeshVertexFormatManager().GetVertexFormat(layout);
                m_Device.BeginDynamicBatching(m_Channels, batchChannels, stride,
                    format->GetVertexDeclaration(m_ShaderChannels), vertexTotal, indexTotal,
                    GfxPrimitiveType(item.topology));
                begun = true;
            }
            // Run item i is always entry start + i: the run has no holes, and items skipped here
            // still keep their place in it.
            const BatchEntry& entry = m_Entries[start + int(i)];
            // Under non-uniform scale the world matrix would tilt normals off their surface. With
            // scale (2, 1, 1) the normal (1, 1, 0) must point along (0.5, 1, 0), which the inverse
            // transpose yields. The extra work is asked for only when the shader reads normals.
            const bool inverseTranspose = (entry.transformType & kTransformNonUniformScale) != 0 &&
                (m_ShaderChannels & (1u << kShaderChannelNormal)) != 0;
            m_Device.DynamicBatchMesh(entry.worldMatrix, item.data->m_VertexData.GetLayoutView(),
                int(subMesh.firstVertex), int(subMesh.vertexCount), indices, int(subMesh.indexCount),
                defaultFlags | (inverseTranspose ? kBatchNormalsInverseTranspose : 0));
            // The reference goes to the device to release after the mesh command that reads the
            // data, instead of being dropped here directly.
            m_Device.ReleaseSharedMeshData(m_Source.Acquire(item));
        }
        if (begun)
            m_Device.EndDynamicBatching(0);
    }

    const Source& m_Source;
    const BatchEntry* m_Entries;
    int m_Count;
    bool m_DynamicBatching;
    const ChannelAssigns& m_Channels;
    GfxDevice& m_Device;
    // Must stay declared before m_BatchChannels: members are initialized in declaration order, and
    // that one is computed from this.
    uint32_t m_ShaderChannels;
    uint32_t m_BatchChannels;
    dynamic_array<BatchItem> m_Run;
};
}

// Only mesh renderers can report a static batch ID or additional streams. Types from 10 up give
// just a mesh, and the remaining types leave info at its defaults.
BatchRendererInfo GetBatchRendererInfo(BaseRenderer& renderer)
{
    BatchRendererInfo info;
    const int type = renderer.GetRendererType();
    if (type == kRendererMesh)
    {
        MeshRenderer& meshRenderer = static_cast<MeshRenderer&>(renderer);
        info.mesh = meshRenderer.GetCachedMesh();
        info.staticBatchMeshID = meshRenderer.GetStaticBatchMeshID();
        info.rendererInstanceID = meshRenderer.GetInstanceID();
        info.additionalStreams = meshRenderer.GetAdditionalVertexStreams();
    }
    else if (type >= 10)
        info.mesh = renderer.GetMeshForBatching();
    return info;
}

// Sets the size up to which merging is allowed, by vertices and by vertices times channels: 100
// vertices with mask 0x7B (six bits) weigh 600. An empty CPU index buffer rules a mesh out because
// the merge reads its indices from there.
bool CanDynamicBatch(const SharedMeshData& mesh, uint32_t channelMask, int vertexCount)
{
    if (vertexCount > kMaxDynamicBatchMeshVertices || mesh.m_IndexBuffer.empty())
        return false;
    return vertexCount * std::popcount(channelMask) <= kMaxDynamicBatchMeshVertexChannels;
}

// With three sub-meshes, subset 5 gives 2 and subset -1 gives 0. The inner max keeps the upper
// bound at 0 for an empty list, as std::clamp requires bounds in order; callers must check for
// that case before indexing.
int GetClampedSubMeshIndex(int subMeshCount, int subset)
{
    return std::clamp(subset, 0, std::max(subMeshCount - 1, 0));
}

// The source lives on this stack frame and the walk finishes before it returns, so the entries
// need to stay valid only for the call.
void RenderMeshBatch(const BatchEntry* entries, int count, bool dynamicBatching, const ChannelAssigns& channels,
    bool perObjectProperties)
{
    const RendererBatchSource source(entries, perObjectProperties);
    BatchWalk<RendererBatchSource>(source, entries, count, dynamicBatching, channels).Run();
}

// Takes no per-object flag, unlike the renderer form: a node's property block always goes through
// SetPerObjectProperties.
void RenderMeshNodeBatch(const RenderNodeQueue& queue, const BatchEntry* entries, int count, bool dynamicBatching,
    const ChannelAssigns& channels)
{
    const NodeBatchSource source(queue, entries);
    BatchWalk<NodeBatchSource>(source, entries, count, dynamicBatching, channels).Run();
}
