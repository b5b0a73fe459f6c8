#pragma once

#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GfxDevice/DynamicVBO.h"

class GfxDevice;

// The dynamic geometry buffer over the device's own vertex and index
// buffers, written in place through BeginBufferWrite/EndBufferWrite. In
// append mode (buffer mode 2) a frame's chunks follow one another in one
// buffer (each starting on a multiple of its stride) until one does not fit
// and moves to the next buffer; buffers grow to the next power of two at or
// above max(request, minimum size). In the other modes every chunk takes a
// buffer of its own, sized exactly. Each frame rewrites the same buffers from
// their start; buffers live as long as the object.
// Thread safety: the device's thread.
class GenericDynamicVBO final : public DynamicVBO
{
private:
    // Division by one stride, kept for the stride chunks keep using: a run of
    // chunks of one stride divides by multiplying.
    struct StrideDivider
    {
        uint32_t stride = 0;
        uint64_t reciprocal = 0;

        void Set(uint32_t divisor);
        uint32_t Divide(uint32_t value) const;
    };

    // One of the two buffer lists with its write position.
    struct BufferList
    {
        dynamic_array<GfxBuffer*> buffers{kMemDefault};
        uint32_t offset = 0;
        int current = -1;
        uint32_t minimumBytes = 0;
        // The stride the write offset is known to be a multiple of (0: none).
        uint32_t alignedStride = 0;
        // The last chunk's start and the stride it was rounded to: an offset
        // at most one stride past it rounds up without dividing.
        uint32_t roundedStart = 0;
        uint32_t roundedStride = 0;
        // The current buffer while chunks may be appended to it (append
        // mode, at least the minimum size); null otherwise.
        GfxBuffer* appendBuffer = nullptr;
        bool index = false;
    };

public:
    static constexpr int kAppendMode = 2;

    // `bufferMode` is the device buffers' mode (1 dynamic, 2 append).
    GenericDynamicVBO(GfxDevice& device, int bufferMode, uint32_t minimumVertexBytes, uint32_t minimumIndexBytes);
    ~GenericDynamicVBO() override;

    void NewFrame(uint32_t frame) override;
    // A chunk of vertices and 16-bit indices that both fit after the current
    // buffers' write positions is given out here, the memory hooks taken in
    // line; every other request goes through the base.
    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology,
        DynamicVBOChunkHandle* outHandle) override;
    void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices, uint32_t actualIndices) override;
    // The whole chunk is drawn here without the base's range conversion;
    // ranges go through the base.
    void DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels, uint32_t channelMask,
        VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount, uint32_t stride = 0) override;
    // The device went with its buffers: the lists are forgotten without deleting.
    void Recreate() override;

    int GetBufferMode() const { return m_BufferMode; }
    uint32_t GetMinimumVertexBytes() const { return m_MinimumVertexBytes; }
    uint32_t GetMinimumIndexBytes() const { return m_MinimumIndexBytes; }
    size_t GetVertexBufferCount() const { return m_Vertices.buffers.size(); }
    size_t GetIndexBufferCount() const { return m_Indices.buffers.size(); }
    const GfxBuffer* GetVertexBuffer(size_t i) const { return m_Vertices.buffers[i]; }
    const GfxBuffer* GetIndexBuffer(size_t i) const { return m_Indices.buffers[i]; }
    // Where the next chunk's vertices and indices would start in the current buffers.
    uint32_t GetVertexWriteOffset() const { return m_Vertices.offset; }
    uint32_t GetIndexWriteOffset() const { return m_Indices.offset; }
    int GetChunkDrawCount() const { return m_ChunkDraws; }

protected:
    void* AllocateVertexMemory(uint32_t bytes, DynamicVBOChunkHandle& handle, DynamicVBOChunk& record) override;
    void* AllocateIndexMemory(uint32_t bytes, DynamicVBOChunkHandle& handle, DynamicVBOChunk& record) override;
    void EndChunk(DynamicVBOChunkHandle& handle, DynamicVBOChunk& record) override;
    void DrawChunkRanges(const DynamicVBOChunkHandle& handle, const DynamicVBOChunk& record,
        const ChannelAssigns& channels, uint32_t channelMask, VertexDeclaration* declaration, DrawBuffersRange* ranges,
        int rangeCount, uint32_t stride) override;

private:
    // The current append-mode buffer of `list` when `bytes` fit after its write
    // position rounded to `stride`, with that offset; null otherwise. Changes nothing.
    GfxBuffer* AppendPlace(BufferList& list, uint32_t bytes, uint32_t stride, uint32_t& offset);
    void* Allocate(BufferList& list, uint32_t bytes, const DynamicVBOChunk& record, void*& recordBuffer);
    void* AllocateInNewPlace(BufferList& list, uint32_t bytes, const DynamicVBOChunk& record, void*& recordBuffer);
    void* MoveAndAllocate(BufferList& list, uint32_t bytes, const DynamicVBOChunk& record, void*& recordBuffer);
    // Sets `list.appendBuffer` after its current buffer or sizes changed.
    void RefreshAppendBuffer(BufferList& list);
    // `value` rounded up to a multiple of `stride` (itself for stride 0), and
    // `value` / `stride` rounded up.
    uint32_t RoundUpToStride(uint32_t value, uint32_t stride);
    uint32_t DivideRoundingUp(uint32_t value, uint32_t stride);
    void DrawRanges(const DynamicVBOChunk& record, const ChannelAssigns& channels, uint32_t channelMask,
        VertexDeclaration* declaration, DrawBuffersRange* ranges, int rangeCount, uint32_t stride);
    void DeleteBuffers(BufferList& list);
    // EndChunk's work: the write positions pass the chunk and its writes end.
    void FinishChunk(DynamicVBOChunk& record);

    GfxDevice& m_Device;
    int m_BufferMode;
    uint32_t m_MinimumVertexBytes;
    uint32_t m_MinimumIndexBytes;
    BufferList m_Vertices;
    BufferList m_Indices;
    int m_ChunkDraws = 0;
    StrideDivider m_Divider;
};
