#pragma once

#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GfxDevice/DynamicVBO.h"

class GfxDevice;

// The dynamic geometry buffer of devices that stream geometry through their
// own buffer operations: each released chunk goes into one dynamic vertex
// buffer and one index buffer of the device, and DrawChunk draws it with the
// device's DrawBuffers. Quads are drawn as two triangles each, through 16-bit
// indices generated when the chunk brings none.
// Thread safety: the device's thread; geometry jobs write into a chunk's
// memory between GetChunk and ReleaseChunk.
class GenericDynamicVBO : public DynamicVBO
{
public:
    static constexpr uint32_t kDefaultVertexBytes = 1048576;
    static constexpr uint32_t kDefaultIndexBytes = 65536;

    // `bufferMode` is the device buffers' mode (1 dynamic, 2 streamed);
    // sizes of 0 take the defaults. The buffers grow for a larger chunk.
    GenericDynamicVBO(GfxDevice& device, int bufferMode, uint32_t vertexBytes, uint32_t indexBytes);
    ~GenericDynamicVBO() override;

    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology,
        DynamicVBOChunkHandle* outHandle) override;
    void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices, uint32_t actualIndices) override;
    void DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels, uint32_t channelMask,
        VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount, uint32_t stride = 0) override;
    bool IsChunkHandleValid(const DynamicVBOChunkHandle& handle) const override
    {
        return handle.IsValid() && m_ChunkReady && handle.id == m_ChunkID && m_VertexBuffer != nullptr;
    }
    // The device's buffers went with its resources: new ones on the next chunk.
    void Recreate() override;

    int GetChunkDrawCount() const { return m_DrawCount; }
    int GetBufferMode() const { return m_BufferMode; }
    uint32_t GetVertexBufferBytes() const { return m_VertexBytes; }
    uint32_t GetIndexBufferBytes() const { return m_IndexBytes; }
    const VertexBuffer* GetVertexBuffer() const { return m_VertexBuffer; }
    const IndexBuffer* GetIndexBuffer() const { return m_IndexBuffer; }

private:
    void ReleaseBuffers();
    void Upload(GfxBuffer*& buffer, bool index, uint32_t& capacity, const void* data, uint32_t bytes);

    GfxDevice& m_Device;
    int m_BufferMode;
    uint32_t m_VertexBytes;
    uint32_t m_IndexBytes;
    VertexBuffer* m_VertexBuffer = nullptr;
    IndexBuffer* m_IndexBuffer = nullptr;
    dynamic_array<uint8_t> m_Vertices{kMemDynamicGeometry};
    dynamic_array<uint16_t> m_Indices{kMemDynamicGeometry};
    bool m_ChunkOut = false;
    bool m_ChunkReady = false;
    int32_t m_NextID = 0;
    int32_t m_ChunkID = -1;
    GfxPrimitiveType m_Topology = kPrimitiveTriangles;
    uint32_t m_Stride = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_IndexCount = 0;
    int m_DrawCount = 0;
};
