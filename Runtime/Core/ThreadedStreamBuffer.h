#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

class Semaphore;

// A stream of values from one writer thread to one reader thread through a
// ring of bytes (mode 0), a growable in-memory command stream (mode 2), or a
// read-only view over memory the caller owns (mode 1).
//
// The writer appends values and publishes its position with WriteSubmitData;
// the reader consumes values and publishes how far it has released with
// ReadReleaseData. A value never straddles the end of the ring: when it would,
// it goes to offset 0 and the tail is skipped by both sides alike. Published
// positions add up the buffer size each time a side wraps, so they only grow
// and each side compares the other's without knowing its wrap count.
//
// Thread safety: in mode 0 exactly one writer thread and one reader thread.
// Each side writes only its own state and published position and reads the
// other side's published position (acquire) without a lock. A side that finds
// no room or no data spins, then sleeps on its own semaphore; the waiting
// flags change only by atomic increment and compare-and-swap so that a sleep
// announced while the other side publishes is never lost. Modes 1 and 2 never
// block: reading past the written data, writing in mode 1, or a value larger
// than half a mode-0 ring (which could never fit ahead of the reader) is a
// programming error that is reported and stops the program.
class ThreadedStreamBuffer
{
public:
    enum Mode
    {
        kModeThreaded = 0,
        kModeReadOnly = 1,
        kModeGrowable = 2,
    };
    static constexpr uint32_t kStreamingMarker = 1234;

    typedef void (*WaitHook)(int blocking);
    typedef bool (*SpinHook)();

    ThreadedStreamBuffer();
    ThreadedStreamBuffer(Mode mode, size_t size);
    ~ThreadedStreamBuffer();
    ThreadedStreamBuffer(const ThreadedStreamBuffer&) = delete;
    ThreadedStreamBuffer& operator=(const ThreadedStreamBuffer&) = delete;

    // Allocates `size` bytes (label Utility, alignment 64) when size is not 0;
    // mode 0 also creates the two semaphores. Call on a destroyed buffer.
    void Create(Mode mode, size_t size);
    // Read-only view over `memory`, which the caller keeps alive and which is
    // never freed here.
    void CreateFromMemory(const void* memory, size_t size);
    void ResetGrowable();
    void Destroy();

    // Mode 2: bytes written so far; otherwise the buffer size.
    size_t GetCurrentSize() const;
    void* GetBuffer() const { return m_Buffer; }
    // The largest chunk a streaming transfer may use.
    size_t GetHalfBufferSize() const { return m_Size / 2; }
    Mode GetMode() const { return m_Mode; }

    // Writer: reserves `size` bytes for one value and returns where to store it.
    void* GetWriteDataPointer(size_t size)
    {
        uint64_t position = m_WritePosition;
        uint64_t end = position + size;
        // A size that wraps the end past zero is an overflow, not a fit.
        if (end > m_WriteLimit || end < position)
            HandleWriteOverflow(position, end);
        m_WritePosition = end;
        return m_Buffer + position;
    }
    template <class T>
    void WriteValueType(const T& value)
    {
        memcpy(GetWriteDataPointer(sizeof(T)), &value, sizeof(T));
    }
    // Reader: the next value of `size` bytes, waiting for it in mode 0.
    const void* GetReadDataPointer(size_t size)
    {
        uint64_t position = m_ReadPosition;
        uint64_t end = position + size;
        if (end > m_ReadLimit || end < position)
            HandleReadOverflow(position, end);
        m_ReadPosition = end;
        return m_Buffer + position;
    }
    template <class T>
    T ReadValueType()
    {
        T value;
        memcpy(&value, GetReadDataPointer(sizeof(T)), sizeof(T));
        return value;
    }

    void WriteSubmitData();
    // Writer: bytes written since the last WriteSubmitData, and whether the
    // reader sleeps on data (a hint: it may fall asleep just after).
    uint64_t GetUnsubmittedBytes() const
    {
        return m_WritePosition + m_WriteWrap - m_WriterPublished.load(std::memory_order_relaxed);
    }
    bool IsReaderWaiting() const { return m_ReaderWaiting.load(std::memory_order_relaxed) != 0; }
    // Writer: whether the reader has released all that was submitted (a
    // hint as well: it may be about to release the rest).
    bool HasReaderReleasedAll() const
    {
        return m_ReaderPublished.load(std::memory_order_acquire) == m_WriterPublished.load(std::memory_order_relaxed);
    }
    void ReadReleaseData();
    void SendWriteSignal();
    void SendReadSignal();

    // Make room for [position, end) (the writer) or wait for it to be
    // written (the reader); both may move the value to offset 0.
    void HandleWriteOverflow(uint64_t& position, uint64_t& end);
    void HandleReadOverflow(uint64_t& position, uint64_t& end);

    // A block of any size in chunks, each published on its own so the reader
    // can consume a block larger than the ring. Alignment 0 means 4. In mode
    // 0 the chunk is clamped so that a chunk with its rounding and marker
    // fits in half the ring, the same on both sides; chunk size 0 means as
    // large as allowed. Both sides must pass the same size, alignment and
    // chunk size.
    void WriteStreamingData(const void* data, size_t size, size_t alignment, size_t chunkSize);
    // `destination` may be null to skip the block.
    void ReadStreamingData(void* destination, size_t size, size_t alignment, size_t chunkSize);

    double GetReaderWaitTime() const { return m_ReaderWaitTime; }
    double GetWriterWaitTime() const { return m_WriterWaitTime; }
    void SetReaderWaitHook(WaitHook hook) { m_ReaderWaitHook = hook; }
    void SetWriterWaitHook(WaitHook hook) { m_WriterWaitHook = hook; }
    void SetReaderSpinHook(SpinHook hook) { m_ReaderSpinHook = hook; }
    void SetSpinCount(int count) { m_SpinCount = count; }
    void SetGrowStep(size_t step) { m_GrowStep = step; }

private:
    void SetDefaults();
    int64_t ComputeWriteLimit(uint64_t readerPosition) const;
    int64_t ComputeReadLimit(uint64_t writerPosition) const;
    void GrowForWrite(uint64_t position, uint64_t end);
    void CheckValueFitsRing(uint64_t position, uint64_t end) const;
    void WaitAsWriter();
    void WaitAsReader();
    size_t ClampStreamingChunk(size_t alignment, size_t chunkSize) const;
    static size_t StreamingPadding(uint64_t position, size_t alignment);

    // Shared settings, written only while neither side runs; the waiting flags
    // and wait times, which both sides touch on the slow path only.
    alignas(64) Mode m_Mode;
    char* m_Buffer;
    uint64_t m_Size;
    uint64_t m_GrowStep;
    int m_SpinCount;
    Semaphore* m_WriterSemaphore;
    Semaphore* m_ReaderSemaphore;
    std::atomic<int32_t> m_WriterWaiting;
    std::atomic<int32_t> m_ReaderWaiting;
    double m_ReaderWaitTime;
    double m_WriterWaitTime;
    WaitHook m_ReaderWaitHook;
    WaitHook m_WriterWaitHook;
    SpinHook m_ReaderSpinHook;

    alignas(64) std::atomic<uint64_t> m_ReaderPublished;
    alignas(64) std::atomic<uint64_t> m_WriterPublished;

    alignas(64) uint64_t m_ReadPosition;
    uint64_t m_ReadLimit;
    uint64_t m_ReadWrap;

    alignas(64) uint64_t m_WritePosition;
    uint64_t m_WriteLimit;
    uint64_t m_WriteWrap;
};
