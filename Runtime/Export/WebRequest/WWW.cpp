/*
 * Creates web requests, reports their state and passes a body that proves to be an archive on to a
 * bundle stream while it is still arriving. FeedAssetBundleStream checks the signature once and,
 * on a match, publishes the stream through an atomic pointer. From then on, completion, cache
 * state and priority go through that stream as well as, or in place of, the plain transfer.
 * Completion callbacks are polled by the delayed call manager, with a reference held on the
 * request.
 */
#include "Runtime/Export/WebRequest/WWW.h"

#include <cstring>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Export/WebRequest/WWWBundleStream.h"
#include "Runtime/Export/WebRequest/iPhoneWWW.h"
#include "Runtime/Files/ArchiveFormat.h"
#include "Runtime/Files/MemoryFile.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/Managers/AssetBundleLoadFromStreamAsyncOperation.h"
#include "Runtime/Player/Managers/BuildSettings.h"

namespace
{
const char* const kVersionHeader = "X-Kemra-Version";
// The longest signature, "KemraArchive", and its terminating zero fit in it.
constexpr uint32_t kSignatureBytes = 16;
// After script Update, from the next frame on.
constexpr int kCallWhenDoneMode = DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame;

const char* EngineVersionText()
{
    const BuildSettings* settings = GetBuildSettingsIfLoaded();
    return settings != nullptr ? settings->GetVersion().c_str() : kArchiveEngineVersion;
}

struct DoneCall
{
    WWW* request;
    DelayedCallback* callback;
    void* userData;
    CleanupUserData* cleanup;
};

// Several polls may be pending for one object, so the DoneCall pointer singles out the one to
// cancel.
bool IsDoneCall(void* callUserData, void* cancelUserData)
{
    return callUserData == cancelUserData;
}

void PollDoneCall(Object* object, void* userData)
{
    DoneCall* call = static_cast<DoneCall*>(userData);
    if (!call->request->IsDone())
        return;
    // The callback runs before the cancel because it needs the fields of call, which
    // CleanupDoneCall deletes.
    call->callback(object, call->userData);
    GetDelayedCallManager().CancelCallDelayed(object != nullptr ? object->GetInstanceID() : 0, PollDoneCall,
        IsDoneCall, call);
}

void CleanupDoneCall(void* userData)
{
    DoneCall* call = static_cast<DoneCall*>(userData);
    call->request->Release();
    if (call->cleanup != nullptr)
        call->cleanup(call->userData);
    KEMRA_DELETE(call, kMemWebRequest);
}
}

WWW* WWW::Create(const char* url, const void* body, int bodyLength, const WWWHeaders& headers, bool useCache,
    const uint32_t cacheParameters[kCacheParameterCount])
{
    WWWHeaders requestHeaders = headers;
    const char* text = url != nullptr ? url : "";
    // The prefix test also matches https, but is case-sensitive. The header goes into a copy, so
    // the caller's headers stay unchanged.
    if (std::strlen(text) > 3 && std::strncmp(text, "http", 4) == 0)
        requestHeaders[kVersionHeader] = EngineVersionText();
    return KEMRA_NEW(iPhoneWWW, kMemWebRequest)(text, body, bodyLength, requestHeaders, useCache, cacheParameters);
}

void WWW::CallWhenDone(WWW* request, DelayedCallback* callback, Object* object, void* userData,
    CleanupUserData* cleanup)
{
    DoneCall* call = KEMRA_NEW(DoneCall, kMemWebRequest)(DoneCall{request, callback, userData, cleanup});
    // Keeps the request alive until CleanupDoneCall, even if the caller releases its own reference
    // first.
    request->Retain();
    GetDelayedCallManager().CallDelayed(PollDoneCall, object != nullptr ? object->GetInstanceID() : 0, 0.0f, call,
        -1.0f, CleanupDoneCall, kCallWhenDoneMode);
}

WWW::WWW(bool useCache, const uint32_t cacheParameters[kCacheParameterCount]) : m_UseCache(useCache)
{
    if (cacheParameters != nullptr)
        std::memcpy(m_CacheParameters, cacheParameters, sizeof(m_CacheParameters));
}

WWW::~WWW()
{
    if (WWWBundleStream* stream = m_BundleStream.load(std::memory_order_acquire))
        stream->Release();
}

void WWW::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KEMRA_DELETE(this, kMemWebRequest);
}

// Once a bundle stream exists, a finished transfer is not enough: the stream itself must be done.
bool WWW::IsDone()
{
    WWWBundleStream* stream = GetAssetBundleStream();
    return stream != nullptr ? stream->IsDone() : IsTransferDone();
}

const char* WWW::GetError()
{
    WWWBundleStream* stream = GetAssetBundleStream();
    // An error already stored wins over the stream's. The stream's text is copied into m_Error so
    // that the returned pointer outlives this call; it holds until m_Error changes.
    if (m_Error.empty() && stream != nullptr && stream->HasError())
        m_Error = stream->GetErrorText() + " URL: " + GetUrl();
    return m_Error.empty() ? nullptr : m_Error.c_str();
}

bool WWW::IsCached()
{
    WWWBundleStream* stream = GetAssetBundleStream();
    return stream != nullptr ? stream->IsCached() : m_UseCache;
}

void WWW::SetPriority(int priority)
{
    m_Priority = priority;
    WWWBundleStream* stream = GetAssetBundleStream();
    if (stream != nullptr && stream->GetOperation() != nullptr)
        stream->GetOperation()->SetPriority(priority);
}

std::vector<uint8_t> WWW::CopyBytes()
{
    return ReadBytes([](const uint8_t* data, uint32_t size) {
        return data != nullptr ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
    });
}

bool WWW::CheckForArchive()
{
    LockPartialData();
    const uint32_t size = GetPartialSize();
    VfsEntry entry;
    CreateMemoryFileOverBuffer(entry, kMemTempAlloc, kReadPermission, const_cast<uint8_t*>(GetPartialData()), size,
        false);
    FileAccessor accessor;
    const bool archive = accessor.Open(entry, kReadPermission) && accessor.Seek(0, kSeekBegin) &&
        ReadArchiveSignature(accessor);
    // The file lies over the partial data, so it is closed before the lock on that data is given
    // up.
    accessor.Close();
    UnlockPartialData();
    return archive;
}

// Passes on only the bytes that are new since the last call: with 40 already fed and 100 held, it
// feeds 60 from offset 40. When the body is not an archive, the check is not repeated and later
// calls feed nothing.
void WWW::FeedAssetBundleStream(bool finished)
{
    if (!m_StreamCheckDone)
    {
        // A first block shorter than the longest signature proves nothing
        // yet: the check waits for more, or for the whole body.
        if (GetPartialSize() < kSignatureBytes && !finished)
            return;
        m_StreamCheckDone = true;
        if (CheckForArchive())
        {
            WWWBundleStream* stream = new WWWBundleStream(GetUrl(), m_UseCache, m_CacheParameters);
            // Applies a priority that was set before the stream existed, when SetPriority could
            // only store it.
            if (stream->GetOperation() != nullptr)
                stream->GetOperation()->SetPriority(m_Priority);
            // This reference is the one the destructor gives up.
            stream->Retain();
            // The release store comes after the setup, so a thread that loads the pointer with
            // acquire sees a stream that is ready to use.
            m_BundleStream.store(stream, std::memory_order_release);
        }
    }
    WWWBundleStream* stream = m_BundleStream.load(std::memory_order_acquire);
    if (stream == nullptr)
        return;
    LockPartialData();
    const uint32_t size = GetPartialSize();
    // Size and data pointer are taken under the same lock as the feed, so they describe one state
    // of the buffer.
    stream->Feed(GetPartialData() + m_BytesFedToStream, size - m_BytesFedToStream, finished);
    m_BytesFedToStream = size;
    UnlockPartialData();
}

// Does nothing until an archive has been recognised and its stream published.
void WWW::IntegrateStream()
{
    if (WWWBundleStream* stream = GetAssetBundleStream())
        stream->Integrate();
}
