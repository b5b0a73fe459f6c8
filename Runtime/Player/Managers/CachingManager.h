#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/Thread.h"

class VfsEntry;

// One indexed entry folder of a cache. Sizes are 64-bit so that an entry
// over 4 GiB still counts whole in the used bytes; times are the signed
// 32-bit seconds the information files store.
struct CacheEntryRecord
{
    EngineString path;
    uint64_t size;
    int32_t time;
};

// A disk cache of downloaded asset bundles below the cache root: one entry
// folder per bundle ("__data", "__info"), an information file of its own,
// an index of entries read on its "ReadCacheIndex" thread.
// Thread safety: m_Mutex (recursive) guards m_UsedBytes, m_Entries and
// m_InUse; the main thread, the download's threads and the index thread all
// take it. The other members are set by the caching manager on the main
// thread before the index thread starts. Destruction joins the index thread
// before anything is freed.
class Cache
{
public:
    Cache();
    ~Cache();
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    const EngineString& GetFolderName() const { return m_FolderName; }
    int32_t GetExpiration() const { return m_Expiration; }
    uint64_t GetUsedBytes();
    uint64_t GetMaximumBytes() const { return m_MaximumBytes; }
    int32_t GetExpirationDelay() const { return m_ExpirationDelay; }
    bool IsIndexReady() const { return m_IndexReady.load(std::memory_order_acquire); }
    // Waits until the index thread finished (tests and shutdown).
    void WaitForIndex();
    // Paths of the indexed entries, oldest first.
    std::vector<EngineString> GetEntryPaths();
    bool IsInUse(const char* folder);

private:
    friend class CachingManager;
    struct OlderFirst
    {
        bool operator()(const CacheEntryRecord& a, const CacheEntryRecord& b) const { return a.time < b.time; }
    };
    typedef std::multiset<CacheEntryRecord, OlderFirst, stl_allocator<CacheEntryRecord, kMemFile>> EntrySet;
    typedef std::map<EngineString, VfsEntry*, std::less<EngineString>,
        stl_allocator<std::pair<const EngineString, VfsEntry*>, kMemFile>> InUseMap;

    bool m_AppendPlayerSettingsString;
    EngineString m_FolderName;
    int32_t m_Expiration;
    uint64_t m_UsedBytes;
    uint64_t m_MaximumBytes;
    int32_t m_ExpirationDelay;
    Thread m_IndexThread;
    Mutex m_Mutex;
    std::atomic<bool> m_IndexReady;
    EntrySet m_Entries;
    InUseMap m_InUse;
};

// Owns the cache in use; made and initialised by the first GetCachingManager.
// Thread safety: as Cache; the manager's own members belong to the main thread.
class CachingManager
{
public:
    static constexpr int32_t kNeverExpires = 2147483647;
    static constexpr uint64_t kUnlimitedBytes = 9223372036854775807ull;
    static constexpr int32_t kExpirationDelay = 12960000;

    CachingManager();
    ~CachingManager();

    // The default cache "Shared", then the sweep of abandoned downloads.
    void Initialize();
    // Replaces the current cache with a new one over `folderName` below the
    // root and starts reading its index.
    void CreateCache(const char* folderName, uint64_t maximumBytes, bool appendPlayerSettingsString);
    Cache& GetCurrentCache() { return *m_CurrentCache; }
    bool GetCompressCachedBundles() const { return m_CompressCachedBundles; }
    void SetCompressCachedBundles(bool compress) { m_CompressCachedBundles = compress; }

    // Folder below the cache of `name`; with `create` made when missing, and
    // empty when it cannot be made.
    static EngineString GetEntryPath(Cache& cache, const char* name, bool create);
    // SHA-1 (40 hex digits) of the URL's last component (cut at "?") and,
    // when non-zero, the version hash as 32 hex digits.
    static EngineString BuildCacheFolderName(Cache& cache, const char* url, const uint32_t hash[4]);

    // The entry information file "__info" of `folder`: answers the bytes
    // written, 0 when it could not be written.
    static uint64_t WriteInfoFile(const char* folder, const std::vector<EngineString>& files, int32_t time);
    static uint64_t WriteInfoFileNow(const char* folder, const std::vector<EngineString>& files);
    // False for a missing or invalid file; `time` and `files` may be null.
    static bool ReadInfoFile(const char* folder, int32_t* time, std::vector<EngineString>* files);

    // Indexes the entry, or deletes it when it expired.
    static void AddEntry(Cache& cache, const char* folder, uint64_t size);
    static void UpdateEntry(Cache& cache, const char* folder, int32_t time);
    static void MarkEntryInUse(Cache& cache, const char* folder);
    void ReleaseEntry(const char* folder);

    // Room left under the maximum, bounded by the volume's free space.
    static uint64_t GetAvailableSpace(Cache& cache);
    // Evicts old free entries until `bytes` are available; false when they
    // cannot be.
    static bool EnsureSpace(Cache& cache, uint64_t bytes);
    // As EnsureSpace against the maximum alone.
    static bool FreeSpace(Cache& cache, uint64_t bytes);

    // Removes temporary download folders whose "__lock" nobody holds.
    static void CleanTemporaryFolders();
    // The cache information file of `folder`: its first line, when there is
    // one, becomes the cache's expiration time.
    static void ReadCacheInfo(Cache& cache, const char* folder);

private:
    static void InitializeCache(Cache& cache, const char* folderName, bool startIndexThread);
    static uint32_t ReadCacheIndexThread(void* userData);
    static void WriteCacheInfo(Cache& cache, const char* folder);
    // Under the cache's lock: deletes the oldest deletable entries until
    // `enough` says so; answers whether it did.
    template<class Enough>
    static bool Evict(Cache& cache, Enough enough);
    void DestroyCurrentCache();

    Cache* m_CurrentCache;
    bool m_CompressCachedBundles;
};

CachingManager& GetCachingManager();
// Destroys the manager and its cache (joining the index thread); the next
// GetCachingManager makes a new one. Engine clean-up and tests call it.
void DestroyCachingManager();

// The Library folder joined with "KemraCache"; empty when the platform gives
// no Library folder.
EngineString GetCacheRootPath();
// The root, or the root joined with `relative`; `create` makes it when
// missing and answers empty when it cannot.
EngineString GetCachePath(const char* relative, bool create);
// A new, created folder below the root's "Temp"; empty (with a logged error)
// when there is none.
EngineString GetCachingTempFolder();
// Fails when the destination exists or the move fails, with a logged error.
bool MoveCacheFolder(const char* source, const char* destination);
int32_t CurrentUnixTime();
uint64_t GetDirectorySizeRecursive(const char* folder);
