#include "Runtime/GfxDevice/DynamicVBO.h"

DynamicVBO::DynamicVBO(MemoryLabel label)
    : m_Vertices(label), m_Indices(label), m_ChunkOut(false), m_ChunkReady(false), m_ChunkID(0),
      m_Type(kPrimitiveTriangles), m_Stride(0), m_ReleasedVertices(0), m_ReleasedIndices(0), m_LastDrawVertices(0),
      m_LastDrawIndices(0), m_DrawCount(0), m_Frame(0)
{
}

DynamicVBO::~DynamicVBO() = default;

bool DynamicVBO::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology,
    DynamicVBOChunkHandle* outHandle)
{
    outHandle->Reset();
    const uint64_t vertexBytes = uint64_t(stride) * maxVertices;
    const uint64_t indexBytes = uint64_t(maxIndices) * sizeof(uint16_t);
    if (m_ChunkOut || vertexBytes == 0 || vertexBytes + indexBytes > kMaxChunkBytes)
        return false;
    m_Vertices.resize_uninitialized(size_t(vertexBytes));
    m_Indices.resize_uninitialized(maxIndices);
    m_ChunkOut = true;
    m_ChunkReady = false;
    m_Type = topology;
    m_Stride = stride;
    // Ids only grow, so a handle of an earlier chunk never matches.
    if (++m_ChunkID < 0)
        m_ChunkID = 0;
    outHandle->vbPtr = m_Vertices.data();
    outHandle->ibPtr = maxIndices != 0 ? m_Indices.data() : nullptr;
    outHandle->id = m_ChunkID;
    return true;
}

void DynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices, uint32_t actualIndices)
{
    if (!m_ChunkOut || handle.id != m_ChunkID)
        return;
    m_ChunkOut = false;
    m_ChunkReady = true;
    const uint32_t room = GetChunkVertexCapacity();
    m_ReleasedVertices = actualVertices < room ? actualVertices : room;
    m_ReleasedIndices = actualIndices < m_Indices.size() ? actualIndices : uint32_t(m_Indices.size());
    handle.count = m_ReleasedVertices;
}

void DynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns&, uint32_t, VertexDeclaration*,
    const DrawBuffersRange*, int, uint32_t)
{
    if (!m_ChunkReady || handle.id != m_ChunkID)
        return;
    ++m_DrawCount;
    m_LastDrawVertices = m_ReleasedVertices;
    m_LastDrawIndices = m_ReleasedIndices;
}
