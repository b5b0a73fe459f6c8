/*
 * Keeps the per-frame bookkeeping for geometry that the CPU writes and draws within one frame,
 * backed by plain CPU memory unless the hooks are overridden. A request gives the handle an id and
 * a record and takes memory through the allocation hooks. The release cuts the counts and turns
 * quads into indexed triangles, and the draw converts the caller's ranges for DrawChunkRanges.
 * Main-thread records and CPU blocks are filed by frame parity, and NewFrame clears one parity
 * before it is used again. The frame counter and the main-thread ids are static, so buffers share
 * them.
 */
#include "Runtime/GfxDevice/DynamicVBO.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/TempAllocationHolder.h"

namespace
{
// Has to match the index RecordsFor picks for handles with the render-thread bit; 0 and 1 are the
// two frame parities.
constexpr int kRenderThreadRecords = 2;
constexpr size_t kInitialRecords = 64;
// Converted ranges stay on the stack while they take at most 124 16-byte units.
constexpr int kStackRanges = 70;
// The first block of ids a main-thread buffer reserves in a frame, and the
// most one block takes.
constexpr int32_t kFirstIDBlock = 8;
constexpr int32_t kMaxIDBlock = 512;

} // namespace

// No buffer is visited here: each one finds out by itself, when RenewHandle sees that its block's
// frame differs from the counter and reserves ids again.
uint32_t DynamicVBO::AdvanceFrame()
{
    s_MainThreadIDs.store(0);
    return s_FrameCounter.fetch_add(1);
}

// Answers the whole counter, top bit included, whereas the frame stored in a main-thread handle
// has that bit cleared.
uint32_t DynamicVBO::GetFrameCounter()
{
    return s_FrameCounter.load();
}

// The constructing thread settles for good whether this is a render-thread buffer, so build it on
// the thread that will use it. The id block starts empty (next equals end), which makes the first
// renewed main-thread handle reserve one.
DynamicVBO::DynamicVBO(MemoryLabel label)
    : m_Records{dynamic_array<DynamicVBOChunk>(kMemRenderer), dynamic_array<DynamicVBOChunk>(kMemRenderer),
          dynamic_array<DynamicVBOChunk>(kMemRenderer)},
      m_Label(label), m_QuadIndices(kMemTempAlloc), m_LastRequestSucceeded(true),
      m_RenderThread(!CurrentThreadIsMainThread()), m_RenderThreadIDs(0),
      m_CPUBlocks{dynamic_array<CPUBlock>(label), dynamic_array<CPUBlock>(label)}, m_SpareBlocks(label),
      m_DrawCount(0), m_LastDrawVertices(0),
      m_LastDrawIndices(0), m_LastType(kPrimitiveTriangles), m_LastVertexCapacity(0), m_LastIndexCapacity(0),
      m_LastID(-1), m_LastFrame(0), m_LastRecord(nullptr), m_IDBlockNext(0), m_IDBlockEnd(0), m_IDBlockFrame(0),
      m_IDBlockSize(0)
{
    for (dynamic_array<DynamicVBOChunk>& records : m_Records)
        records.reserve(kInitialRecords);
}

DynamicVBO::~DynamicVBO()
{
    // The three calls work as a chain: the first makes parity 0's blocks spares, the second frees
    // those and makes parity 1's blocks spares, and the last frees these. Without the last call
    // parity 1's blocks would leak.
    FreeCPUBlocks(0);
    FreeCPUBlocks(1);
    FreeSpareBlocks();
}

// Within one frame the blocks grow 8, 16, 32 and so on up to 512, and a new frame starts at 8
// again. With the shared counter at 0, buffer A may get ids 0 to 7, buffer B 8 to 15, and A's next
// block is then 16 to 31.
void DynamicVBO::ReserveIDs(uint32_t frame)
{
    // (A buffer's first block, of size 0 before, is a frame's first too.)
    m_IDBlockSize =
        frame == m_IDBlockFrame ? std::clamp(2 * m_IDBlockSize, kFirstIDBlock, kMaxIDBlock) : kFirstIDBlock;
    m_IDBlockFrame = frame;
    m_IDBlockNext = s_MainThreadIDs.fetch_add(m_IDBlockSize);
    m_IDBlockEnd = m_IDBlockNext + m_IDBlockSize;
}

DynamicVBOChunk* DynamicVBO::GrowRecords(const DynamicVBOChunkHandle& handle)
{
    dynamic_array<DynamicVBOChunk>& records = RecordsFor(handle);
    // Ids taken by other buffers leave gaps, which are filled with default records. With 3 records
    // and id 8 the array grows to 9. The fillers have renderMode -1, by which ReleaseChunk and
    // DrawChunk pass them over. Growing may move the records, so pointers into the array must not
    // be kept across this.
    records.resize_initialized(size_t(handle.id) + 1, DynamicVBOChunk(), true);
    return &records[handle.id];
}

bool DynamicVBO::IsChunkHandleValid(const DynamicVBOChunkHandle& handle) const
{
    if (handle.id == -1)
        return false;
    // A render-thread handle carries a constant instead of a frame number, so there is no age to
    // compare and any id given out passes.
    if (m_RenderThread || (handle.frame & DynamicVBOChunkHandle::kRenderThreadFrame) != 0)
        return true;
    return handle.frame == MainThreadFrame();
}

bool DynamicVBO::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology,
    DynamicVBOChunkHandle* outHandle)
{
    if (outHandle == nullptr)
        return false;
    DynamicVBOChunkHandle& handle = *outHandle;
    DynamicVBOChunk& record = StartChunk(handle, stride, maxVertices, maxIndices, topology);
    bool succeeded = true;
    uint32_t indexBytes = 2 * maxIndices;
    // There is one staging array per buffer, so only one emulated quad chunk can be open between
    // GetChunk and ReleaseChunk.
    if (topology == kPrimitiveQuads && !HasNativeQuads())
    {
        // Quad corners are staged here and turned into triangles on release.
        m_QuadIndices.resize_uninitialized(maxIndices);
        handle.ibPtr = maxIndices != 0 ? m_QuadIndices.data() : nullptr;
        succeeded = maxIndices == 0 || m_QuadIndices.data() != nullptr;
        // Real index memory waits until EmulateQuads, when the number of quads actually written is
        // known.
        indexBytes = 0;
    }
    // The product is taken in 64 bits so that a huge request fails instead of wrapping: 64 bytes
    // times 100,000,000 vertices is 6,400,000,000, which 32 bits would turn into 2,105,032,704.
    const uint64_t vertexBytes = uint64_t(stride) * maxVertices;
    if (succeeded && vertexBytes != 0)
    {
        handle.vbPtr =
            vertexBytes <= 0xFFFFFFFFu ? AllocateVertexMemory(uint32_t(vertexBytes), handle, record) : nullptr;
        succeeded = handle.vbPtr != nullptr;
    }
    if (succeeded && indexBytes != 0)
    {
        handle.ibPtr = AllocateIndexMemory(indexBytes, handle, record);
        succeeded = handle.ibPtr != nullptr;
    }
    if (!succeeded)
    {
        // Nothing of the partial chunk is drawn.
        record.vertexCount = 0;
        record.indexCount = 0;
        // A failed request is ended too, and a later ReleaseChunk on the same handle would end it
        // again with counts of 0, so an override of EndChunk has to cope with both.
        EndChunk(handle, record);
        handle.vbPtr = nullptr;
        handle.ibPtr = nullptr;
    }
    NoteRequest(succeeded, maxVertices, maxIndices);
    return succeeded;
}

void DynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices, uint32_t actualIndices)
{
    DynamicVBOChunk* record = RecordOf(handle);
    if (record == nullptr || record->renderMode == -1)
        return;
    // More than was asked for would write past the chunk's memory.
    record->vertexCount = std::min(actualVertices, record->vertexCount);
    record->indexCount = std::min(actualIndices, record->indexCount);
    if (record->renderMode == kPrimitiveQuads && !HasNativeQuads())
    {
        EmulateQuads(handle, *record);
        m_QuadIndices.resize_uninitialized(0);
    }
    EndChunk(handle, *record);
}

// Corners come from the staged indices, or from the vertex order when the chunk was asked for
// without indices. Ten corners make 2 quads, so 24 bytes for 12 indices, and the last two corners
// are dropped. One to three corners take no memory and leave an index count of 0.
void DynamicVBO::EmulateQuads(DynamicVBOChunkHandle& handle, DynamicVBOChunk& record)
{
    const bool staged = record.hasIndices != 0;
    const uint32_t corners = staged ? record.indexCount : record.vertexCount;
    if (corners == 0)
        return;
    const uint32_t quads = corners / 4;
    uint16_t* out = static_cast<uint16_t*>(handle.ibPtr);
    if (corners >= 4)
        out = static_cast<uint16_t*>(AllocateIndexMemory(quads * 12, handle, record));
    const uint16_t* staging = m_QuadIndices.data();
    for (uint32_t q = 0; q < quads && out != nullptr; ++q)
    {
        const uint32_t first = 4 * q;
        uint16_t c[4];
        for (uint32_t k = 0; k < 4; ++k)
            c[k] = staged ? staging[first + k] : uint16_t(first + k);
        // Both triangles share the diagonal from corner 0 to corner 2 and keep the quad's winding:
        // corners 4 to 7 become 4, 5, 6 and 4, 6, 7.
        const uint16_t triangles[6] = {c[0], c[1], c[2], c[0], c[2], c[3]};
        std::copy(triangles, triangles + 6, out + 6 * q);
    }
    handle.ibPtr = out;
    record.indexCount = out != nullptr ? quads * 6 : 0;
    record.renderMode = kPrimitiveTriangles;
    // Marking the chunk as indexed makes DrawChunk test the index count, so a failed allocation,
    // with its count of 0, draws nothing.
    record.hasIndices = 1;
}

void DynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels, uint32_t channelMask,
    VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount, uint32_t stride)
{
    DynamicVBOChunk* record = RecordOf(handle);
    if (record == nullptr || record->renderMode == -1 || record->vertexCount == 0 ||
        (record->hasIndices && record->indexCount == 0))
        return;
    const uint32_t drawStride = stride != 0 ? stride : record->stride;
    if (ranges == nullptr || rangeCount <= 0)
    {
        // The whole chunk: one range made here (not copied from another).
        DrawBuffersRange whole;
        whole.topology = GfxPrimitiveType(record->renderMode);
        whole.vertexCount = record->vertexCount;
        whole.indexCount = record->hasIndices ? record->indexCount : 0;
        DrawChunkRanges(handle, *record, channels, channelMask, declaration, &whole, 1, drawStride);
        return;
    }
    // Raw room: every range is written below before it is read.
    alignas(DrawBuffersRange) unsigned char stackRanges[kStackRanges * sizeof(DrawBuffersRange)];
    TempAllocationHolder heapRanges;
    DrawBuffersRange* converted = reinterpret_cast<DrawBuffersRange*>(stackRanges);
    if (rangeCount > kStackRanges)
    {
        heapRanges.Reset(KEMRA_MALLOC(kMemTempAlloc, sizeof(DrawBuffersRange) * size_t(rangeCount)));
        converted = static_cast<DrawBuffersRange*>(heapRanges.Get());
    }
    for (int i = 0; i < rangeCount; ++i)
    {
        DrawBuffersRange& range = *new (&converted[i]) DrawBuffersRange();
        // The caller's topology is ignored in favour of the record's, which emulation may have
        // changed from quads to triangles.
        range.topology = GfxPrimitiveType(record->renderMode);
        range.vertexCount = ranges[i].vertexCount;
        if (record->hasIndices)
        {
            range.firstIndexByte = ranges[i].firstIndexByte;
            range.indexCount = ranges[i].indexCount;
            range.baseVertex = ranges[i].baseVertex;
        }
        else
            range.firstVertex = ranges[i].firstVertex + ranges[i].baseVertex;
    }
    DrawChunkRanges(handle, *record, channels, channelMask, declaration, converted, rangeCount, drawStride);
}

void DynamicVBO::NewFrame(uint32_t frame)
{
    m_RenderThreadIDs = 0;
    // The remembered record points into the arrays emptied below, so it has to go first.
    // NewFrame(6) drops the main-thread records of frame 4 and keeps those of frame 5.
    ForgetLastRecord();
    m_Records[kRenderThreadRecords].resize_uninitialized(0);
    m_Records[frame & 1].resize_uninitialized(0);
    FreeCPUBlocks(int(frame & 1));
}

// The CPU form: each chunk's memory is a block of its own, kept until its
// frame parity comes round again. Blocks of a freed parity are taken again by
// later chunks of their size (at most twice the request), so steady frames
// allocate nothing.

void* DynamicVBO::AllocateCPUBlock(uint32_t bytes, DynamicVBOChunk& record, bool index)
{
    if (bytes > kMaxChunkBytes)
        return nullptr;
    CPUBlock block = {nullptr, bytes};
    for (size_t i = m_SpareBlocks.size(); i-- > 0;)
    {
        const CPUBlock& spare = m_SpareBlocks[i];
        // A request for 1000 bytes takes a spare of 1500 but not one of 3000, since half of that
        // is still above 1000.
        if (spare.bytes >= bytes && spare.bytes / 2 <= bytes)
        {
            // Copy first: `spare` refers to the slot that the next line overwrites with the last
            // spare.
            block = spare;
            m_SpareBlocks[i] = m_SpareBlocks[m_SpareBlocks.size() - 1];
            m_SpareBlocks.resize_uninitialized(m_SpareBlocks.size() - 1);
            break;
        }
    }
    if (block.memory == nullptr)
        block.memory = KEMRA_MALLOC(m_Label, bytes);
    if (block.memory == nullptr)
        return nullptr;
    // The block is filed with its full size, not the requested one, so later matches see what it
    // can really hold.
    m_CPUBlocks[GetFrameCounter() & 1].push_back(block);
    (index ? record.indexBuffer : record.vertexBuffer) = block.memory;
    return block.memory;
}

void* DynamicVBO::AllocateVertexMemory(uint32_t bytes, DynamicVBOChunkHandle&, DynamicVBOChunk& record)
{
    return AllocateCPUBlock(bytes, record, false);
}

void* DynamicVBO::AllocateIndexMemory(uint32_t bytes, DynamicVBOChunkHandle&, DynamicVBOChunk& record)
{
    return AllocateCPUBlock(bytes, record, true);
}

void DynamicVBO::EndChunk(DynamicVBOChunkHandle&, DynamicVBOChunk&) {}

void DynamicVBO::DrawChunkRanges(const DynamicVBOChunkHandle&, const DynamicVBOChunk&, const ChannelAssigns&, uint32_t,
    VertexDeclaration*, DrawBuffersRange* ranges, int rangeCount, uint32_t)
{
    ++m_DrawCount;
    m_LastDrawVertices = 0;
    m_LastDrawIndices = 0;
    for (int i = 0; i < rangeCount; ++i)
    {
        m_LastDrawVertices += ranges[i].vertexCount;
        m_LastDrawIndices += ranges[i].indexCount;
    }
    // Needs at least one range, which DrawChunk guarantees by passing either its own single range
    // or a positive count.
    m_LastType = ranges[0].topology;
}

// A block used in frame 4 becomes a spare at NewFrame(6) and is freed at NewFrame(7) unless a
// chunk took it in between.
void DynamicVBO::FreeCPUBlocks(int parity)
{
    FreeSpareBlocks();
    for (const CPUBlock& block : m_CPUBlocks[parity])
        m_SpareBlocks.push_back(block);
    m_CPUBlocks[parity].resize_uninitialized(0);
}

void DynamicVBO::FreeSpareBlocks()
{
    for (const CPUBlock& block : m_SpareBlocks)
        KEMRA_FREE(m_Label, block.memory);
    m_SpareBlocks.resize_uninitialized(0);
}
