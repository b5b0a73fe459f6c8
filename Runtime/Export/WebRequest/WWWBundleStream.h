#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/StringUtilities.h"

class AssetBundleLoadFromStreamAsyncOperation;

// A downloaded asset bundle on its way into a bundle load: the request feeds
// it the bytes as they arrive, and the player loop integrates it once the
// download is complete. Every stream sits in the live list until then.
// Thread safety: Feed runs on the connection's thread; the flags are atomic;
// the live list, retain and release are guarded by the live-stream mutex.
class WWWBundleStream
{
public:
    // The stream for `url`: with `useCache` the bundle goes into the cache
    // entry that `cacheParameters` (four version words and the expected CRC)
    // name. Joins the live list with no reference.
    WWWBundleStream(const char* url, bool useCache, const uint32_t cacheParameters[5]);
    WWWBundleStream(const WWWBundleStream&) = delete;
    WWWBundleStream& operator=(const WWWBundleStream&) = delete;

    void Retain();
    // Leaves the live list and frees the stream with the last reference.
    void Release();

    // Hands bytes to the bundle load; `finished` ends the feed.
    void Feed(const void* bytes, uint32_t length, bool finished);
    // Integrated and complete, or failed.
    bool IsDone() const;
    // Marks a complete stream integrated and takes it out of the live list;
    // false while it is still feeding or when it failed.
    bool Integrate();

    bool IsComplete() const { return m_Complete.load(std::memory_order_acquire); }
    bool HasError() const { return m_Error.load(std::memory_order_acquire); }
    bool IsCached() const { return m_Cached.load(std::memory_order_acquire); }
    uint32_t GetBytesFed() const { return m_BytesFed.load(std::memory_order_acquire); }
    // The bundle's total size from its header; 0 before the header was read.
    uint64_t GetAnnouncedSize() const;
    EngineString GetErrorText() const;
    AssetBundleLoadFromStreamAsyncOperation* GetOperation() const { return m_Operation; }

private:
    friend void UpdateLiveWWWRequests();
    friend size_t GetLiveWWWRequestCount();
    ~WWWBundleStream();
    void Unlink();
    void SetError(const EngineString& text);

    WWWBundleStream* m_Previous = nullptr;
    WWWBundleStream* m_Next = nullptr;
    int32_t m_RefCount = 0;
    std::atomic<uint32_t> m_BytesFed{0};
    std::atomic<bool> m_Integrated{false};
    std::atomic<bool> m_Complete{false};
    std::atomic<bool> m_Error{false};
    std::atomic<bool> m_Cached{false};
    EngineString m_ErrorText;  // guarded by the live-stream mutex
    AssetBundleLoadFromStreamAsyncOperation* m_Operation = nullptr;
};

// Integrates every live stream whose download is complete: called by the
// player loop once per frame.
void UpdateLiveWWWRequests();
// The streams still in the live list.
size_t GetLiveWWWRequestCount();
