#include "Runtime/Mesh/GenericDynamicVBO.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"

GenericDynamicVBO::GenericDynamicVBO(GfxDevice& device, int bufferMode, uint32_t vertexBytes, uint32_t indexBytes)
    : m_Device(device), m_BufferMode(bufferMode), m_VertexBytes(vertexBytes != 0 ? vertexBytes : kDefaultVertexBytes),
      m_IndexBytes(indexBytes != 0 ? indexBytes : kDefaultIndexBytes)
{
}

GenericDynamicVBO::~GenericDynamicVBO()
{
    ReleaseBuffers();
}

void GenericDynamicVBO::ReleaseBuffers()
{
    if (m_VertexBuffer != nullptr)
        m_Device.DeleteBuffer(m_VertexBuffer);
    if (m_IndexBuffer != nullptr)
        m_Device.DeleteBuffer(m_IndexBuffer);
    m_VertexBuffer = nullptr;
    m_IndexBuffer = nullptr;
}

void GenericDynamicVBO::Recreate()
{
    // The device forgot its GL objects; the records go without GL calls of their own.
    ReleaseBuffers();
    m_ChunkOut = false;
    m_ChunkReady = false;
}

bool GenericDynamicVBO::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology,
    DynamicVBOChunkHandle* outHandle)
{
    if (outHandle == nullptr)
        return false;
    outHandle->Reset();
    const uint64_t vertexBytes = uint64_t(stride) * maxVertices;
    // Quads without indices of their own get two triangles' indices each.
    const uint32_t indices = topology == kPrimitiveQuads && maxIndices == 0 ? maxVertices / 4 * 6 : maxIndices;
    if (m_ChunkOut || maxVertices == 0 || stride == 0 ||
        vertexBytes + uint64_t(indices) * sizeof(uint16_t) > kMaxChunkBytes)
        return false;
    m_Vertices.resize_uninitialized(size_t(vertexBytes));
    m_Indices.resize_uninitialized(indices);
    m_Stride = stride;
    m_Topology = topology;
    m_ChunkOut = true;
    m_ChunkReady = false;
    m_ChunkID = m_NextID++;
    outHandle->vbPtr = m_Vertices.data();
    outHandle->ibPtr = maxIndices > 0 ? m_Indices.data() : nullptr;
    outHandle->id = m_ChunkID;
    outHandle->count = maxVertices;
    return true;
}

void GenericDynamicVBO::Upload(GfxBuffer*& buffer, bool index, uint32_t& capacity, const void* data, uint32_t bytes)
{
    if (buffer == nullptr)
        buffer = index ? static_cast<GfxBuffer*>(m_Device.CreateIndexBuffer())
                       : static_cast<GfxBuffer*>(m_Device.CreateVertexBuffer());
    if (buffer == nullptr)
        return;
    capacity = std::max(capacity, bytes);
    // The whole capacity is specified once; then only the chunk's bytes are written.
    if (buffer->size < capacity)
        m_Device.UpdateBuffer(buffer, m_BufferMode, 0, capacity, nullptr, 0);
    void* target = m_Device.BeginBufferWrite(buffer, 0, bytes);
    if (target != nullptr)
    {
        std::memcpy(target, data, bytes);
        m_Device.EndBufferWrite(buffer, bytes);
    }
    else
        m_Device.UpdateBuffer(buffer, m_BufferMode, 0, capacity, data, 0);
}

void GenericDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices, uint32_t actualIndices)
{
    if (!m_ChunkOut || handle.id != m_ChunkID)
        return;
    m_ChunkOut = false;
    const uint32_t vertexCapacity = m_Stride != 0 ? uint32_t(m_Vertices.size() / m_Stride) : 0;
    m_VertexCount = std::min(actualVertices, vertexCapacity);
    m_IndexCount = std::min(actualIndices, uint32_t(m_Indices.size()));
    if (m_Topology == kPrimitiveQuads && handle.ibPtr == nullptr)
    {
        const uint32_t quads = std::min(m_VertexCount / 4, uint32_t(m_Indices.size() / 6));
        for (uint32_t quad = 0; quad < quads; ++quad)
        {
            const uint16_t b = uint16_t(quad * 4);
            const uint16_t triangles[6] = {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)};
            std::memcpy(m_Indices.data() + quad * 6, triangles, sizeof(triangles));
        }
        m_IndexCount = quads * 6;
    }
    m_ChunkReady = m_VertexCount > 0;
    if (!m_ChunkReady)
        return;
    GfxBuffer* vertices = m_VertexBuffer;
    Upload(vertices, false, m_VertexBytes, m_Vertices.data(), m_VertexCount * m_Stride);
    m_VertexBuffer = static_cast<VertexBuffer*>(vertices);
    if (m_IndexCount > 0)
    {
        GfxBuffer* indices = m_IndexBuffer;
        Upload(indices, true, m_IndexBytes, m_Indices.data(), m_IndexCount * uint32_t(sizeof(uint16_t)));
        m_IndexBuffer = static_cast<IndexBuffer*>(indices);
    }
}

void GenericDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels, uint32_t,
    VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount, uint32_t stride)
{
    if (!m_ChunkReady || handle.id != m_ChunkID || m_VertexBuffer == nullptr)
        return;
    const bool indexed = m_IndexCount > 0 && m_IndexBuffer != nullptr;
    DrawBuffersRange whole;
    whole.topology = m_Topology == kPrimitiveQuads ? kPrimitiveTriangles : m_Topology;
    whole.indexCount = indexed ? m_IndexCount : 0;
    whole.vertexCount = m_VertexCount;
    if (ranges == nullptr || rangeCount <= 0)
    {
        ranges = &whole;
        rangeCount = 1;
    }
    const VertexStreamSource stream = {m_VertexBuffer, stride != 0 ? stride : m_Stride};
    m_Device.DrawBuffers(indexed ? m_IndexBuffer : nullptr, &stream, 1, ranges, rangeCount, declaration, channels);
    ++m_DrawCount;
}
