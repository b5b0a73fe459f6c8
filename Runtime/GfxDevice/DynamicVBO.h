#pragma once

#include <cstdint>

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/dynamic_array.h"

struct ChannelAssigns;
struct VertexDeclaration;

enum GfxPrimitiveType
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

// The device's buffer for geometry written by the CPU once and drawn in the
// same frame. One chunk at a time: GetChunk, write, ReleaseChunk, DrawChunk.
// This form keeps the chunk in memory and counts what was drawn; a drawing
// device uploads it in DrawChunk.
// Thread safety: the thread that owns the device.
class DynamicVBO
{
public:
    explicit DynamicVBO(MemoryLabel label = kMemDynamicGeometry);
    virtual ~DynamicVBO();
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;

    // Room for `vertexCount` vertices of `vertexStride` bytes and `indexCount`
    // 16-bit indices. False, outputs null, when a chunk is already out, when
    // there are no vertices or when the chunk exceeds kMaxChunkBytes.
    // `outIndices` may be null when no indices are asked for.
    virtual bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType type,
        void** outVertices, void** outIndices);
    // Ends the write: how many vertices and indices were actually written
    // (counts above what GetChunk asked for are cut to it).
    virtual void ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices);
    // Draws the released chunk. Nothing when no chunk was released.
    virtual void DrawChunk(const ChannelAssigns& channels, VertexDeclaration* declaration);

    // Starts the next frame's use of the buffer and answers the new frame
    // value, which the device is told about.
    uint32_t AdvanceFrame();
    uint32_t GetFrame() const { return m_Frame; }

    // What has happened so far: the chunk draws and the vertices they covered.
    int GetDrawCount() const { return m_DrawCount; }
    uint32_t GetLastDrawVertexCount() const { return m_LastDrawVertices; }
    GfxPrimitiveType GetLastPrimitiveType() const { return m_Type; }

    static constexpr uint32_t kMaxChunkBytes = 8 * 1024 * 1024;

private:
    dynamic_array<uint8_t> m_Vertices;
    dynamic_array<uint16_t> m_Indices;
    bool m_ChunkOut;
    bool m_ChunkReady;
    GfxPrimitiveType m_Type;
    uint32_t m_Stride;
    uint32_t m_ReleasedVertices;
    uint32_t m_ReleasedIndices;
    uint32_t m_LastDrawVertices;
    int m_DrawCount;
    uint32_t m_Frame;
};
