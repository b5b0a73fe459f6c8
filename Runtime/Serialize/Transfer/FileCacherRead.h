#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Serialize/Transfer/CacheReaderBase.h"

// Reads a file through two cache blocks that the "AsyncReadManager" thread
// fills, one block read ahead of the one in use; large raw reads go straight
// into the destination. The file's length is taken once at construction.
// A block whose read failed, or that lies at or past the end, is handed out
// empty and keeps no index, so the next lock of it reads again.
//
// Thread safety: one reading thread; the read thread only fills the block a
// pending request names, and the request state is published under the read
// manager's mutex.
class FileCacherRead : public CacheReaderBase
{
public:
    // The block size serialized files are read with.
    static constexpr size_t kSerializedFileCacheSize = 7168;

    // Called with each read this source issues (offset, size), before it is
    // queued; for tests. Borrowed `user`.
    typedef void (*RequestObserver)(void* user, uint64_t offset, size_t size);

    // `path` goes through VirtualFileSystem::ToAbsolutePath.
    FileCacherRead(const char* path, size_t cacheSize);
    // Waits for every request still pending, frees the blocks and has the read
    // manager close its handle of the file.
    ~FileCacherRead() override;
    FileCacherRead(const FileCacherRead&) = delete;
    FileCacherRead& operator=(const FileCacherRead&) = delete;

    // False, with "m_FileSize - position < size" logged, when the file does
    // not hold all of the bytes; they are then zero.
    bool DirectRead(void* destination, uint64_t position, size_t size) override;
    void LockCacheBlock(size_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(size_t block) override;
    size_t GetCacheSize() const override { return m_CacheSize; }
    EngineString GetPathName() const override { return m_Path; }
    uint64_t GetFileLength() const override { return m_FileLength; }

    void SetRequestObserver(RequestObserver observer, void* user)
    {
        m_Observer = observer;
        m_ObserverUser = user;
    }

private:
    static constexpr size_t kNoBlock = ~(size_t)0;
    static constexpr int kBlockCount = 2;

    struct CacheBlock
    {
        uint8_t* memory = nullptr;
        size_t block = kNoBlock;
        bool locked = false;
        AsyncReadCommand request;
    };

    bool IsPending(const CacheBlock& cache) const { return cache.request.GetStatus() == kAsyncReadInProgress; }
    // Issues the read of `block` into `cache`; past the end nothing is issued
    // and the cache holds no block.
    void IssueRead(CacheBlock& cache, size_t block);
    void Wait(AsyncReadCommand& request);
    // Queues `request`, or fails it at once without a read manager.
    void Request(AsyncReadCommand& request, void* destination, uint64_t offset, size_t size);

    size_t m_CacheSize;
    uint64_t m_FileLength;
    EngineString m_Path;
    CacheBlock m_Cache[kBlockCount];
    AsyncReadCommand m_DirectRequest;
    RequestObserver m_Observer;
    void* m_ObserverUser;
};
