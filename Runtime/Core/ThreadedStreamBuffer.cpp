/*
 * Carries a byte stream from one writer to one reader through a threaded ring, a growing block, or
 * borrowed read-only memory. Each side advances a private offset up to a private limit; the
 * overflow handlers then wrap, grow, wait or stop. The threads learn of each other's progress only
 * through two published totals (offset plus completed wraps), so data becomes readable after
 * WriteSubmitData and room is returned after ReadReleaseData. In a ring, the reader must request
 * the same sizes in the same order as the writer, because each side decides alone where to wrap.
 */
#include "Runtime/Core/ThreadedStreamBuffer.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "Runtime/Core/AtomicOps.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Semaphore.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/TimeUtilities.h"

namespace
{
// Smallest step GrowForWrite takes by default, so that a run of small writes does not reallocate
// each time.
const uint64_t kDefaultGrowStep = 8192;
// Polls of the other side's position before a thread pays for a semaphore sleep.
const int kDefaultSpinCount = 10000;
const size_t kMarkerSize = sizeof(uint32_t);

// Misuse of the stream cannot be answered with a status: the caller would
// read or overwrite bytes that are not there. Report it and stop.
[[noreturn]] void ReportAndStop(const char* message)
{
    LogError(message);
    abort();
}

// Works for any non-zero multiple, not just powers of two: 13 with multiple 8 gives 20 / 8 * 8 =
// 16.
uint64_t RoundUp(uint64_t value, uint64_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

size_t ChunkRounding(size_t alignment)
{
    return std::max<size_t>(alignment, 4);
}
}

ThreadedStreamBuffer::ThreadedStreamBuffer()
{
    SetDefaults();
}

ThreadedStreamBuffer::ThreadedStreamBuffer(Mode mode, size_t size)
{
    SetDefaults();
    Create(mode, size);
}

ThreadedStreamBuffer::~ThreadedStreamBuffer()
{
    Destroy();
}

// Overwrites the pointers without freeing anything, so it may run only on a new object or after
// Destroy has released what they held.
void ThreadedStreamBuffer::SetDefaults()
{
    // What each thread writes sits on lines of its own: the published
    // positions and the two sides' states never share a line.
    static_assert(offsetof(ThreadedStreamBuffer, m_ReaderPublished) % 64 == 0 &&
                      offsetof(ThreadedStreamBuffer, m_ReaderPublished) >= offsetof(ThreadedStreamBuffer, m_ReaderSpinHook) + sizeof(SpinHook),
                  "reader's published position on its own line");
    static_assert(offsetof(ThreadedStreamBuffer, m_WriterPublished) - offsetof(ThreadedStreamBuffer, m_ReaderPublished) == 64,
                  "writer's published position on its own line");
    static_assert(offsetof(ThreadedStreamBuffer, m_ReadPosition) - offsetof(ThreadedStreamBuffer, m_WriterPublished) == 64,
                  "reader state on its own line");
    static_assert(offsetof(ThreadedStreamBuffer, m_WritePosition) - offsetof(ThreadedStreamBuffer, m_ReadPosition) == 64,
                  "writer state on its own line");
    m_Mode = kModeReadOnly;
    m_Buffer = nullptr;
    m_Size = 0;
    m_GrowStep = kDefaultGrowStep;
    m_SpinCount = kDefaultSpinCount;
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
    m_WriterWaiting.store(0);
    m_ReaderWaiting.store(0);
    m_ReaderWaitTime = 0.0;
    m_WriterWaitTime = 0.0;
    m_ReaderWaitHook = nullptr;
    m_WriterWaitHook = nullptr;
    m_ReaderSpinHook = nullptr;
    m_ReaderPublished.store(0);
    m_WriterPublished.store(0);
    m_ReadPosition = m_ReadLimit = m_ReadWrap = 0;
    m_WritePosition = m_WriteLimit = m_WriteWrap = 0;
}

void ThreadedStreamBuffer::Create(Mode mode, size_t size)
{
    m_Mode = mode;
    if (size != 0)
        m_Buffer = static_cast<char*>(KEMRA_MALLOC_ALIGNED(kMemUtility, size, 64));
    m_Size = size;
    m_ReaderPublished.store(0);
    m_WriterPublished.store(0);
    m_ReadPosition = m_ReadLimit = m_ReadWrap = 0;
    m_WritePosition = m_WriteWrap = 0;
    // The whole buffer starts out writable, while the read limit of 0 sends the first read to look
    // at the published position.
    m_WriteLimit = size;
    // Only the threaded mode sleeps. In the other modes the semaphores stay null, and the waiting
    // flags stay 0, so the signal functions never touch them.
    if (mode == kModeThreaded)
    {
        m_WriterSemaphore = KEMRA_NEW(Semaphore, kMemUtility)();
        m_ReaderSemaphore = KEMRA_NEW(Semaphore, kMemUtility)();
    }
}

// Borrows `memory`, which must outlive its use here; read-only mode is what keeps Destroy from
// freeing it. The full size counts as already published, so a limit recomputed in
// HandleReadOverflow comes out the same.
void ThreadedStreamBuffer::CreateFromMemory(const void* memory, size_t size)
{
    m_Mode = kModeReadOnly;
    m_Buffer = static_cast<char*>(const_cast<void*>(memory));
    m_Size = size;
    m_ReadPosition = m_ReadWrap = 0;
    m_ReadLimit = size;
    m_WritePosition = m_WriteLimit = m_WriteWrap = 0;
    m_ReaderPublished.store(0);
    m_WriterPublished.store(size);
}

// Rewinds both sides but keeps the allocated block, so refilling it needs no allocation until the
// old size is passed.
void ThreadedStreamBuffer::ResetGrowable()
{
    m_ReadPosition = m_ReadLimit = m_ReadWrap = 0;
    m_WritePosition = m_WriteWrap = 0;
    m_WriteLimit = m_Size;
}

// Both threads must be finished with the stream, since the semaphores go away too. Resetting to
// the defaults nulls the pointers, so a second call, such as the destructor's, frees nothing
// twice.
void ThreadedStreamBuffer::Destroy()
{
    if (m_Buffer != nullptr && m_Mode != kModeReadOnly)
        KEMRA_FREE(kMemUtility, m_Buffer);
    if (m_WriterSemaphore != nullptr)
        KEMRA_DELETE(m_WriterSemaphore, kMemUtility);
    if (m_ReaderSemaphore != nullptr)
        KEMRA_DELETE(m_ReaderSemaphore, kMemUtility);
    SetDefaults();
}

// Bytes written so far for a growable stream, submitted or not; the buffer's capacity in the other
// modes.
size_t ThreadedStreamBuffer::GetCurrentSize() const
{
    return m_Mode == kModeGrowable ? m_WritePosition : m_Size;
}

void ThreadedStreamBuffer::WriteSubmitData()
{
    // Adding the wraps makes the total grow steadily although the offset returns to 0: offset 100
    // after two wraps of a 1024-byte ring is published as 2148.
    m_WriterPublished.store(m_WritePosition + m_WriteWrap, std::memory_order_seq_cst);
    SendWriteSignal();
}

void ThreadedStreamBuffer::ReadReleaseData()
{
    m_ReaderPublished.store(m_ReadPosition + m_ReadWrap, std::memory_order_seq_cst);
    SendReadSignal();
}

// The flag is read first: a locked exchange on every publish would take the
// flag's cache line from the other side even when nobody sleeps. The load is
// sequentially consistent, after the position's store: a waiter that raised
// its flag after it sees the new position and wakes itself.
void ThreadedStreamBuffer::SendWriteSignal()
{
    // Whoever swaps the flag from 1 to 0 posts the semaphore, so one raised flag yields exactly
    // one signal even when both threads try at once.
    int32_t expected = 1;
    if (m_ReaderWaiting.load(std::memory_order_seq_cst) == 1 &&
        m_ReaderWaiting.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
        m_ReaderSemaphore->Signal();
}

void ThreadedStreamBuffer::SendReadSignal()
{
    int32_t expected = 1;
    if (m_WriterWaiting.load(std::memory_order_seq_cst) == 1 &&
        m_WriterWaiting.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
        m_WriterSemaphore->Signal();
}

// The end offset the writer may reach in its current lap. With size 1024 and one wrap done, a
// reader total of 300 gives 1024 + 300 - 1024 = 300, so unread bytes from 300 on stay untouched. A
// reader more than a lap behind gives a negative room, clamped to 0.
int64_t ThreadedStreamBuffer::ComputeWriteLimit(uint64_t readerPosition) const
{
    const int64_t size = static_cast<int64_t>(m_Size);
    const int64_t room = size + static_cast<int64_t>(readerPosition) - static_cast<int64_t>(m_WriteWrap);
    return std::min(size, std::max<int64_t>(0, room));
}

// The end offset the reader may reach in its current lap. With size 1024, a writer total of 1224
// gives 1024 before the reader wraps and 200 after. If the reader wraps first, the difference is
// negative and becomes 0.
int64_t ThreadedStreamBuffer::ComputeReadLimit(uint64_t writerPosition) const
{
    const int64_t size = static_cast<int64_t>(m_Size);
    const int64_t written = static_cast<int64_t>(writerPosition) - static_cast<int64_t>(m_ReadWrap);
    return std::min(size, std::max<int64_t>(0, written));
}

void ThreadedStreamBuffer::GrowForWrite(uint64_t position, uint64_t end)
{
    // At position 8000 of 8192 bytes, an end of 20000 needs 12000 bytes, more than the default
    // step, so the new size is 20192.
    const uint64_t growth = std::max(end - position, m_GrowStep);
    // Tested by subtraction because the sum itself would wrap around to a small size.
    if (growth > UINT64_MAX - m_Size)
        ReportAndStop("ThreadedStreamBuffer growth passes the largest buffer size; the old buffer is kept");
    const uint64_t newSize = m_Size + growth;
    void* grown = ReallocateWithLabel(m_Buffer, newSize, 16, kMemUtility, kAllocateOptionReturnNullIfOutOfMemory,
                                      __FILE__, __LINE__);
    if (grown == nullptr)
        ReportAndStop("ThreadedStreamBuffer could not grow its buffer; the old buffer is kept");
    // The block may have moved, so pointers into the buffer obtained before a growing write must
    // not be used after it.
    m_Buffer = static_cast<char*>(grown);
    m_Size = newSize;
    m_WriteLimit = newSize;
}

// In a 1024-byte ring, a 512-byte value at offset 600 wraps, and a reader that has caught up to
// 600 leaves 600 bytes at the front: enough. A 700-byte value there could never fit, however long
// the writer waited.
void ThreadedStreamBuffer::CheckValueFitsRing(uint64_t position, uint64_t end) const
{
    // Larger values may find no room ahead of the reader that already
    // released data could make, and both sides would sleep for ever.
    if (end - position > m_Size / 2)
        ReportAndStop("ThreadedStreamBuffer value is larger than half the ring");
}

// Changes the caller's `position` and `end` when the value moves to the front of the ring. On
// return the range fits below m_WriteLimit or the buffer has grown.
void ThreadedStreamBuffer::HandleWriteOverflow(uint64_t& position, uint64_t& end)
{
    if (m_Mode == kModeGrowable)
    {
        GrowForWrite(position, end);
        return;
    }
    if (m_Mode != kModeThreaded)
        ReportAndStop("ThreadedStreamBuffer written in read-only mode");
    CheckValueFitsRing(position, end);
    // A value is never split across the end. At size 1024, the range 1000 to 1040 becomes 0 to 40
    // and the last 24 bytes go unused; the reader skips them by making the same test. The wrap
    // total must change before the limit is computed from it.
    if (end > m_Size)
    {
        end -= position;
        position = 0;
        m_WritePosition = 0;
        m_WriteWrap += m_Size;
    }
    uint64_t seen = m_ReaderPublished.load(std::memory_order_acquire);
    m_WriteLimit = ComputeWriteLimit(seen);
    if (end <= m_WriteLimit)
        return;
    for (int spin = 0; spin < m_SpinCount; ++spin)
    {
        SpinPause();
        seen = m_ReaderPublished.load(std::memory_order_acquire);
        m_WriteLimit = ComputeWriteLimit(seen);
        if (end <= m_WriteLimit)
            return;
    }
    // One wake-up may free only part of the room, so the flag is raised again and the limit
    // recomputed until the value fits.
    while (end > m_WriteLimit)
    {
        m_WriterWaiting.fetch_add(1, std::memory_order_seq_cst);
        // Released meanwhile: wake ourselves rather than sleep on room that exists.
        if (m_ReaderPublished.load(std::memory_order_seq_cst) != seen)
            SendReadSignal();
        // A reader may sleep on data already submitted; both must never sleep at once.
        SendWriteSignal();
        WaitAsWriter();
        seen = m_ReaderPublished.load(std::memory_order_acquire);
        m_WriteLimit = ComputeWriteLimit(seen);
    }
}

// Counts only time spent asleep, in seconds, not the spinning before it. The hook receives 1
// before the sleep and 0 after it.
void ThreadedStreamBuffer::WaitAsWriter()
{
    if (m_WriterWaitHook != nullptr)
        m_WriterWaitHook(1);
    const uint64_t start = GetProcessorTicks();
    m_WriterSemaphore->WaitForSignal();
    m_WriterWaitTime += static_cast<float>(TicksToNanoseconds(GetProcessorTicks() - start) * 1e-9);
    if (m_WriterWaitHook != nullptr)
        m_WriterWaitHook(0);
}

void ThreadedStreamBuffer::WaitAsReader()
{
    if (m_ReaderWaitHook != nullptr)
        m_ReaderWaitHook(1);
    const uint64_t start = GetProcessorTicks();
    m_ReaderSemaphore->WaitForSignal();
    m_ReaderWaitTime += static_cast<float>(TicksToNanoseconds(GetProcessorTicks() - start) * 1e-9);
    if (m_ReaderWaitHook != nullptr)
        m_ReaderWaitHook(0);
}

// Mirror of HandleWriteOverflow: the wrap test must match the writer's exactly, or the two sides
// would disagree about where a value lies.
void ThreadedStreamBuffer::HandleReadOverflow(uint64_t& position, uint64_t& end)
{
    if (m_Mode != kModeThreaded)
    {
        // Nobody else will ever write more: what is published is all there is.
        m_ReadLimit = ComputeReadLimit(m_WriterPublished.load(std::memory_order_acquire));
        // The first test catches a size so large that position + size wrapped around to a small
        // end.
        if (end < position || end > m_ReadLimit)
            ReportAndStop("ThreadedStreamBuffer read past the written data");
        return;
    }
    CheckValueFitsRing(position, end);
    if (end > m_Size)
    {
        end -= position;
        position = 0;
        m_ReadPosition = 0;
        m_ReadWrap += m_Size;
    }
    uint64_t seen = m_WriterPublished.load(std::memory_order_acquire);
    m_ReadLimit = ComputeReadLimit(seen);
    if (end <= m_ReadLimit)
        return;
    for (int spin = 0; spin < m_SpinCount; ++spin)
    {
        // A hook that returns true restarts the count (-1 becomes 0 at the increment), so the
        // reader does not go to sleep while the hook keeps returning true.
        if (m_ReaderSpinHook != nullptr && m_ReaderSpinHook())
            spin = -1;
        else
            SpinPause();
        seen = m_WriterPublished.load(std::memory_order_acquire);
        m_ReadLimit = ComputeReadLimit(seen);
        if (end <= m_ReadLimit)
            return;
    }
    while (end > m_ReadLimit)
    {
        // The flag goes up before the position is checked again; in the opposite order, a submit
        // between the two steps would signal nobody and the reader could sleep through it.
        m_ReaderWaiting.fetch_add(1, std::memory_order_seq_cst);
        if (m_WriterPublished.load(std::memory_order_seq_cst) != seen)
            SendWriteSignal();
        // The writer may be asleep waiting for room that was already released, so it is woken
        // before this side sleeps.
        SendReadSignal();
        WaitAsReader();
        seen = m_WriterPublished.load(std::memory_order_acquire);
        m_ReadLimit = ComputeReadLimit(seen);
    }
}

size_t ThreadedStreamBuffer::ClampStreamingChunk(size_t alignment, size_t chunkSize) const
{
    const size_t rounding = ChunkRounding(alignment);
    if (m_Mode != kModeThreaded)
        return chunkSize != 0 ? chunkSize : SIZE_MAX;
    // A chunk, its rounding, its alignment padding and its marker must fit in
    // half the ring, or the writer may wait for room only the reader's
    // consumption of this very chunk could make.
    const size_t padding = alignment > 4 ? alignment - 1 : 0;
    const size_t half = GetHalfBufferSize();
    // Also keeps the unsigned subtraction below from wrapping and leaves at least one rounding
    // unit, so a chunk is never 0 and the streaming loops advance.
    if (half < kMarkerSize + padding + rounding)
        ReportAndStop("ThreadedStreamBuffer ring too small for streaming at this alignment");
    // With half = 512 and alignment 16: (512 - 4 - 15) / 16 * 16 = 480.
    const size_t largest = (half - kMarkerSize - padding) / rounding * rounding;
    return chunkSize == 0 ? largest : std::min(chunkSize, largest);
}

// Padding is measured from the start of the buffer: offset 20 at alignment 16 needs 12 bytes.
// Alignments up to 4 add none.
size_t ThreadedStreamBuffer::StreamingPadding(uint64_t position, size_t alignment)
{
    return alignment > 4 ? RoundUp(position, alignment) - position : 0;
}

// Layout: a 32-bit size, then for each chunk its padding, the data rounded up, and a marker.
// Submitting after each chunk lets the reader empty the ring meanwhile, so the data may be larger
// than the ring.
void ThreadedStreamBuffer::WriteStreamingData(const void* data, size_t size, size_t alignment, size_t chunkSize)
{
    const size_t chunk = ClampStreamingChunk(alignment, chunkSize);
    const size_t rounding = ChunkRounding(alignment);
    WriteValueType<uint32_t>(static_cast<uint32_t>(size));
    const char* source = static_cast<const char*>(data);
    size_t remaining = size;
    while (remaining > 0)
    {
        const size_t n = std::min(chunk, remaining);
        m_WritePosition += StreamingPadding(m_WritePosition, alignment);
        void* destination = GetWriteDataPointer(RoundUp(n, rounding));
        memcpy(destination, source, n);
        WriteValueType<uint32_t>(kStreamingMarker);
        WriteSubmitData();
        source += n;
        remaining -= n;
    }
    // With size 0 the loop does not run, and this is what publishes the size field.
    WriteSubmitData();
}

// `size`, `alignment` and `chunkSize` must equal the writer's: the size in the stream is stepped
// over, and the chunk boundaries are computed again here. A null destination consumes the data
// without copying it.
void ThreadedStreamBuffer::ReadStreamingData(void* destination, size_t size, size_t alignment, size_t chunkSize)
{
    const size_t chunk = ClampStreamingChunk(alignment, chunkSize);
    const size_t rounding = ChunkRounding(alignment);
    GetReadDataPointer(sizeof(uint32_t));
    char* target = static_cast<char*>(destination);
    size_t remaining = size;
    while (remaining > 0)
    {
        const size_t n = std::min(chunk, remaining);
        m_ReadPosition += StreamingPadding(m_ReadPosition, alignment);
        const void* source = GetReadDataPointer(RoundUp(n, rounding));
        if (target != nullptr)
        {
            memcpy(target, source, n);
            target += n;
        }
        GetReadDataPointer(kMarkerSize);
        // Must follow the copy, because the writer may overwrite the chunk as soon as it is
        // released.
        ReadReleaseData();
        remaining -= n;
    }
}
