/*
 * Serves locked blocks from two buffers: a lock finds or requests its block, starts the read of
 * the following one in the other buffer, and only then waits for its own. Block reads and direct
 * reads both pass through Request and Wait, so the observer sees each of them and they fail in the
 * same way. DirectRead has a request of its own and leaves the two buffers untouched.
 */
#include "Runtime/Serialize/Transfer/FileCacherRead.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Files/VirtualFileSystem.h"

namespace
{
constexpr int32_t kCorruptFileLogMode = 0x8011;
}

FileCacherRead::FileCacherRead(const char* path, size_t cacheSize)
    : m_CacheSize(cacheSize), m_FileLength(0), m_Path(VirtualFileSystem::ToAbsolutePath(path)), m_Observer(nullptr),
      m_ObserverUser(nullptr)
{
    VfsEntry entry(m_Path.c_str());
    m_FileLength = entry.Size();
    for (CacheBlock& cache : m_Cache)
        cache.memory = static_cast<uint8_t*>(KEMRA_MALLOC_ALIGNED(kMemFile, m_CacheSize, 16));
}

FileCacherRead::~FileCacherRead()
{
    for (CacheBlock& cache : m_Cache)
    {
        // The read thread may still be filling this memory, so the request has to end before the
        // memory is freed.
        Wait(cache.request);
        KEMRA_FREE(kMemFile, cache.memory);
    }
    if (GetAsyncReadManager() != nullptr)
        AsyncReadCloseCachedFile(m_Path.c_str());
}

void FileCacherRead::Wait(AsyncReadCommand& request)
{
    if (request.GetStatus() == kAsyncReadInProgress)
        AsyncReadWaitDone(request);
}

void FileCacherRead::Request(AsyncReadCommand& request, void* destination, uint64_t offset, size_t size)
{
    if (m_Observer != nullptr)
        m_Observer(m_ObserverUser, offset, size);
    request.fileName = m_Path;
    request.buffer = destination;
    request.size = (uint32_t)size;
    request.offset = offset;
    request.kind = kAsyncReadKindRead;
    // Without a manager nothing would complete the request, so it fails here with zeroed bytes; a
    // following Wait returns at once and the caller finds the failed status.
    if (GetAsyncReadManager() == nullptr)
    {
        memset(destination, 0, size);
        request.status.store(kAsyncReadFailed, std::memory_order_release);
        return;
    }
    AsyncReadRequest(request);
}

void FileCacherRead::IssueRead(CacheBlock& cache, size_t block)
{
    const uint64_t offset = (uint64_t)block * m_CacheSize;
    // With 7168-byte blocks and a 10000-byte file, block 1 is read short with 2832 bytes, and
    // block 2 starts at 14336, past the end, so the read-ahead stops there.
    if (offset >= m_FileLength)
    {
        cache.block = kNoBlock;
        return;
    }
    cache.block = block;
    Request(cache.request, cache.memory, offset, (size_t)std::min<uint64_t>(m_CacheSize, m_FileLength - offset));
}

void FileCacherRead::LockCacheBlock(size_t block, uint8_t** start, uint8_t** end)
{
    CacheBlock* taken = nullptr;
    for (CacheBlock& cache : m_Cache)
    {
        if (cache.block == block)
        {
            taken = &cache;
            break;
        }
    }
    if (taken == nullptr)
    {
        // A buffer cannot be given a new block while its read is pending, so an idle one is taken,
        // the second first. With both pending, the first is waited for.
        if (!IsPending(m_Cache[1]))
            taken = &m_Cache[1];
        else if (!IsPending(m_Cache[0]))
            taken = &m_Cache[0];
        else
        {
            Wait(m_Cache[0].request);
            taken = &m_Cache[0];
        }
        IssueRead(*taken, block);
    }

    // Blocks read in order alternate between the buffers: if block 0 is in the second, block 1 is
    // already coming into the first, and locking block 1 sends block 2 to the second. The
    // read-ahead is queued before the wait below, so both reads can be under way together.
    CacheBlock& other = taken == &m_Cache[0] ? m_Cache[1] : m_Cache[0];
    if (!IsPending(other) && other.block != block + 1)
        IssueRead(other, block + 1);

    Wait(taken->request);
    taken->locked = true;
    *start = taken->memory;
    // The index is checked too, because IssueRead past the end sends no request and leaves the
    // status of an earlier read in place.
    if (taken->block != block || taken->request.GetStatus() != kAsyncReadDone)
    {
        // Failed or past the end: an empty block that holds nothing, so the
        // next lock asks again instead of handing out what the memory held.
        taken->block = kNoBlock;
        *end = taken->memory;
        return;
    }
    *end = taken->memory + taken->request.size;
}

void FileCacherRead::UnlockCacheBlock(size_t block)
{
    for (CacheBlock& cache : m_Cache)
    {
        if (cache.block == block && cache.locked)
        {
            cache.locked = false;
            return;
        }
    }
    // An empty block keeps no index; its locked mark goes with the lock.
    for (CacheBlock& cache : m_Cache)
    {
        if (cache.block == kNoBlock && cache.locked)
        {
            cache.locked = false;
            return;
        }
    }
}

bool FileCacherRead::DirectRead(void* destination, uint64_t position, size_t size)
{
    // Written as a subtraction because position + size could wrap; the first test keeps the
    // subtraction from going below zero.
    if (position > m_FileLength || m_FileLength - position < size)
    {
        LogString("m_FileSize - position < size", 0, __FILE__, __LINE__, kCorruptFileLogMode);
        memset(destination, 0, size);
        return false;
    }
    bool ok = true;
    uint8_t* out = static_cast<uint8_t*>(destination);
    // A request carries a 32-bit size.
    const size_t kMaxRequest = 0x40000000;
    while (size > 0)
    {
        const size_t chunk = std::min(size, kMaxRequest);
        Request(m_DirectRequest, out, position, chunk);
        Wait(m_DirectRequest);
        if (m_DirectRequest.GetStatus() != kAsyncReadDone)
        {
            // size still counts the failed chunk and those after it, so chunks already read keep
            // their bytes and the rest becomes zero.
            memset(out, 0, size);
            ok = false;
            break;
        }
        out += chunk;
        position += chunk;
        size -= chunk;
    }
    return ok;
}
