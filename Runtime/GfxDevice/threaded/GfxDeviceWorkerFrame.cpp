/*
 * Runs on the worker the commands that the client wrote into the stream, against the real device.
 * RunFrameCommand tries the frame-level ids first and hands the rest to RunDrawAndSurfaceCommand,
 * whose false result means that neither knows the id. Handlers take their operands in the order
 * they were written and swap client records for the real objects behind them. Where a caller waits
 * for an answer, the result is stored through its pointer before completion is signalled. The
 * dynamic chunk commands share m_RealChunks: a release adds to it, a draw searches it and the
 * frame notification empties it.
 */
#include <algorithm>
#include <atomic>
#include <cstring>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/threaded/ThreadedResources.h"

// Frames, pacing, read-back, drawing, surfaces and display lists on the worker.

namespace
{
template <class T>
T Read(ThreadedStreamBuffer& stream)
{
    return stream.ReadValueType<T>();
}
// The size is rounded up to whole 4-byte words, so 5 bytes consume 8 and 16 consume 16. The result
// points into the stream itself, so callers copy or use it before they read on.
const uint8_t* ReadBytes(ThreadedStreamBuffer& stream, size_t size)
{
    return static_cast<const uint8_t*>(stream.GetReadDataPointer((size + 3) & ~size_t(3)));
}
// The real surface is looked up when the command runs, not when it was written, so an allocation
// earlier in the stream has already filled the field.
RenderSurfaceBase* ReadSurface(ThreadedStreamBuffer& stream)
{
    ClientRenderSurface* surface = Read<ClientRenderSurface*>(stream);
    return surface != nullptr ? surface->real : nullptr;
}
// The cast is unchecked: the caller must ask for the kind of buffer the record was made for.
template <class T>
T* RealOf(ThreadedBufferData* buffer)
{
    return buffer != nullptr ? static_cast<T*>(buffer->real) : nullptr;
}
}

// A case has to consume exactly the operands its command carries, even when it ends up doing
// nothing, or the next id would be read from the middle of this command.
bool GfxDeviceWorker::RunFrameCommand(ThreadedStreamBuffer& stream, uint32_t id)
{
    GfxDevice& real = *m_RealDevice;
    switch (id)
    {
    case kGfxCmdBeginFrame: real.BeginFrame(); break;
    case kGfxCmdEndFrame: real.EndFrame(); break;
    case kGfxCmdPresentFrame: DoPresent(stream); break;
    // The answer goes into the caller's own variable, which must stay alive until the completion
    // signal; signalling before the store would let the caller read an old value.
    case kGfxCmdHandleInvalidState:
        *Read<uint32_t*>(stream) = real.HandleInvalidState() ? 1 : 0;
        SignalCompletion();
        break;
    case kGfxCmdFinishRendering:
        real.FinishRendering();
        SignalCompletion();
        break;
    case kGfxCmdGetFrameFence:
        stream.ReadReleaseData();
        // The count goes up before the semaphore is signalled, so a thread woken by it finds its
        // fence already counted.
        m_CompletedFence.fetch_add(1, std::memory_order_acq_rel);
        m_FenceSemaphore.Signal();
        break;
    case kGfxCmdReadPixels:
    case kGfxCmdCaptureScreenshot: DoReadBack(stream, id); break;
    case kGfxCmdGrabIntoRenderTexture:
    {
        RenderSurfaceBase* color = ReadSurface(stream);
        RenderSurfaceBase* depth = ReadSurface(stream);
        int32_t w[4];
        std::memcpy(w, ReadBytes(stream, sizeof(w)), sizeof(w));
        real.GrabIntoRenderTexture(color, depth, w[0], w[1], w[2], w[3]);
        break;
    }
    case kGfxCmdRefreshContext:
        real.RefreshContext(Read<int32_t>(stream));
        SignalCompletion();
        break;
    case kGfxCmdResetFrameStats: real.ResetFrameStats(); break;
    case kGfxCmdBeginFrameStats:
        real.BeginFrameStats();
        // The wait time is a running total; this start value lets the end of the frame subtract
        // only what was added in between.
        m_ReaderWaitAtFrameStart = m_MainStream->GetReaderWaitTime();
        break;
    case kGfxCmdEndFrameStats:
        real.EndFrameStats();
        // The time spent waiting for commands is not the render thread's work.
        real.GetFrameStats().m_FrameTime -= float(m_MainStream->GetReaderWaitTime() - m_ReaderWaitAtFrameStart);
        break;
    case kGfxCmdSaveStats: real.SaveStats(); break;
    case kGfxCmdRestoreStats: real.RestoreStats(); break;
    case kGfxCmdSynchronizeStats:
    {
        // The copy is made under the mutex so that a reader holding the same lock gets the numbers
        // of one moment, not a half-written set.
        MutexAutoLock lock(m_StatsMutex);
        m_StatsCopy.CopyFrameStatsFrom(real.GetFrameStats());
        break;
    }
    case kGfxCmdShutdown:
        // The flag is set before the signal, so the waiting thread resumes with the quit already
        // requested.
        m_Quit = true;
        SignalCompletion();
        break;
    default: return RunDrawAndSurfaceCommand(stream, id);
    }
    return true;
}

// Draws, display lists, surface records, ownership and asynchronous uploads.
bool GfxDeviceWorker::RunDrawAndSurfaceCommand(ThreadedStreamBuffer& stream, uint32_t id)
{
    GfxDevice& real = *m_RealDevice;
    switch (id)
    {
    case kGfxCmdDrawBuffers: DoDrawBuffers(stream); break;
    case kGfxCmdDynamicVBOReleaseChunk: DoChunkRelease(stream); break;
    case kGfxCmdDynamicVBODrawChunk: DoChunkDraw(stream); break;
    case kGfxCmdNotifyDynamicVBOFrame:
        // The real buffer forgets the frame's chunks: so does the id map.
        m_RealChunks.clear();
        // Only the low 16 bits of the frame number are passed on: frame 65537 arrives as 1.
        real.NotifyDynamicVBOFrame(uint16_t(Read<uint32_t>(stream)));
        stream.ReadReleaseData();
        break;
    case kGfxCmdCallDisplayList: DoCallDisplayList(stream); break;
    case kGfxCmdEndDisplayList: PopDisplayList(); break;
    case kGfxCmdAllocRenderSurface:
    {
        // The client already holds this record; only its real field is filled here, for the
        // commands that follow in the stream.
        ClientRenderSurface* surface = Read<ClientRenderSurface*>(stream);
        surface->real = real.AllocRenderSurface(Read<uint32_t>(stream) != 0);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmdCopyRenderSurfaceDesc:
    {
        // Both operands are read before either is tested, which keeps the stream in step when a
        // surface has no real counterpart and the copy is skipped.
        RenderSurfaceBase* destination = ReadSurface(stream);
        RenderSurfaceBase* source = ReadSurface(stream);
        if (destination != nullptr && source != nullptr)
            real.CopyRenderSurfaceDesc(destination, source);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmdDeallocRenderSurface:
    {
        ClientRenderSurface* surface = Read<ClientRenderSurface*>(stream);
        if (surface->real != nullptr)
            real.DeallocRenderSurface(surface->real);
        // The client's record is freed here and not by the client, because commands written
        // earlier may still name it and have all run by now.
        KEMRA_FREE(kMemGfxDevice, surface);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmdAcquireThreadOwnership:
        // The names are seen from the client's side: when it acquires the device, the worker has
        // to let go of it first, and the signal tells the client that this is done.
        real.ReleaseThreadOwnership();
        m_OwnsDevice = false;
        SignalCompletion();
        break;
    case kGfxCmdReleaseThreadOwnership:
        // The reverse hand-over: the worker takes the device back before the client is allowed to
        // continue.
        real.AcquireThreadOwnership();
        SetRealGfxDeviceThreadOwnership();
        m_OwnsDevice = true;
        SignalCompletion();
        break;
    case kGfxCmdReleaseGpuProgram: real.ReleaseGpuProgram(Read<GpuProgram*>(stream)); break;
    case kGfxCmdSetActiveDisplay: real.SetActiveDisplay(Read<int32_t>(stream)); break;
    case kGfxCmdAsyncResourceUpload:
    {
        // Operands are read into locals first because C++ leaves the evaluation order of arguments
        // open; two reads within one call could come out swapped.
        const int32_t slice = Read<int32_t>(stream);
        real.AsyncResourceUpload(slice, Read<int32_t>(stream));
        break;
    }
    case kGfxCmdSyncAsyncResourceUpload:
    {
        const int32_t first = Read<int32_t>(stream);
        const uint64_t fence = Read<uint64_t>(stream);
        real.SyncAsyncResourceUpload(first, fence, Read<int32_t>(stream));
        SignalCompletion();
        break;
    }
    case kGfxCmdSetBackBufferColorDepthSurface:
    {
        // These pointers are passed on as they are, without the step through a client record that
        // ReadSurface makes.
        const RenderSurfaceBase* color = Read<const RenderSurfaceBase*>(stream);
        real.SetBackBufferColorDepthSurface(color, Read<const RenderSurfaceBase*>(stream));
        SignalCompletion();
        break;
    }
    default: return false;
    }
    return true;
}

// Only bit 0 of the flags is tested: 1 and 3 signal the present, 0 and 2 do not. The frame number
// is stored with release order after PresentFrame has returned, so a thread that loads it with
// acquire order knows that call was made.
void GfxDeviceWorker::DoPresent(ThreadedStreamBuffer& stream)
{
    const uint32_t flags = Read<uint32_t>(stream);
    const uint32_t frame = Read<uint32_t>(stream);
    m_RealDevice->PresentFrame();
    if (flags & 1)
        SignalPresent();
    m_LastPresentedFrame.store(frame, std::memory_order_release);
}

// The two commands order their operands differently: pixel reads carry the rectangle before the
// destination, screenshots the image before six integers. Both end with a pointer to the caller's
// result word, and the caller's memory is written to before the signal frees it to continue.
void GfxDeviceWorker::DoReadBack(ThreadedStreamBuffer& stream, uint32_t id)
{
    bool read = false;
    uint32_t* result = nullptr;
    if (id == kGfxCmdReadPixels)
    {
        int32_t w[4];
        std::memcpy(w, ReadBytes(stream, sizeof(w)), sizeof(w));
        ColorRGBA32* pixels = Read<ColorRGBA32*>(stream);
        result = Read<uint32_t*>(stream);
        read = m_RealDevice->ReadPixels(w[0], w[1], w[2], w[3], pixels);
    }
    else
    {
        void* image = Read<void*>(stream);
        int32_t w[6];
        std::memcpy(w, ReadBytes(stream, sizeof(w)), sizeof(w));
        result = Read<uint32_t*>(stream);
        read = m_RealDevice->CaptureScreenshot(image, w[0], w[1], w[2], w[3], w[4], uint32_t(w[5]));
    }
    *result = read ? 1 : 0;
    stream.ReadReleaseData();
    SignalCompletion();
}

// The command comes in two blocks. The head has a fixed size and holds the counts, and the size of
// the tail, with its streams and ranges, can only be worked out from them. Fields are copied out
// with memcpy since their offsets need not suit the alignment of their types.
void GfxDeviceWorker::DoDrawBuffers(ThreadedStreamBuffer& stream)
{
    const uint8_t* head = static_cast<const uint8_t*>(stream.GetReadDataPointer(kDrawBuffersHeadBytes));
    ThreadedBufferData* indexData;
    std::memcpy(&indexData, head, sizeof(indexData));
    IndexBuffer* indices = RealOf<IndexBuffer>(indexData);
    int32_t counts[2];
    std::memcpy(counts, head + kDrawBuffersHeadStreamCount, sizeof(counts));
    const int32_t streamCount = counts[0];
    const int32_t rangeCount = counts[1];
    ThreadedVertexDeclaration* declaration;
    std::memcpy(&declaration, head + kDrawBuffersHeadDeclaration, sizeof(declaration));
    ChannelAssigns channels;
    std::memcpy(static_cast<void*>(&channels), head + kDrawBuffersHeadChannels, sizeof(ChannelAssigns));
    // A negative count is treated as 0 here, so it cannot turn into a huge size.
    const size_t streamsRead = size_t(std::max(streamCount, 0));
    const size_t rangeBytes = sizeof(DrawBuffersRange) * size_t(std::max(rangeCount, 0));
    const uint8_t* tail =
        static_cast<const uint8_t*>(stream.GetReadDataPointer(DrawBuffersTailBytes(streamsRead, rangeBytes)));
    VertexStreamSource streams[16];
    // At most 16 streams are bound, but the tail was sized for all that were written. With 18
    // streams the last two are skipped, and the ranges still start after 18 stream records.
    for (size_t i = 0; i < streamsRead && i < 16; ++i)
    {
        ThreadedBufferData* data;
        uint64_t stride;
        std::memcpy(&data, tail + i * kDrawBuffersStreamBytes, sizeof(data));
        std::memcpy(&stride, tail + i * kDrawBuffersStreamBytes + sizeof(data), sizeof(stride));
        streams[i] = {RealOf<VertexBuffer>(data), uint32_t(stride)};
    }
    // Most draws have a few ranges: those need no allocation on the render thread.
    DrawBuffersRange few[8];
    dynamic_array<DrawBuffersRange> many(kMemTempAlloc);
    DrawBuffersRange* ranges = few;
    // Eight ranges still fit the local array; a ninth moves them all to temporary memory, which
    // lives until this method returns.
    if (rangeCount > 8)
    {
        many.resize_uninitialized(size_t(rangeCount));
        ranges = many.data();
    }
    if (rangeBytes != 0)
        std::memcpy(static_cast<void*>(ranges), tail + streamsRead * kDrawBuffersStreamBytes, rangeBytes);
    m_RealDevice->DrawBuffers(indices, streams, std::min(streamCount, 16), ranges, rangeCount,
        declaration != nullptr ? declaration->real : nullptr, channels);
}

// Copies a chunk staged by the client into a chunk of the real dynamic buffer and remembers which
// real handle belongs to the client's id. When the device is invalid or has no room, nothing is
// recorded and later draws of that id are dropped.
void GfxDeviceWorker::DoChunkRelease(ThreadedStreamBuffer& stream)
{
    const uint32_t stride = Read<uint32_t>(stream);
    const uint32_t vertices = Read<uint32_t>(stream);
    const uint32_t indices = Read<uint32_t>(stream);
    const GfxPrimitiveType topology = GfxPrimitiveType(Read<uint32_t>(stream));
    const DynamicVBOChunkHandle client = Read<DynamicVBOChunkHandle>(stream);
    const void* vertexData = ReadBufferData(stream, size_t(vertices) * stride, false);
    // Both blocks may be inline pointers into the stream: take the index
    // block only after the vertices were copied when the stream is a ring.
    DynamicVBO& vbo = m_RealDevice->GetDynamicVBO();
    const bool valid = m_RealDevice->IsValidState();
    DynamicVBOChunkHandle real;
    const bool gotChunk = valid && vbo.GetChunk(stride, vertices, indices, topology, &real);
    if (gotChunk)
        std::memcpy(real.vbPtr, vertexData, size_t(vertices) * stride);
    // The index block is read even without a real chunk, since its bytes are in the stream either
    // way.
    if (indices != 0)
    {
        const void* indexData = ReadBufferData(stream, size_t(indices) * sizeof(uint16_t), false);
        if (gotChunk)
            std::memcpy(real.ibPtr, indexData, size_t(indices) * sizeof(uint16_t));
    }
    if (!gotChunk)
        return;
    vbo.ReleaseChunk(real, vertices, indices);
    // Adding only growing ids keeps the array sorted, which the binary search in FindRealChunk
    // depends on.
    if (m_RealChunks.empty() || m_RealChunks.back().clientID < client.id)
        m_RealChunks.push_back({client.id, real});
}

// With ids 3, 5 and 9, a search for 5 finds its entry, while 6 stops at 9 and gives null. The
// pointer leads into m_RealChunks and holds only until that array changes.
const DynamicVBOChunkHandle* GfxDeviceWorker::FindRealChunk(int32_t clientID) const
{
    auto found = std::lower_bound(m_RealChunks.begin(), m_RealChunks.end(), clientID,
        [](const RealChunk& chunk, int32_t value) { return chunk.clientID < value; });
    return found != m_RealChunks.end() && found->clientID == clientID ? &found->handle : nullptr;
}

void GfxDeviceWorker::DoChunkDraw(ThreadedStreamBuffer& stream)
{
    ChannelAssigns channels;
    std::memcpy(static_cast<void*>(&channels), ReadBytes(stream, sizeof(ChannelAssigns)), sizeof(ChannelAssigns));
    const uint32_t mask = Read<uint32_t>(stream);
    const uint32_t stride = Read<uint32_t>(stream);
    ThreadedVertexDeclaration* declaration = Read<ThreadedVertexDeclaration*>(stream);
    const DynamicVBOChunkHandle client = Read<DynamicVBOChunkHandle>(stream);
    const int32_t rangeCount = Read<int32_t>(stream);
    const size_t rangeBytes = sizeof(DrawBuffersRange) * size_t(std::max(rangeCount, 0));
    // The ranges are used in place in the stream, without a copy. A count of 0 has no range bytes
    // behind it and is the client's way to ask for the whole chunk.
    const DrawBuffersRange* ranges =
        rangeCount > 0 ? reinterpret_cast<const DrawBuffersRange*>(ReadBytes(stream, rangeBytes)) : nullptr;
    // The lookup comes after the last read, so a draw that is dropped has still consumed its
    // operands.
    const DynamicVBOChunkHandle* real = FindRealChunk(client.id);
    if (!m_RealDevice->IsValidState() || real == nullptr)
        return;
    m_RealDevice->GetDynamicVBO().DrawChunk(*real, channels, mask,
        declaration != nullptr ? declaration->real : nullptr, ranges, rangeCount, stride);
}
