#include "Runtime/Mesh/GenericDynamicVBO.h"

#include <algorithm>
#include <bit>

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mesh/MeshVertexFormat.h"

namespace
{
constexpr size_t kInitialBuffers = 8;
} // namespace

// The quotient of a 32-bit value by a 32-bit divisor of 2 or more is the high
// 64 bits of the value times ceil(2^64 / divisor): exact for every value.
void GenericDynamicVBO::StrideDivider::Set(uint32_t divisor)
{
    stride = divisor;
    reciprocal = divisor > 1 ? ~uint64_t(0) / divisor + 1 : 0;
}

uint32_t GenericDynamicVBO::StrideDivider::Divide(uint32_t value) const
{
    if (stride <= 1)
        return value;
    __extension__ typedef unsigned __int128 Product;
    return uint32_t((Product(reciprocal) * value) >> 64);
}

uint32_t GenericDynamicVBO::DivideRoundingUp(uint32_t value, uint32_t stride)
{
    // A run of one stride is the usual case: its divider is kept.
    if (stride != m_Divider.stride) [[unlikely]]
        m_Divider.Set(stride);
    // In 64 bits: a value near the top must not wrap to a small quotient.
    const uint64_t sum = uint64_t(value) + stride - 1;
    if (sum <= 0xFFFFFFFFu) [[likely]]
        return m_Divider.Divide(uint32_t(sum));
    return uint32_t(sum / stride);
}

uint32_t GenericDynamicVBO::RoundUpToStride(uint32_t value, uint32_t stride)
{
    return stride == 0 ? value : DivideRoundingUp(value, stride) * stride;
}

GenericDynamicVBO::GenericDynamicVBO(
    GfxDevice& device, int bufferMode, uint32_t minimumVertexBytes, uint32_t minimumIndexBytes)
    : m_Device(device), m_BufferMode(bufferMode), m_MinimumVertexBytes(minimumVertexBytes),
      m_MinimumIndexBytes(minimumIndexBytes)
{
    m_Vertices.minimumBytes = minimumVertexBytes;
    m_Indices.minimumBytes = minimumIndexBytes;
    m_Indices.index = true;
    m_Vertices.buffers.reserve(kInitialBuffers);
    m_Indices.buffers.reserve(kInitialBuffers);
}

GenericDynamicVBO::~GenericDynamicVBO()
{
    DeleteBuffers(m_Vertices);
    DeleteBuffers(m_Indices);
}

void GenericDynamicVBO::DeleteBuffers(BufferList& list)
{
    for (GfxBuffer* buffer : list.buffers)
        m_Device.DeleteBuffer(buffer);
    list.buffers.resize_uninitialized(0);
    list.current = -1;
    list.offset = 0;
    list.appendBuffer = nullptr;
}

void GenericDynamicVBO::Recreate()
{
    // The device forgot its GL objects; the records go without GL calls of their own.
    DeleteBuffers(m_Vertices);
    DeleteBuffers(m_Indices);
    ForgetLastRecord();
    for (dynamic_array<DynamicVBOChunk>& records : m_Records)
        records.resize_uninitialized(0);
}

inline GfxBuffer* GenericDynamicVBO::AppendPlace(BufferList& list, uint32_t bytes, uint32_t stride, uint32_t& offset)
{
    GfxBuffer* buffer = list.appendBuffer;
    if (buffer == nullptr)
        return nullptr;
    if (stride == list.alignedStride)
        offset = list.offset;
    else if (stride == list.roundedStride && list.offset >= list.roundedStart && list.offset - list.roundedStart <= stride)
        offset = list.offset == list.roundedStart ? list.offset : list.roundedStart + stride;
    else
        offset = RoundUpToStride(list.offset, stride);
    // Room after the offset means the buffer holds more than `bytes`.
    return uint64_t(offset) + bytes < buffer->size ? buffer : nullptr;
}

void* GenericDynamicVBO::Allocate(BufferList& list, uint32_t bytes, const DynamicVBOChunk& record, void*& recordBuffer)
{
    // The usual chunk of a frame: appended to the current buffer, which has
    // room and needs no growing. Anything else takes the general path below.
    uint32_t offset = 0;
    if (GfxBuffer* buffer = AppendPlace(list, bytes, record.stride, offset))
    {
        list.offset = offset;
        list.alignedStride = list.index ? 0 : record.stride;
        list.roundedStart = offset;
        list.roundedStride = record.stride;
        recordBuffer = buffer;
        return m_Device.BeginBufferWrite(buffer, offset, bytes);
    }
    return AllocateInNewPlace(list, bytes, record, recordBuffer);
}

void GenericDynamicVBO::EndChunk(DynamicVBOChunkHandle&, DynamicVBOChunk& record)
{
    FinishChunk(record);
}

inline void GenericDynamicVBO::FinishChunk(DynamicVBOChunk& record)
{
    const uint32_t vertexBytes = record.vertexCount * record.stride;
    const uint32_t indexBytes = 2 * record.indexCount;
    record.vertexByteOffset = m_Vertices.offset;
    m_Vertices.offset += vertexBytes;
    record.indexByteOffset = m_Indices.offset;
    m_Indices.offset += indexBytes;
    if (record.vertexBuffer != nullptr)
        m_Device.EndBufferWrite(static_cast<GfxBuffer*>(record.vertexBuffer), vertexBytes);
    if (record.indexBuffer != nullptr)
        m_Device.EndBufferWrite(static_cast<GfxBuffer*>(record.indexBuffer), indexBytes);
}

bool GenericDynamicVBO::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology,
    DynamicVBOChunkHandle* outHandle)
{
    // The usual chunk of a frame, as the base makes it through Allocate, with
    // no virtual hop per step. Quads are emulated by the base; chunks without
    // indices, full buffers and the other modes go there too.
    const uint64_t vertexBytes = uint64_t(stride) * maxVertices;
    const uint32_t indexBytes = 2 * maxIndices;
    uint32_t vertexOffset = 0, indexOffset = 0;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    if (outHandle != nullptr && topology != kPrimitiveQuads && vertexBytes != 0 && vertexBytes <= 0xFFFFFFFFu &&
        indexBytes != 0)
    {
        vertexBuffer = AppendPlace(m_Vertices, uint32_t(vertexBytes), stride, vertexOffset);
        if (vertexBuffer != nullptr)
            indexBuffer = AppendPlace(m_Indices, indexBytes, stride, indexOffset);
    }
    if (indexBuffer == nullptr)
        return DynamicVBO::GetChunk(stride, maxVertices, maxIndices, topology, outHandle);
    DynamicVBOChunkHandle& handle = *outHandle;
    // Both pointers are set below, on success and on failure.
    DynamicVBOChunk& record = StartChunk(handle, stride, maxVertices, maxIndices, topology, true);
    m_Vertices.offset = vertexOffset;
    m_Vertices.alignedStride = stride;
    record.vertexBuffer = vertexBuffer;
    handle.vbPtr = m_Device.BeginBufferWrite(vertexBuffer, vertexOffset, uint32_t(vertexBytes));
    if (handle.vbPtr != nullptr)
    {
        m_Indices.offset = indexOffset;
        m_Indices.alignedStride = 0;
        m_Indices.roundedStart = indexOffset;
        m_Indices.roundedStride = stride;
        record.indexBuffer = indexBuffer;
        handle.ibPtr = m_Device.BeginBufferWrite(indexBuffer, indexOffset, indexBytes);
        if (handle.ibPtr != nullptr)
        {
            NoteRequest(true, maxVertices, maxIndices);
            return true;
        }
    }
    // Nothing of the partial chunk is drawn.
    record.vertexCount = 0;
    record.indexCount = 0;
    EndChunk(handle, record);
    handle.vbPtr = nullptr;
    handle.ibPtr = nullptr;
    NoteRequest(false, maxVertices, maxIndices);
    return false;
}

void GenericDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices, uint32_t actualIndices)
{
    DynamicVBOChunk* record = RecordOf(handle);
    if (record == nullptr || record->renderMode == -1 || record->renderMode == kPrimitiveQuads)
    {
        DynamicVBO::ReleaseChunk(handle, actualVertices, actualIndices);
        return;
    }
    // More than was asked for would write past the chunk's memory.
    record->vertexCount = std::min(actualVertices, record->vertexCount);
    record->indexCount = std::min(actualIndices, record->indexCount);
    FinishChunk(*record);
}

void GenericDynamicVBO::RefreshAppendBuffer(BufferList& list)
{
    list.appendBuffer = nullptr;
    if (m_BufferMode == kAppendMode && list.current != -1 && size_t(list.current) < list.buffers.size() &&
        list.buffers[list.current]->size >= list.minimumBytes)
        list.appendBuffer = list.buffers[list.current];
}

void* GenericDynamicVBO::AllocateInNewPlace(
    BufferList& list, uint32_t bytes, const DynamicVBOChunk& record, void*& recordBuffer)
{
    void* memory = MoveAndAllocate(list, bytes, record, recordBuffer);
    RefreshAppendBuffer(list);
    return memory;
}

void* GenericDynamicVBO::MoveAndAllocate(
    BufferList& list, uint32_t bytes, const DynamicVBOChunk& record, void*& recordBuffer)
{
    if (m_BufferMode != kAppendMode || list.current == -1)
    {
        list.current = m_BufferMode != kAppendMode ? list.current + 1 : 0;
        list.offset = 0;
    }
    else
    {
        // Indices, too, start on a multiple of the chunk's vertex stride. A
        // run of chunks of one stride stays on it without dividing.
        if (record.stride != list.alignedStride)
            list.offset = RoundUpToStride(list.offset, record.stride);
        const size_t size = size_t(list.current) < list.buffers.size() ? list.buffers[list.current]->size : 0;
        if (uint64_t(list.offset) + bytes >= size)
        {
            ++list.current;
            list.offset = 0;
        }
    }
    // The vertex offset advances by whole vertices: it stays on this stride.
    list.alignedStride = list.index ? 0 : record.stride;
    if (size_t(list.current) >= list.buffers.size())
    {
        GfxBuffer* created = list.index ? static_cast<GfxBuffer*>(m_Device.CreateIndexBuffer())
                                        : static_cast<GfxBuffer*>(m_Device.CreateVertexBuffer());
        if (created == nullptr)
            return nullptr;
        list.buffers.push_back(created);
    }
    GfxBuffer* buffer = list.buffers[list.current];
    const uint32_t required = std::max(bytes, list.minimumBytes);
    if (m_BufferMode == 1 || m_BufferMode == 4)
    {
        if (buffer->size != required)
            m_Device.UpdateBuffer(buffer, m_BufferMode, 1, required, nullptr, 0);
    }
    else if (buffer->size < required)
        m_Device.UpdateBuffer(buffer, m_BufferMode, 1, std::bit_ceil(required), nullptr, 0);
    if (buffer->size < uint64_t(list.offset) + bytes)
        return nullptr;
    recordBuffer = buffer;
    return m_Device.BeginBufferWrite(buffer, list.offset, bytes);
}

void* GenericDynamicVBO::AllocateVertexMemory(uint32_t bytes, DynamicVBOChunkHandle&, DynamicVBOChunk& record)
{
    return Allocate(m_Vertices, bytes, record, record.vertexBuffer);
}

void* GenericDynamicVBO::AllocateIndexMemory(uint32_t bytes, DynamicVBOChunkHandle&, DynamicVBOChunk& record)
{
    return Allocate(m_Indices, bytes, record, record.indexBuffer);
}

void GenericDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels,
    uint32_t channelMask, VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount, uint32_t stride)
{
    if (ranges != nullptr && rangeCount > 0)
    {
        DynamicVBO::DrawChunk(handle, channels, channelMask, declaration, ranges, rangeCount, stride);
        return;
    }
    // As the base draws a whole chunk: nothing for an empty one.
    const DynamicVBOChunk* record = RecordOf(handle);
    if (record == nullptr || record->renderMode == -1 || record->vertexCount == 0 ||
        (record->hasIndices && record->indexCount == 0))
        return;
    DrawBuffersRange whole;
    whole.topology = GfxPrimitiveType(record->renderMode);
    whole.vertexCount = record->vertexCount;
    whole.indexCount = record->hasIndices ? record->indexCount : 0;
    // The chunk's own stride (0) is the usual request.
    uint32_t drawStride = stride;
    if (drawStride == 0) [[likely]]
        drawStride = record->stride;
    if (record->vertexBuffer == nullptr || drawStride == 0 || (channels.GetSourceMap() & ~channelMask) != 0)
    {
        // Default streams to add (or nothing to draw): the general path.
        DrawRanges(*record, channels, channelMask, declaration, &whole, 1, drawStride);
        return;
    }
    // One stream and one range, converted as DrawRanges converts them.
    const VertexStreamSource stream = {static_cast<VertexBuffer*>(static_cast<GfxBuffer*>(record->vertexBuffer)),
        drawStride};
    const uint32_t first = DivideRoundingUp(record->vertexByteOffset, drawStride);
    IndexBuffer* indexBuffer = nullptr;
    if (record->hasIndices) [[likely]]
    {
        indexBuffer = static_cast<IndexBuffer*>(static_cast<GfxBuffer*>(record->indexBuffer));
        whole.firstIndexByte = record->indexByteOffset;
        whole.baseVertex = first;
    }
    else
        whole.firstVertex = first;
    m_Device.DrawBuffers(indexBuffer, &stream, 1, &whole, 1, declaration, channels);
    ++m_ChunkDraws;
}

void GenericDynamicVBO::DrawChunkRanges(const DynamicVBOChunkHandle&, const DynamicVBOChunk& record,
    const ChannelAssigns& channels, uint32_t channelMask, VertexDeclaration* declaration, DrawBuffersRange* ranges,
    int rangeCount, uint32_t stride)
{
    DrawRanges(record, channels, channelMask, declaration, ranges, rangeCount, stride);
}

void GenericDynamicVBO::DrawRanges(const DynamicVBOChunk& chunk, const ChannelAssigns& channels, uint32_t channelMask,
    VertexDeclaration* declaration, DrawBuffersRange* ranges, int rangeCount, uint32_t stride)
{
    const DynamicVBOChunk* record = &chunk;
    if (record->vertexBuffer == nullptr || stride == 0)
        return;
    // Only the used stream slots are filled: the array is not cleared per draw.
    MeshBuffers buffers;
    buffers.indexBuffer = nullptr;
    buffers.vertexDeclaration = declaration;
    buffers.vertexStreamCount = 1;
    buffers.vertexStreams[0] = {static_cast<VertexBuffer*>(static_cast<GfxBuffer*>(record->vertexBuffer)), stride};
    IndexBuffer* indexBuffer =
        record->hasIndices ? static_cast<IndexBuffer*>(static_cast<GfxBuffer*>(record->indexBuffer)) : nullptr;
    // The ranges count from the chunk's start; the device's from the buffer's.
    uint32_t vertexCount = 0;
    for (int i = 0; i < rangeCount; ++i)
    {
        DrawBuffersRange& range = ranges[i];
        if (indexBuffer != nullptr)
        {
            range.firstIndexByte += record->indexByteOffset;
            range.baseVertex = DivideRoundingUp(record->vertexByteOffset + range.baseVertex * stride, stride);
        }
        else
            range.firstVertex = DivideRoundingUp(record->vertexByteOffset + range.firstVertex * stride, stride);
        vertexCount = std::max(vertexCount, range.baseVertex + range.firstVertex + range.vertexCount);
    }
    // Default streams only for channels the shader reads and the chunk lacks.
    if ((channels.GetSourceMap() & ~channelMask) != 0)
        AddDefaultVertexStreams(m_Device, buffers, vertexCount, channels.GetSourceMap(), channelMask);
    m_Device.DrawBuffers(indexBuffer, buffers.vertexStreams, int(buffers.vertexStreamCount), ranges, rangeCount,
        declaration, channels);
    ++m_ChunkDraws;
}

void GenericDynamicVBO::NewFrame(uint32_t frame)
{
    DynamicVBO::NewFrame(frame);
    for (BufferList* list : {&m_Vertices, &m_Indices})
    {
        if (list->current != -1)
            list->current = 0;
        list->offset = 0;
        RefreshAppendBuffer(*list);
    }
}
