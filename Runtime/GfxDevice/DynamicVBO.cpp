#include "Runtime/GfxDevice/DynamicVBO.h"

DynamicVBO::DynamicVBO(MemoryLabel label)
    : m_Vertices(label), m_Indices(label), m_ChunkOut(false), m_ChunkReady(false), m_Type(kPrimitiveTriangles), m_Stride(0),
      m_ReleasedVertices(0), m_ReleasedIndices(0), m_LastDrawVertices(0), m_DrawCount(0), m_Frame(0)
{
}

DynamicVBO::~DynamicVBO() = default;

bool DynamicVBO::GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType type,
    void** outVertices, void** outIndices)
{
    *outVertices = nullptr;
    if (outIndices != nullptr)
        *outIndices = nullptr;
    const uint64_t vertexBytes = uint64_t(vertexStride) * vertexCount;
    const uint64_t indexBytes = uint64_t(indexCount) * sizeof(uint16_t);
    if (m_ChunkOut || vertexBytes == 0 || vertexBytes + indexBytes > kMaxChunkBytes ||
        (indexCount != 0 && outIndices == nullptr))
        return false;
    m_Vertices.resize_uninitialized(size_t(vertexBytes));
    m_Indices.resize_uninitialized(indexCount);
    m_ChunkOut = true;
    m_ChunkReady = false;
    m_Type = type;
    m_Stride = vertexStride;
    *outVertices = m_Vertices.data();
    if (outIndices != nullptr && indexCount != 0)
        *outIndices = m_Indices.data();
    return true;
}

void DynamicVBO::ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices)
{
    if (!m_ChunkOut)
        return;
    m_ChunkOut = false;
    m_ChunkReady = true;
    // Never more than GetChunk made room for.
    const uint32_t room = m_Stride != 0 ? uint32_t(m_Vertices.size() / m_Stride) : 0;
    m_ReleasedVertices = actualVertices < room ? actualVertices : room;
    m_ReleasedIndices = actualIndices < m_Indices.size() ? actualIndices : uint32_t(m_Indices.size());
}

void DynamicVBO::DrawChunk(const ChannelAssigns&, VertexDeclaration*)
{
    if (!m_ChunkReady)
        return;
    ++m_DrawCount;
    m_LastDrawVertices = m_ReleasedVertices;
}

uint32_t DynamicVBO::AdvanceFrame()
{
    return ++m_Frame;
}
