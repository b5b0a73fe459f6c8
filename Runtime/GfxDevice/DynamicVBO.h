#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct ChannelAssigns;
class DynamicVBO;
class VertexDeclaration;

// One chunk of the dynamic buffer being written: where to write vertices and
// 16-bit indices, the chunk's id (-1 when never given out) and the frame it
// belongs to (the frame counter with the top bit clear, or the top bit set
// for a render thread's handle). Valid until the frame counter advances.
struct DynamicVBOChunkHandle
{
    static constexpr uint32_t kRenderThreadFrame = 0x80000000u;

    void* vbPtr = nullptr;
    void* ibPtr = nullptr;
    int32_t id = -1;
    uint32_t frame = 0;

    // A fresh id for `vbo`'s thread and the current frame; null pointers.
    void Init(const DynamicVBO& vbo);
    bool IsValid() const { return id != -1; }
    void Reset() { *this = DynamicVBOChunkHandle(); }
};

// What a buffer keeps of one handle's chunk for its frame.
struct DynamicVBOChunk
{
    uint8_t hasIndices = 0;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int32_t renderMode = -1;
    void* vertexBuffer = nullptr;
    void* indexBuffer = nullptr;
    uint32_t vertexByteOffset = 0;
    uint32_t indexByteOffset = 0;
};

// The device's buffer for geometry the CPU writes once and draws in the same
// frame: GetChunk, write through the handle, ReleaseChunk with the counts
// written (cut to what was asked for), DrawChunk; several chunks per frame.
// This base keeps the handles, their per-frame records and the quad
// emulation (quads become two triangles through generated indices). Its own
// memory hooks give each chunk CPU memory and count what is drawn: the form
// devices that draw nothing use. GenericDynamicVBO writes into device buffers.
// Thread safety: chunk requests, releases and draws come from the thread that
// uses the device; handle ids are atomic, so job threads may make handles.
// Geometry jobs write into a chunk's memory between GetChunk and ReleaseChunk.
class DynamicVBO
{
public:
    explicit DynamicVBO(MemoryLabel label = kMemDynamicGeometry);
    virtual ~DynamicVBO();
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;

    // Room for `maxVertices` vertices of `stride` bytes and `maxIndices`
    // indices in `topology` (quads emulated). False, with null pointers,
    // when no memory could be had. A handle of an earlier frame is renewed.
    virtual bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology,
        DynamicVBOChunkHandle* outHandle);
    // Ends the write: how many vertices and indices were written (counts
    // above what GetChunk made room for are cut to it).
    virtual void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices, uint32_t actualIndices);
    // Draws the released chunk: the whole of it when `ranges` is null, else
    // each range, whose vertices (base vertex, first vertex) and first index
    // byte count from the chunk's start, in vertices of `stride` bytes (0:
    // the chunk's own). Nothing for an empty chunk or a handle without record.
    virtual void DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels, uint32_t channelMask,
        VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount, uint32_t stride = 0);
    // False for a handle never given out or of an earlier frame.
    virtual bool IsChunkHandleValid(const DynamicVBOChunkHandle& handle) const;
    // The device's frame `frame` (low 16 bits of the counter) starts: the
    // records of its parity are forgotten.
    virtual void NewFrame(uint32_t frame);
    // The record of `handle` for its frame; made fresh with `create`, else null when absent.
    DynamicVBOChunk* GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create)
    {
        DynamicVBOChunk* record = FindRecord(handle);
        if (record != nullptr || !create || handle.id < 0)
            return record;
        // Appending may move the records, the remembered one among them.
        ForgetLastRecord();
        // Ids restart every frame, so a frame's records are appended one by one.
        dynamic_array<DynamicVBOChunk>& records = RecordsFor(handle);
        if (size_t(handle.id) == records.size())
        {
            records.push_back(DynamicVBOChunk());
            return &records[handle.id];
        }
        return GrowRecords(handle);
    }
    // Forgets the buffer's contents (a device reset).
    virtual void Recreate() {}

    // Once per player-loop frame: restarts main-thread ids and advances the
    // frame counter, answering its old value.
    static uint32_t AdvanceFrame();
    static uint32_t GetFrameCounter();
    bool IsRenderThreadVBO() const { return m_RenderThread; }
    bool LastRequestSucceeded() const { return m_LastRequestSucceeded; }
    // A render thread's handle id (its own counter).
    int32_t NextRenderThreadID() { return m_RenderThreadIDs++; }

    // What the CPU form has drawn: the chunk draws, the last one's counts and
    // topology, and the room of the last chunk it gave out.
    int GetDrawCount() const { return m_DrawCount; }
    uint32_t GetLastDrawVertexCount() const { return m_LastDrawVertices; }
    uint32_t GetLastDrawIndexCount() const { return m_LastDrawIndices; }
    GfxPrimitiveType GetLastPrimitiveType() const { return m_LastType; }
    uint32_t GetChunkVertexCapacity() const { return m_LastVertexCapacity; }
    uint32_t GetChunkIndexCapacity() const { return m_LastIndexCapacity; }

    static constexpr uint32_t kMaxChunkBytes = 8 * 1024 * 1024;

protected:
    // The hooks below get the handle's record, found once by the public call
    // that runs them (every chunk runs four of them).
    // Memory for the chunk's vertices or indices, remembered in its record;
    // null when none could be had.
    virtual void* AllocateVertexMemory(uint32_t bytes, DynamicVBOChunkHandle& handle, DynamicVBOChunk& record);
    virtual void* AllocateIndexMemory(uint32_t bytes, DynamicVBOChunkHandle& handle, DynamicVBOChunk& record);
    // The write ended with the record's vertex and index counts in the chunk.
    virtual void EndChunk(DynamicVBOChunkHandle& handle, DynamicVBOChunk& record);
    // Draws converted ranges, their vertices and index bytes chunk-relative.
    virtual void DrawChunkRanges(const DynamicVBOChunkHandle& handle, const DynamicVBOChunk& record,
        const ChannelAssigns& channels, uint32_t channelMask, VertexDeclaration* declaration, DrawBuffersRange* ranges,
        int rangeCount, uint32_t stride);
    // Whether the device draws quads itself; otherwise they are emulated.
    virtual bool HasNativeQuads() const { return false; }

    // GetChunk's first steps, shared with forms that take the memory hooks in
    // line: renews a handle of an earlier frame (or one never given out) and
    // answers its record, set to the request with no memory yet. A caller
    // that sets both of the handle's pointers whatever happens passes
    // `setsPointers`: a renewed handle's are then left to it.
    [[gnu::always_inline]] DynamicVBOChunk& StartChunk(DynamicVBOChunkHandle& handle, uint32_t stride,
        uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology, bool setsPointers = false)
    {
        // A fresh handle is the usual request, and ids that run on from the
        // last one the usual records: both are laid out as the straight path.
        if (handle.id == -1 || (!m_RenderThread && (handle.frame & DynamicVBOChunkHandle::kRenderThreadFrame) == 0 &&
                                   handle.frame != MainThreadFrame())) [[likely]]
            RenewHandle(handle, !setsPointers);
        // Ids restart every frame, so a frame's records are appended one by
        // one; every field of the new slot is written here. A negative id is
        // past the end as an unsigned index.
        dynamic_array<DynamicVBOChunk>& records = RecordsFor(handle);
        DynamicVBOChunk* found;
        if (size_t(handle.id) == records.size()) [[likely]]
        {
            found = &records.push_back();
            found->vertexByteOffset = 0;
            found->indexByteOffset = 0;
        }
        else if (size_t(handle.id) < records.size())
            found = &records[handle.id];
        else
            found = GrowRecords(handle);
        m_LastID = handle.id;
        m_LastFrame = handle.frame;
        m_LastRecord = found;
        DynamicVBOChunk& record = *found;
        record.stride = stride;
        record.vertexCount = maxVertices;
        record.indexCount = maxIndices;
        record.renderMode = int32_t(topology);
        record.hasIndices = maxIndices != 0;
        record.vertexBuffer = nullptr;
        record.indexBuffer = nullptr;
        return record;
    }
    // GetChunk's last step: whether it succeeded and the room it gave.
    void NoteRequest(bool succeeded, uint32_t maxVertices, uint32_t maxIndices)
    {
        m_LastRequestSucceeded = succeeded;
        m_LastVertexCapacity = succeeded ? maxVertices : 0;
        m_LastIndexCapacity = succeeded ? maxIndices : 0;
    }

    // The three record arrays: main-thread handles by frame parity, render-thread handles.
    dynamic_array<DynamicVBOChunk>& RecordsFor(const DynamicVBOChunkHandle& handle)
    {
        return m_Records[(handle.frame & DynamicVBOChunkHandle::kRenderThreadFrame) ? 2 : (handle.frame & 1)];
    }
    // The record of `handle` when it has one (GetChunkRecord without creating, not overridable).
    DynamicVBOChunk* FindRecord(const DynamicVBOChunkHandle& handle)
    {
        dynamic_array<DynamicVBOChunk>& records = RecordsFor(handle);
        return handle.id >= 0 && size_t(handle.id) < records.size() ? &records[handle.id] : nullptr;
    }
    // The record of `handle`, as FindRecord finds it: the chunk last started
    // is answered without a look-up, which is the release and draw that
    // follow its request.
    DynamicVBOChunk* RecordOf(const DynamicVBOChunkHandle& handle)
    {
        // Id and frame are compared apart: each is read back from its own
        // store (Init's), which one wide read of both could not be. The
        // remembered record is the usual answer, laid out as the straight path.
        if (handle.id == m_LastID && handle.frame == m_LastFrame) [[likely]]
            return m_LastRecord;
        return FindRecord(handle);
    }
    // Every record is dropped (the arrays are emptied by the caller).
    void ForgetLastRecord()
    {
        m_LastID = -1;
        m_LastFrame = 0;
        m_LastRecord = nullptr;
    }
    // Changes to the arrays go through ForgetLastRecord, or StartChunk, which
    // remembers the record it starts.
    dynamic_array<DynamicVBOChunk> m_Records[3];

private:
    friend struct DynamicVBOChunkHandle;

    // The frame counter with the render thread's bit clear.
    static uint32_t MainThreadFrame()
    {
        return s_FrameCounter.load(std::memory_order_relaxed) & ~DynamicVBOChunkHandle::kRenderThreadFrame;
    }

    // Init for the handles this buffer's own thread renews. A main-thread
    // buffer takes its ids from a block it reserved of the shared counter
    // this frame, so only a block's first id costs an atomic add; job threads
    // still take one id each (Init). Ids stay distinct: every block and every
    // job id is its own range of the one counter. A block is good for the
    // frame it was reserved in only, which holds because ids and frames move
    // on together: AdvanceFrame restarts the counter and advances the frame
    // at the frame's boundary, when no handle is being made (Init's own
    // premise), so a buffer that reads the frame it reserved in still holds
    // ids of that frame's counter. Unused ids of a block are holes in the
    // records, as ids taken by other buffers already are.
    // The pointers are cleared when `clearPointers`.
    [[gnu::always_inline]] void RenewHandle(DynamicVBOChunkHandle& handle, bool clearPointers)
    {
        if (m_RenderThread)
        {
            handle.Init(*this);
            return;
        }
        const uint32_t frame = MainThreadFrame();
        if (frame != m_IDBlockFrame || m_IDBlockNext == m_IDBlockEnd) [[unlikely]]
            ReserveIDs(frame);
        handle.id = m_IDBlockNext++;
        handle.frame = frame;
        if (clearPointers)
        {
            handle.vbPtr = nullptr;
            handle.ibPtr = nullptr;
        }
    }
    // A fresh block of ids for frame `frame`: small at a frame's start and
    // doubling with each block after, so the holes stay under the ids used.
    void ReserveIDs(uint32_t frame);

    // The player loop's frame counter and the next main-thread handle id.
    static inline std::atomic<uint32_t> s_FrameCounter{0};
    static inline std::atomic<int32_t> s_MainThreadIDs{0};

    DynamicVBOChunk* GrowRecords(const DynamicVBOChunkHandle& handle);
    void EmulateQuads(DynamicVBOChunkHandle& handle, DynamicVBOChunk& record);
    void* AllocateCPUBlock(uint32_t bytes, DynamicVBOChunk& record, bool index);
    // The parity's blocks become the spares; the spares no chunk took since
    // the last call are freed.
    void FreeCPUBlocks(int parity);
    void FreeSpareBlocks();

    struct CPUBlock
    {
        void* memory;
        uint32_t bytes;
    };

    MemoryLabel m_Label;
    dynamic_array<uint16_t> m_QuadIndices;
    bool m_LastRequestSucceeded;
    bool m_RenderThread;
    int32_t m_RenderThreadIDs;
    // The CPU form's blocks of each frame parity, and the blocks of the
    // parity last freed, which the next chunks take before new memory.
    dynamic_array<CPUBlock> m_CPUBlocks[2];
    dynamic_array<CPUBlock> m_SpareBlocks;
    int m_DrawCount;
    uint32_t m_LastDrawVertices;
    uint32_t m_LastDrawIndices;
    GfxPrimitiveType m_LastType;
    uint32_t m_LastVertexCapacity;
    uint32_t m_LastIndexCapacity;
    // The record StartChunk last gave out and its handle's id and frame
    // (equal ones address the same record; a never-given handle's: none).
    int32_t m_LastID;
    uint32_t m_LastFrame;
    DynamicVBOChunk* m_LastRecord;
    // The block of main-thread ids RenewHandle gives out: the next and the end
    // id, the frame it was reserved in and its size.
    int32_t m_IDBlockNext;
    int32_t m_IDBlockEnd;
    uint32_t m_IDBlockFrame;
    int32_t m_IDBlockSize;
};

inline void DynamicVBOChunkHandle::Init(const DynamicVBO& vbo)
{
    if (vbo.IsRenderThreadVBO())
    {
        id = const_cast<DynamicVBO&>(vbo).NextRenderThreadID();
        frame = kRenderThreadFrame;
    }
    else
    {
        id = DynamicVBO::s_MainThreadIDs.fetch_add(1);
        frame = DynamicVBO::MainThreadFrame();
    }
    vbPtr = nullptr;
    ibPtr = nullptr;
}
