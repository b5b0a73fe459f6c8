#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/DelayedCallManager.h"

class Object;
class WWWBundleStream;

// The headers a caller asks for, by exact name.
typedef std::map<EngineString, EngineString> WWWHeaders;

// One web request: an HTTP transfer of a URL with an optional body, whose
// response body, status, headers, progress and error the engine and scripts
// read while and after it runs. Shared by reference count between scripts,
// the coroutines waiting for it and the hardware report. A response that is
// an asset-bundle archive also streams into a bundle load as it arrives.
// Thread safety: everything but FeedAssetBundleStream on the thread that owns
// the request (the main thread); the count is atomic. Reads of data that may
// still grow go between LockPartialData and UnlockPartialData.
class WWW
{
public:
    enum Type
    {
        kTypePlain = 1,
        kTypeCached = 2,
    };
    static constexpr int kCacheParameterCount = 5;

    // A started request with one reference. URLs longer than three
    // characters that begin "http" carry "X-Kemra-Version". `body` null or
    // `bodyLength` not positive sends none (a GET), else a POST of a copy.
    static WWW* Create(const char* url, const void* body, int bodyLength, const WWWHeaders& headers,
        bool useCache = false, const uint32_t cacheParameters[kCacheParameterCount] = nullptr);
    // Calls `callback` (object, userData) once, in the first frame after
    // script Update in which the request is done, keeping it alive until
    // then; `cleanup` (userData) runs when the call is gone, called or not.
    static void CallWhenDone(WWW* request, DelayedCallback* callback, Object* object, void* userData,
        CleanupUserData* cleanup);

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the request with the last reference.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    virtual const uint8_t* GetData() = 0;
    virtual const uint8_t* GetPartialData() = 0;
    virtual uint32_t GetSize() = 0;
    virtual uint32_t GetPartialSize() = 0;
    virtual double GetETA() = 0;
    virtual void LockPartialData() = 0;
    virtual void UnlockPartialData() = 0;
    virtual void Cancel() = 0;
    // The bundle stream's done test when there is one, else IsTransferDone.
    virtual bool IsDone();
    virtual float GetProgress() = 0;
    virtual float GetUploadProgress() = 0;
    // The failure, or null: a failed bundle stream's text and the URL.
    virtual const char* GetError();
    virtual void SetError(const char* text) { m_Error = text != nullptr ? text : ""; }
    virtual const char* GetUrl() = 0;
    virtual const char* GetResponseHeaders() = 0;
    virtual bool IsDataComplete() = 0;
    virtual void BlockUntilDone() = 0;
    virtual bool HasCrossDomainPolicy() { return true; }
    virtual Type GetType() { return kTypePlain; }
    virtual WWWBundleStream* GetAssetBundleStream() { return m_BundleStream.load(std::memory_order_acquire); }
    virtual bool IsCached();
    virtual int GetPriority() { return m_Priority; }
    virtual void SetPriority(int priority);
    virtual uint32_t GetUserWord() { return m_UserWord; }
    virtual void SetUserWord(uint32_t word) { m_UserWord = word; }
    virtual bool IsTransferDone() = 0;
    virtual ~WWW();
    // Connection's thread: feeds the bytes received so far to the bundle
    // stream, first checking (once enough bytes are there) whether they are
    // an archive at all.
    virtual void FeedAssetBundleStream(bool finished);
    virtual uint32_t GetContentLength() = 0;

    // What a script's "bytes" gives: the body once the request failed or its
    // data is complete, else nothing.
    std::vector<uint8_t> CopyBytes();
    // Calls `read` (data, size) with what CopyBytes copies, without a copy
    // of its own: (null, 0) before then. The data stay locked meanwhile.
    template<class Read>
    auto ReadBytes(Read read)
    {
        LockPartialData();
        const bool ready = GetError() != nullptr || IsDataComplete();
        auto result = read(ready ? GetData() : nullptr, ready ? GetSize() : 0u);
        UnlockPartialData();
        return result;
    }

protected:
    WWW(bool useCache, const uint32_t cacheParameters[kCacheParameterCount]);
    // Integrates a complete stream at once (a blocking wait needs no frame).
    void IntegrateStream();

private:
    bool CheckForArchive();

    // Set on the connection's thread, read on the request's.
    std::atomic<WWWBundleStream*> m_BundleStream{nullptr};
    bool m_StreamCheckDone = false;
    uint32_t m_BytesFedToStream = 0;
    uint32_t m_UserWord = 0;
    EngineString m_Error;
    bool m_UseCache = false;
    uint32_t m_CacheParameters[kCacheParameterCount] = {};
    int m_Priority = 2;
    EngineString m_ResponseHeaderText;
    std::atomic<int32_t> m_RefCount{1};

protected:
    EngineString& ResponseHeaderText() { return m_ResponseHeaderText; }
};
