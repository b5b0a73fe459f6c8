#include "Runtime/GfxDevice/threaded/ThreadedResources.h"

#include <algorithm>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

VertexDeclaration* ThreadedVertexDeclarationCache::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    return KEMRA_NEW(ThreadedVertexDeclaration, kMemGfxThread)(layout);
}

// Only the wrapper goes; the cast relies on CreateVertexDeclaration having made it.
void ThreadedVertexDeclarationCache::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    KEMRA_DELETE(static_cast<ThreadedVertexDeclaration*>(declaration), kMemGfxThread);
}

void DestroyThreadedBuffer(ThreadedBufferData* buffer)
{
    if (buffer == nullptr)
        return;
    // The record is one of the two buffer kinds: free from its start.
    void* start = dynamic_cast<void*>(buffer);
    // The start address is taken before this call because dynamic_cast needs a living object. The
    // destructor leaves the real and staging pointers alone.
    buffer->~ThreadedBufferData();
    KEMRA_FREE(kMemGfxThread, start);
}

// The dynamic VBO's chunk handle in the stream: the vertex and index write
// pointers and the chunk id and count, as the real buffer fills them.
static_assert(sizeof(DynamicVBOChunkHandle) == 24, "a chunk handle is two pointers and two words");

ThreadedDynamicVBO::ThreadedDynamicVBO(GfxDeviceClient& client)
    : DynamicVBO(kMemGfxThread), m_Client(client), m_Vertices(kMemTempAlloc), m_Indices(kMemTempAlloc),
      m_Released(kMemGfxThread)
{
}

const ThreadedDynamicVBO::ReleasedChunk* ThreadedDynamicVBO::FindReleased(int32_t id) const
{
    // Ids only grow, and chunks are released in the order they were got.
    auto found = std::lower_bound(m_Released.begin(), m_Released.end(), id,
        [](const ReleasedChunk& chunk, int32_t value) { return chunk.id < value; });
    // The search stops at the first id not below the wanted one, which may be a later chunk, hence
    // the comparison.
    return found != m_Released.end() && found->id == id ? found : nullptr;
}

// Forgetting the released chunks means that handles from an earlier frame no longer draw.
void ThreadedDynamicVBO::NewFrame(uint32_t frame)
{
    m_Released.clear();
    DynamicVBO::NewFrame(frame);
}

namespace
{
DynamicVBO& RealDynamicVBO()
{
    return GetRealGfxDevice().GetDynamicVBO();
}
}

bool ThreadedDynamicVBO::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices,
    GfxPrimitiveType topology, DynamicVBOChunkHandle* outHandle)
{
    if (!m_Client.IsSerializing())
        return RealDynamicVBO().GetChunk(stride, maxVertices, maxIndices, topology, outHandle);
    m_Stride = stride;
    m_Topology = topology;
    outHandle->Reset();
    // The id is used up even if the request fails; gaps do no harm, as the searches need only
    // growing ids.
    outHandle->id = ++m_NextChunkID;
    bool succeeded = maxVertices != 0;
    if (maxVertices != 0)
    {
        // The pointers handed out lead into the staging arrays and hold until the chunk is
        // released.
        m_Vertices.resize_uninitialized(size_t(maxVertices) * stride);
        outHandle->vbPtr = m_Vertices.data();
        succeeded = succeeded && outHandle->vbPtr != nullptr;
    }
    if (maxIndices != 0)
    {
        m_Indices.resize_uninitialized(maxIndices);
        outHandle->ibPtr = m_Indices.data();
        succeeded = succeeded && outHandle->ibPtr != nullptr;
    }
    if (!succeeded)
        outHandle->Reset();
    m_LastChunkSucceeded = succeeded;
    return succeeded;
}

// Empty arrays also carry meaning: ReleaseChunk takes a non-empty index array as the sign of an
// indexed chunk.
void ThreadedDynamicVBO::FreeStaging()
{
    m_Vertices.clear_dealloc();
    m_Indices.clear_dealloc();
}

void ThreadedDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices, uint32_t actualIndices)
{
    if (!m_Client.IsSerializing())
        return RealDynamicVBO().ReleaseChunk(handle, actualVertices, actualIndices);
    m_LastChunkSucceeded = false;
    // 1200 staged bytes at stride 12 make 100 vertices, so a release of 101 is refused. Stride 0
    // counts as no vertices and avoids a division by zero.
    const size_t stagedVertices = m_Stride != 0 ? m_Vertices.size() / m_Stride : 0;
    if (actualVertices > stagedVertices || actualIndices > m_Indices.size())
    {
        // Counts past the staged chunk would stream bytes that were never staged.
        LogError(FormatString("DynamicVBO: released %u vertices and %u indices of a chunk of %zu and %zu",
            actualVertices, actualIndices, stagedVertices, m_Indices.size()));
        FreeStaging();
        return;
    }
    // A chunk staged with indices needs some to be drawn; one staged without them may pass with
    // vertices alone.
    if (actualVertices == 0 || (actualIndices == 0 && !m_Indices.empty()))
    {
        FreeStaging();
        return;
    }
    // The array stays sorted by id, as FindReleased requires.
    if (m_Released.empty() || m_Released.back().id < handle.id)
        m_Released.push_back({handle.id, actualVertices, actualIndices, m_Topology});
    m_Client.WriteCommand(kGfxCmdDynamicVBOReleaseChunk);
    m_Client.WriteValue(m_Stride);
    m_Client.WriteValue(actualVertices);
    m_Client.WriteValue(actualIndices);
    m_Client.WriteValue(uint32_t(m_Topology));
    // The worker uses only the id of this handle; its pointers lead to staging memory that is
    // freed below.
    m_Client.WriteValue(handle);
    m_Client.WriteBufferData(m_Vertices.data(), size_t(actualVertices) * m_Stride, false);
    // The worker reads an index block exactly when the count is not 0, and after the vertices, so
    // this condition and order must match it.
    if (actualIndices != 0)
        m_Client.WriteBufferData(m_Indices.data(), size_t(actualIndices) * sizeof(uint16_t), false);
    m_Client.Submit();
    FreeStaging();
}

void ThreadedDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels,
    uint32_t channelMask, VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount,
    uint32_t stride)
{
    if (!m_Client.IsSerializing())
    {
        // The real buffer knows nothing of the client's wrapper, so the declaration is unwrapped
        // first.
        VertexDeclaration* real =
            declaration != nullptr ? static_cast<ThreadedVertexDeclaration*>(declaration)->real : nullptr;
        return RealDynamicVBO().DrawChunk(handle, channels, channelMask, real, ranges, rangeCount, stride);
    }
    // This also drops chunks whose release was refused or empty, since those were never recorded.
    const ReleasedChunk* released = FindReleased(handle.id);
    if (released == nullptr)
        return;
    m_Client.BeforeDrawCall();
    // These counts serve only the test for an empty draw; the whole-chunk case is sent as a range
    // count of 0.
    DrawBuffersRange whole;
    whole.topology = released->topology;
    whole.vertexCount = released->vertices;
    whole.indexCount = released->indices;
    const bool defaultRange = ranges == nullptr || rangeCount == 0;
    const DrawBuffersRange& first = defaultRange ? whole : ranges[0];
    if (first.vertexCount == 0 && first.indexCount == 0)
        return;
    m_Client.WriteCommand(kGfxCmdDynamicVBODrawChunk);
    m_Client.WriteBytes(&channels, sizeof(ChannelAssigns));
    m_Client.WriteValue(channelMask);
    m_Client.WriteValue(stride);
    m_Client.WriteValue(static_cast<ThreadedVertexDeclaration*>(declaration));
    m_Client.WriteValue(handle);
    m_Client.WriteValue(int32_t(defaultRange ? 0 : rangeCount));
    if (!defaultRange)
        m_Client.WriteBytes(ranges, sizeof(DrawBuffersRange) * size_t(rangeCount));
    m_Client.Submit();
}

bool ThreadedDynamicVBO::IsChunkHandleValid(const DynamicVBOChunkHandle& handle) const
{
    if (!m_Client.IsSerializing())
        return RealDynamicVBO().IsChunkHandleValid(handle);
    // Only the handle itself is examined here, not whether its chunk was released in this frame.
    return handle.IsValid();
}
