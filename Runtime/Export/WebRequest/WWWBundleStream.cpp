/*
 * Moves downloaded bytes into an asset-bundle load and tracks the streams that are not integrated
 * yet in one process-wide linked list. The connection's thread pushes bytes through Feed, which
 * publishes its results in atomic flags; the player loop walks the list and integrates complete
 * streams, which unlinks them. A single mutex guards the list, the reference counts and the error
 * text. A stream starts with a count of zero, so its creator must retain it.
 */
#include "Runtime/Export/WebRequest/WWWBundleStream.h"

#include "Runtime/Core/Mutex.h"
#include "Runtime/Player/Managers/AssetBundleLoadFromStreamAsyncOperation.h"
#include "Runtime/Player/Managers/CachingManager.h"

namespace
{
Mutex& LiveMutex()
{
    // Never destroyed: streams may be released while the process exits.
    static Mutex* s_Mutex = new Mutex();
    return *s_Mutex;
}

// The live list, through the streams' own links.
struct Links
{
    WWWBundleStream* first = nullptr;
    WWWBundleStream* last = nullptr;
    size_t count = 0;
};

Links& LiveLinks()
{
    static Links s_Links;
    return s_Links;
}
}

// Reads cacheParameters[4] even without useCache, so the array must not be null. The stream joins
// the list last, once its operation exists, because the player loop can reach it from then on.
WWWBundleStream::WWWBundleStream(const char* url, bool useCache, const uint32_t cacheParameters[5])
{
    EngineString cacheName;
    if (useCache)
        cacheName = CachingManager::BuildCacheFolderName(GetCachingManager().GetCurrentCache(), url, cacheParameters);
    m_Operation = new AssetBundleLoadFromStreamAsyncOperation(url, cacheName.empty() ? nullptr : cacheName.c_str(),
        true);
    m_Operation->SetExpectedCRC(cacheParameters[4]);
    MutexAutoLock lock(LiveMutex());
    Links& links = LiveLinks();
    m_Previous = links.last;
    if (links.last != nullptr)
        links.last->m_Next = this;
    else
        links.first = this;
    links.last = this;
    ++links.count;
}

WWWBundleStream::~WWWBundleStream()
{
    if (m_Operation != nullptr)
    {
        // The operation starts with two references, both the creator's.
        m_Operation->Release();
        m_Operation->Release();
    }
}

void WWWBundleStream::Unlink()
{
    Links& links = LiveLinks();
    // A lone stream has two null links, just like an unlinked one; comparing with the list head
    // tells them apart. This makes a second call harmless to the count, as when Release follows
    // Integrate.
    const bool linked = m_Previous != nullptr || m_Next != nullptr || links.first == this;
    if (!linked)
        return;
    (m_Previous != nullptr ? m_Previous->m_Next : links.first) = m_Next;
    (m_Next != nullptr ? m_Next->m_Previous : links.last) = m_Previous;
    m_Previous = m_Next = nullptr;
    --links.count;
}

void WWWBundleStream::Retain()
{
    MutexAutoLock lock(LiveMutex());
    ++m_RefCount;
}

void WWWBundleStream::Release()
{
    {
        MutexAutoLock lock(LiveMutex());
        if (--m_RefCount > 0)
            return;
        Unlink();
    }
    // The lock's scope has ended, so the operation is torn down without holding the mutex.
    delete this;
}

void WWWBundleStream::SetError(const EngineString& text)
{
    {
        MutexAutoLock lock(LiveMutex());
        m_ErrorText = text;
    }
    // Set after the text, so a thread that sees the flag finds the text in place.
    m_Error.store(true, std::memory_order_release);
}

void WWWBundleStream::Feed(const void* bytes, uint32_t length, bool finished)
{
    if (m_Operation == nullptr)
        return;
    m_BytesFed.fetch_add(length, std::memory_order_acq_rel);
    if (!m_Operation->FeedData(bytes, length))
        SetError(m_Operation->GetErrorMessage());
    if (!HasError() && finished)
    {
        if (m_Operation->FinishFeed())
            m_Cached.store(!m_Operation->GetCacheName().empty(), std::memory_order_release);
        else
            SetError(m_Operation->GetErrorMessage());
    }
    // Set after the cached and error flags, so whoever sees a complete stream also sees how it
    // ended. A failed stream becomes complete too, which is why Integrate tests the error first.
    if (finished)
        m_Complete.store(true, std::memory_order_release);
}

bool WWWBundleStream::IsDone() const
{
    return HasError() || (IsComplete() && m_Integrated.load(std::memory_order_acquire));
}

bool WWWBundleStream::Integrate()
{
    MutexAutoLock lock(LiveMutex());
    // A failed stream is turned away before Unlink, so it stays in the list and in the live count
    // until its last release.
    if (HasError() || m_Operation == nullptr || !IsComplete())
        return false;
    m_Integrated.store(true, std::memory_order_release);
    Unlink();
    return true;
}

uint64_t WWWBundleStream::GetAnnouncedSize() const
{
    return m_Operation != nullptr ? m_Operation->GetArchiveSize() : 0;
}

EngineString WWWBundleStream::GetErrorText() const
{
    MutexAutoLock lock(LiveMutex());
    return m_ErrorText;
}

void UpdateLiveWWWRequests()
{
    MutexAutoLock lock(LiveMutex());
    for (WWWBundleStream* stream = LiveLinks().first; stream != nullptr;)
    {
        // Integrating unlinks the stream: step on first.
        WWWBundleStream* next = stream->m_Next;
        // Integrate locks the mutex already held here, so this walk relies on Mutex being
        // recursive.
        stream->Integrate();
        stream = next;
    }
}

size_t GetLiveWWWRequestCount()
{
    MutexAutoLock lock(LiveMutex());
    return LiveLinks().count;
}
