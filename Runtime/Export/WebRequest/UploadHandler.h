#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/MemoryManager.h"

// What a web request sends: shared by reference count between the request
// and its transport, made with KEMRA_NEW under kMemWebRequest.
// Thread safety: the count is atomic; the body is read on the request's
// thread only.
class UploadHandler
{
public:
    UploadHandler() = default;
    UploadHandler(const UploadHandler&) = delete;
    UploadHandler& operator=(const UploadHandler&) = delete;
    virtual ~UploadHandler() = default;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the handler with the last reference.
    void Release();

    virtual void Rewind() = 0;
    // Copies up to elementSize * elementCount bytes: answers the count, 0 at
    // the end and -1 when there is no body at all.
    virtual int64_t Read(void* destination, size_t elementSize, size_t elementCount) = 0;
    virtual uint32_t GetRemaining() const = 0;
    virtual const uint8_t* GetBodyData() const = 0;
    virtual uint32_t GetPosition() const = 0;
    virtual float GetProgress() const = 0;
    // The connection's count of body bytes sent so far.
    virtual void OnBytesSent(uint32_t bytesSent) { (void)bytesSent; }

private:
    std::atomic<int32_t> m_RefCount{1};
};

// A body held in memory: a copy of the caller's bytes.
class UploadHandlerRaw : public UploadHandler
{
public:
    UploadHandlerRaw(const void* body, uint32_t size);
    ~UploadHandlerRaw() override;

    void Rewind() override { m_Position = 0; }
    int64_t Read(void* destination, size_t elementSize, size_t elementCount) override;
    uint32_t GetRemaining() const override { return m_Position < m_Size ? m_Size - m_Position : 0; }
    const uint8_t* GetBodyData() const override { return m_Body; }
    uint32_t GetPosition() const override { return m_Position; }
    float GetProgress() const override { return m_Size == 0 ? 1.0f : (float)m_Position / (float)m_Size; }
    uint32_t GetSize() const { return m_Size; }

private:
    uint8_t* m_Body = nullptr;
    uint32_t m_Size = 0;
    uint32_t m_Position = 0;
};
