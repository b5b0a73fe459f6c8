#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/STLAllocator.h"

// What a web request receives: shared by reference count between the request
// and its transport, made with KEMRA_NEW under kMemWebRequest.
// Thread safety: ReceiveData, SetContentLength and OnCompleteContent run on
// the connection's thread; the count and the complete flag are atomic.
class DownloadHandler
{
public:
    DownloadHandler() = default;
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;
    virtual ~DownloadHandler() = default;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the handler with the last reference.
    void Release();

    bool IsComplete() const { return m_Complete.load(std::memory_order_acquire); }
    uint32_t GetBytesReceived() const { return m_BytesReceived.load(std::memory_order_acquire); }

    // Takes one block of the body: answers the bytes kept, less than `length`
    // when the handler cannot hold them (the transfer then fails).
    virtual uint32_t ReceiveData(const void* bytes, uint32_t length) = 0;
    // The length the response announced (0: unknown).
    virtual void SetContentLength(uint32_t length) = 0;
    virtual void OnCompleteContent() { m_Complete.store(true, std::memory_order_release); }
    virtual uint32_t GetContentLength() const = 0;
    virtual float GetDownloadProgress() const = 0;

protected:
    std::atomic<uint32_t> m_BytesReceived{0};

private:
    std::atomic<bool> m_Complete{false};
    std::atomic<int32_t> m_RefCount{1};
};

// Keeps the body in memory. The announced length serves the progress and the
// content length; memory is reserved for at most kMaxReservation of it, so an
// announcement of 4 GiB allocates nothing it has not received.
// Thread safety: with SetDataLock, every change of the bytes happens under
// that lock; readers on other threads take it too (CopyData, or Lock/Unlock
// around GetBufferData and GetBufferSize).
class DownloadHandlerBuffer : public DownloadHandler
{
public:
    static constexpr uint32_t kMaxReservation = 64u << 20;
    // Byte counts are 32-bit: a body beyond this is refused.
    static constexpr uint64_t kMaxBodySize = 0xFFFFFFFFu;

    // `lock` is borrowed and must outlive the handler; null for none.
    void SetDataLock(Mutex* lock) { m_DataLock = lock; }

    uint32_t ReceiveData(const void* bytes, uint32_t length) override;
    void SetContentLength(uint32_t length) override;
    uint32_t GetContentLength() const override { return m_ContentLength.load(std::memory_order_acquire); }
    float GetDownloadProgress() const override;

    const uint8_t* GetBufferData() const { return m_Data.data(); }
    uint32_t GetBufferSize() const { return (uint32_t)m_Data.size(); }
    size_t GetReservedSize() const { return m_Data.capacity(); }

private:
    class OptionalLock
    {
    public:
        explicit OptionalLock(Mutex* lock) : m_Lock(lock) { if (m_Lock != nullptr) m_Lock->Lock(); }
        ~OptionalLock() { if (m_Lock != nullptr) m_Lock->Unlock(); }
        OptionalLock(const OptionalLock&) = delete;
        OptionalLock& operator=(const OptionalLock&) = delete;

    private:
        Mutex* m_Lock;
    };

    std::vector<uint8_t, stl_allocator<uint8_t, kMemWebRequest>> m_Data;
    std::atomic<uint32_t> m_ContentLength{0};
    Mutex* m_DataLock = nullptr;
};
