#pragma once

#include <cstdint>

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct ChannelAssigns;
class VertexDeclaration;

// One chunk of the dynamic buffer being written: the vertex and index write
// pointers first (16-bit indices), then the chunk's id (-1 when empty).
struct DynamicVBOChunkHandle
{
    void* vbPtr = nullptr;
    void* ibPtr = nullptr;
    int32_t id = -1;
    uint32_t count = 0;

    bool IsValid() const { return id != -1; }
    void Reset() { *this = DynamicVBOChunkHandle(); }
};

// The device's buffer for geometry written by the CPU once and drawn in the
// same frame: GetChunk, write through the handle, ReleaseChunk, DrawChunk.
// This form keeps one chunk at a time in memory and counts what was drawn; a
// drawing device uploads it in DrawChunk.
// Thread safety: the thread that owns the device; geometry jobs write into a
// chunk's memory between GetChunk and ReleaseChunk.
class DynamicVBO
{
public:
    explicit DynamicVBO(MemoryLabel label = kMemDynamicGeometry);
    virtual ~DynamicVBO();
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;

    // Room for `maxVertices` vertices of `stride` bytes and `maxIndices`
    // indices. False, the handle reset, when a chunk is already out, when
    // there are no vertices or when the chunk exceeds kMaxChunkBytes.
    virtual bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology,
        DynamicVBOChunkHandle* outHandle);
    // Ends the write: how many vertices and indices were written (counts
    // above what GetChunk made room for are cut to it).
    virtual void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices, uint32_t actualIndices);
    // Draws the released chunk (the whole chunk when `ranges` is null).
    // Nothing for a handle that is not the released chunk. A chunk may hold
    // runs of vertices of several sizes: `stride` (0 for the chunk's own)
    // says which one the ranges are drawn with.
    virtual void DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels, uint32_t channelMask,
        VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount, uint32_t stride = 0);
    // True while `handle` names the released chunk that DrawChunk would draw.
    virtual bool IsChunkHandleValid(const DynamicVBOChunkHandle& handle) const
    {
        return handle.IsValid() && m_ChunkReady && handle.id == m_ChunkID;
    }
    // The frame the buffer is used in, as the device is told it.
    virtual void SetFrame(uint16_t frame) { m_Frame = frame; }
    // Forgets the buffer's contents (a device reset).
    virtual void Recreate() {}

    uint16_t GetFrame() const { return m_Frame; }
    // What has happened so far: the chunk draws and the last one's vertices and indices.
    int GetDrawCount() const { return m_DrawCount; }
    uint32_t GetLastDrawVertexCount() const { return m_LastDrawVertices; }
    uint32_t GetLastDrawIndexCount() const { return m_LastDrawIndices; }
    GfxPrimitiveType GetLastPrimitiveType() const { return m_Type; }
    uint32_t GetChunkVertexCapacity() const { return m_Stride != 0 ? uint32_t(m_Vertices.size() / m_Stride) : 0; }
    uint32_t GetChunkIndexCapacity() const { return uint32_t(m_Indices.size()); }

    static constexpr uint32_t kMaxChunkBytes = 8 * 1024 * 1024;

private:
    dynamic_array<uint8_t> m_Vertices;
    dynamic_array<uint16_t> m_Indices;
    bool m_ChunkOut;
    bool m_ChunkReady;
    int32_t m_ChunkID;
    GfxPrimitiveType m_Type;
    uint32_t m_Stride;
    uint32_t m_ReleasedVertices;
    uint32_t m_ReleasedIndices;
    uint32_t m_LastDrawVertices;
    uint32_t m_LastDrawIndices;
    int m_DrawCount;
    uint16_t m_Frame;
};
