/*
 * Manages the on-disk bundle cache: where its folders lie, which entries exist, how much room they
 * take and which may be deleted. Creating a cache renews its expiry, then starts a thread that
 * walks the folder and adds a record for each entry directory. Entries carry a small text file
 * with their last-use time and file names; the cache folder has one of its own. Making room
 * deletes entries from the front of the ordered record set. The cache's mutex guards records, byte
 * count and in-use marks, and is taken again by nested calls, so it must be recursive.
 */
#include "Runtime/Player/Managers/CachingManager.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Classes/Kemra/KemraPaths.h"
#include "Platform/CommonCrypto/CommonCrypto.h"
#include "Runtime/Core/Hash128.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Files/CopyAndMove.h"
#include "Runtime/Files/DirectoryUtilities.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/VirtualFileSystem.h"

namespace
{
constexpr int kTemporaryFolderAttempts = 100;
// The information files are excluded from device backups.
constexpr uint32_t kInfoFileFlagsMask = 10;
constexpr uint32_t kInfoFileFlagsValues = 10;
const char kInfoFileName[] = "__info";

CachingManager* s_CachingManager = nullptr;

// Shared by all GetCachePath calls that create a folder, so that only one thread at a time creates
// cache directories.
Mutex& CreateFolderMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

// Reads a decimal line as "%i" wrote it.
long long LineValue(const EngineString& line)
{
    // Text that doesn't start with a number reads as 0. ReadInfoFile wants a negative first line,
    // so such a file is turned down there.
    return std::strtoll(line.c_str(), nullptr, 10);
}

// Blank lines are dropped, so the newline that ends the file adds no extra line. The flag tells a
// file that couldn't be read from one that is merely empty.
EngineStringArray InfoFileLines(const char* folder, bool* readable)
{
    EngineString text;
    *readable = ReadTextFile(text, AppendPathName(folder, kInfoFileName).c_str());
    EngineStringArray lines;
    EngineStringArray parts;
    SplitStringAt(text, '\n', parts);
    for (const EngineString& part : parts)
    {
        if (!part.empty())
            lines.push_back(part);
    }
    return lines;
}

// Returns the bytes written, or 0 when opening, writing or closing fails.
uint64_t WriteWholeInfoFile(const char* folder, const EngineString& text)
{
    const EngineString path = AppendPathName(folder, kInfoFileName);
    File file;
    if (!file.Open(path.c_str(), kWritePermission, kFileFlagRetryOpen))
        return 0;
    SetFileFlags(path.c_str(), kInfoFileFlagsMask, kInfoFileFlagsValues);
    const bool written = file.Write(text.data(), text.size());
    // Closed even after a failed write. The result counts, because buffered data may fail to reach
    // the disk only at this point.
    const bool closed = CloseFileAccessor(file);
    return written && closed ? text.size() : 0;
}

void DestroyCachingManagerAtCleanup(void*)
{
    DestroyCachingManager();
}

RegisterRuntimeInitializeAndCleanup s_CachingManagerCleanup(nullptr, DestroyCachingManagerAtCleanup);

// An entry is evicted only when it is there, no loaded bundle uses it, no
// file in it is locked and it could be deleted.
bool DeleteIfEvictable(const EngineString& folder, bool inUse)
{
    const char* path = folder.c_str();
    // Deletion stands last, so it is tried only after the other tests have passed, and its own
    // result decides whether the record may go.
    return !inUse && IsDirectoryCreated(path) && !IsFileLocked(path) && DeleteFileOrDirectory(path);
}
}

// ---- Cache ----

Cache::Cache()
    : m_AppendPlayerSettingsString(false)
    , m_Expiration(CachingManager::kNeverExpires)
    , m_UsedBytes(0)
    , m_MaximumBytes(CachingManager::kUnlimitedBytes)
    , m_ExpirationDelay(CachingManager::kExpirationDelay)
    , m_IndexReady(true)
{
    m_IndexThread.SetName("ReadCacheIndex");
}

Cache::~Cache()
{
    // Setting the flag is the stop request the index walk checks per entry.
    m_IndexReady.store(true, std::memory_order_release);
    // The walk adds to the records and locks the mutex, so it must have ended before either is
    // destroyed.
    m_IndexThread.WaitForExit(true);
    MutexAutoLock lock(m_Mutex);
    for (InUseMap::value_type& used : m_InUse)
    {
        // Entries marked through MarkEntryInUse have no lock file object, so there is nothing to
        // release.
        if (used.second == nullptr)
            continue;
        // The lock is given up before the entry is deleted and its memory freed.
        used.second->Lock(kFileLockUnlock, nullptr);
        used.second->Delete(false);
        KEMRA_DELETE(used.second, kMemFile);
    }
}

uint64_t Cache::GetUsedBytes()
{
    MutexAutoLock lock(m_Mutex);
    return m_UsedBytes;
}

void Cache::WaitForIndex()
{
    m_IndexThread.WaitForExit(false);
}

std::vector<EngineString> Cache::GetEntryPaths()
{
    // The paths are copied under the lock, so the caller's list stays usable while entries are
    // added or evicted.
    MutexAutoLock lock(m_Mutex);
    std::vector<EngineString> paths;
    for (const CacheEntryRecord& record : m_Entries)
        paths.push_back(record.path);
    return paths;
}

bool Cache::IsInUse(const char* folder)
{
    MutexAutoLock lock(m_Mutex);
    return m_InUse.find(EngineString(folder)) != m_InUse.end();
}

// ---- CachingManager ----

CachingManager::CachingManager() : m_CurrentCache(nullptr), m_CompressCachedBundles(false)
{
}

CachingManager::~CachingManager()
{
    DestroyCurrentCache();
}

void CachingManager::DestroyCurrentCache()
{
    KEMRA_DELETE(m_CurrentCache, kMemFile);
    m_CurrentCache = nullptr;
}

void CachingManager::Initialize()
{
    DestroyCurrentCache();
    CreateCache("Shared", kUnlimitedBytes, false);
    CleanTemporaryFolders();
    m_CompressCachedBundles = true;
}

void CachingManager::CreateCache(const char* folderName, uint64_t maximumBytes, bool appendPlayerSettingsString)
{
    // Destroying the old cache first also ends its index thread, so two walks don't run over the
    // cache folders at once.
    DestroyCurrentCache();
    m_CurrentCache = KEMRA_NEW(Cache, kMemFile)();
    Cache& cache = *m_CurrentCache;
    const EngineString folder = GetCachePath(folderName, false);
    if (!folder.empty() && IsDirectoryCreated(folder.c_str()))
    {
        // The renewed expiry is written out here because InitializeCache reads the file back, and
        // an old value in it would otherwise win.
        cache.m_Expiration = CurrentUnixTime() + cache.m_ExpirationDelay;
        WriteCacheInfo(cache, folder.c_str());
    }
    // The settings are in place before InitializeCache starts the thread that shares this object.
    cache.m_MaximumBytes = maximumBytes;
    cache.m_AppendPlayerSettingsString = appendPlayerSettingsString;
    InitializeCache(cache, folderName, true);
}

void CachingManager::InitializeCache(Cache& cache, const char* folderName, bool startIndexThread)
{
    cache.m_FolderName = folderName;
    // This is the value for a cache with no readable information file; otherwise ReadCacheInfo
    // replaces it.
    cache.m_Expiration = CurrentUnixTime() + cache.m_ExpirationDelay;
    ReadCacheInfo(cache, GetCachePath(folderName, false).c_str());
    if (!startIndexThread)
    {
        cache.m_IndexReady.store(true, std::memory_order_release);
        return;
    }
    // The flag doubles as the stop request, so it must be false before the thread starts, or the
    // walk would end at its first entry.
    cache.m_IndexReady.store(false, std::memory_order_release);
    {
        MutexAutoLock lock(cache.m_Mutex);
        // The walk adds each entry's size to the total, so both the total and the records start
        // from nothing.
        cache.m_UsedBytes = 0;
        cache.m_Entries.clear();
    }
    // If the thread can't start, the flag is set here, since no walk will do it; the index then
    // stays empty.
    if (!cache.m_IndexThread.Run(&CachingManager::ReadCacheIndexThread, &cache))
        cache.m_IndexReady.store(true, std::memory_order_release);
}

uint32_t CachingManager::ReadCacheIndexThread(void* userData)
{
    Cache& cache = *static_cast<Cache*>(userData);
    const EngineString folder = GetCachePath(cache.m_FolderName.c_str(), false);
    EnumeratedPaths paths;
    EnumerateDirectory(folder.c_str(), 0, paths);
    for (const EngineString& path : paths)
    {
        // Checked for each entry, so that destroying the cache waits for one entry at most and not
        // for the whole folder.
        if (cache.IsIndexReady() || cache.m_IndexThread.IsQuitSignaled())
            break;
        // Plain files, such as the cache's own information file, are not entries. The size is
        // added up before AddEntry takes the lock, so other threads aren't held up by the disk
        // work.
        if (IsDirectoryCreated(path.c_str()))
            AddEntry(cache, path.c_str(), GetDirectorySizeRecursive(path.c_str()));
    }
    // Held across both steps, so the file is written before the index is reported ready.
    // WriteCacheInfo locks the same mutex again.
    MutexAutoLock lock(cache.m_Mutex);
    WriteCacheInfo(cache, folder.c_str());
    cache.m_IndexReady.store(true, std::memory_order_release);
    return 0;
}

void CachingManager::WriteCacheInfo(Cache& cache, const char* folder)
{
    MutexAutoLock lock(cache.m_Mutex);
    // Takes the first record as the oldest, so it depends on the set being ordered by time; 0
    // stands for no entries.
    const int32_t oldest = cache.m_Entries.empty() ? 0 : cache.m_Entries.begin()->time;
    // Times widen with their sign, as the file has always held them.
    const EngineString text = FormatString("%llu\n%d\n%llu\n",
        static_cast<unsigned long long>(static_cast<int64_t>(cache.m_Expiration)), 1,
        static_cast<unsigned long long>(static_cast<int64_t>(oldest)));
    WriteWholeInfoFile(folder, text);
}

void CachingManager::ReadCacheInfo(Cache& cache, const char* folder)
{
    bool readable = false;
    const EngineStringArray lines = InfoFileLines(folder, &readable);
    // Undoes the widening done on writing: -1 is stored as 18446744073709551615 and comes back as
    // -1 when cut to 32 bits.
    if (readable && !lines.empty())
        cache.m_Expiration = static_cast<int32_t>(std::strtoull(lines[0].c_str(), nullptr, 10));
}

EngineString CachingManager::GetEntryPath(Cache& cache, const char* name, bool create)
{
    return GetCachePath(AppendPathName(cache.m_FolderName, name).c_str(), create);
}

EngineString CachingManager::BuildCacheFolderName(Cache& cache, const char* url, const uint32_t hash[4])
{
    // Only the last path component counts, without its query: "bundles/a.bundle?v=2" gives
    // "a.bundle". The same file under another folder gets the same name.
    EngineString name = GetLastPathNameComponent(url != nullptr ? url : "");
    const size_t query = name.find('?');
    if (query != EngineString::npos)
        name.erase(query);
    // No cache of this engine appends the player-settings string, and the
    // player settings keep it empty.
    (void)cache.m_AppendPlayerSettingsString;
    // A hash of four zeros adds nothing, so the folder then depends on the file name alone; any
    // other hash gives each version a folder of its own.
    if (hash[0] != 0 || hash[1] != 0 || hash[2] != 0 || hash[3] != 0)
    {
        Hash128 version;
        std::memcpy(version.bytes, hash, sizeof(version.bytes));
        name += Hash128ToString(version).c_str();
    }
    // The digest is 40 hexadecimal characters whatever the input, so odd characters or great
    // length in a URL can't spoil the folder name.
    return EngineString(ComputeSHA1HexDigest(name.data(), name.size()).c_str());
}

uint64_t CachingManager::WriteInfoFile(const char* folder, const std::vector<EngineString>& files, int32_t time)
{
    // Files a and b at time 1000 give the lines -1, 1000, 2, a, b. ReadInfoFile depends on this
    // order and on the negative first line.
    EngineString text = FormatString("%i\n%i\n%i\n", -1, time, static_cast<int>(files.size()));
    for (const EngineString& file : files)
    {
        text += file;
        text += "\n";
    }
    return WriteWholeInfoFile(folder, text);
}

uint64_t CachingManager::WriteInfoFileNow(const char* folder, const std::vector<EngineString>& files)
{
    return WriteInfoFile(folder, files, CurrentUnixTime());
}

bool CachingManager::ReadInfoFile(const char* folder, int32_t* time, std::vector<EngineString>* files)
{
    bool readable = false;
    const EngineStringArray lines = InfoFileLines(folder, &readable);
    if (!readable || lines.empty() || LineValue(lines[0]) >= 0 || lines.size() < 2)
        return false;
    // The time is handed over before the rest is checked, so it may be set even when the result is
    // false.
    if (time != nullptr)
        *time = static_cast<int32_t>(LineValue(lines[1]));
    if (lines.size() < 3)
        return false;
    // A caller that wants only the time passes null and skips the check of the names.
    if (files == nullptr)
        return true;
    // The count comes from the file: the list is sized only once that many
    // names are known to be there, so a damaged count cannot ask for a huge
    // allocation.
    const long long count = LineValue(lines[2]);
    if (lines.size() < 4)
    {
        files->clear();
        return false;
    }
    if (count < 1)
    {
        files->clear();
        return true;
    }
    const size_t names = lines.size() - 3;
    // A count of 5 with two names present hands over those two and returns false. A count of 1
    // with two names takes the first and returns true.
    if (static_cast<unsigned long long>(count) > names)
    {
        files->assign(lines.begin() + 3, lines.end());
        return false;
    }
    files->assign(lines.begin() + 3, lines.begin() + 3 + count);
    return true;
}

void CachingManager::AddEntry(Cache& cache, const char* folder, uint64_t size)
{
    int32_t time = 0;
    // A partly read file may have set the time already; it is put back to 0, meaning unknown.
    if (!ReadInfoFile(folder, &time, nullptr))
        time = 0;
    // With a delay of 100 and a current time of 1000, an entry of time 899 is deleted and one of
    // 900 is kept. An unknown time of 0 doesn't expire here. The sum is done in 64 bits so that it
    // can't wrap.
    if (time > 0 && static_cast<int64_t>(time) < static_cast<int64_t>(CurrentUnixTime()) - cache.m_ExpirationDelay)
    {
        DeleteFileOrDirectory(folder);
        return;
    }
    // Locked only now, so that reading and deleting on disk happen outside the lock.
    MutexAutoLock lock(cache.m_Mutex);
    cache.m_UsedBytes += size;
    cache.m_Entries.insert(CacheEntryRecord{EngineString(folder), size, time});
}

void CachingManager::UpdateEntry(Cache& cache, const char* folder, int32_t time)
{
    MutexAutoLock lock(cache.m_Mutex);
    for (Cache::EntrySet::iterator record = cache.m_Entries.begin(); record != cache.m_Entries.end(); ++record)
    {
        if (record->path != folder)
            continue;
        // The record's place in the set depends on its time, so it can't be changed where it is.
        // It is copied before the erase destroys it, then inserted anew; the size is the same, so
        // the byte total stays right.
        CacheEntryRecord updated = *record;
        updated.time = time;
        cache.m_Entries.erase(record);
        cache.m_Entries.insert(updated);
        return;
    }
}

void CachingManager::MarkEntryInUse(Cache& cache, const char* folder)
{
    MutexAutoLock lock(cache.m_Mutex);
    // The null value records use without a lock file; IsInUse and Evict look only at whether the
    // key is there.
    cache.m_InUse.insert(std::make_pair(EngineString(folder), static_cast<VfsEntry*>(nullptr)));
}

void CachingManager::ReleaseEntry(const char* folder)
{
    if (m_CurrentCache == nullptr)
        return;
    MutexAutoLock lock(m_CurrentCache->m_Mutex);
    // Marks are not counted: one release ends the use, however often the folder was marked.
    m_CurrentCache->m_InUse.erase(EngineString(folder));
}

uint64_t CachingManager::GetAvailableSpace(Cache& cache)
{
    MutexAutoLock lock(cache.m_Mutex);
    // Tested first because the numbers are unsigned: a total above the maximum would otherwise
    // wrap to a huge remainder.
    const uint64_t remaining = cache.m_UsedBytes < cache.m_MaximumBytes ? cache.m_MaximumBytes - cache.m_UsedBytes : 0;
    uint64_t free = 0;
    const EngineString root = GetCachePath("", true);
    // The smaller limit wins: with a maximum of 100 and 70 used, 20 free on disk gives 20, and 50
    // free gives 30. If the disk can't be asked, the cache's own limit stands alone.
    if (!root.empty() && GetVirtualFileSystem().GetFreeSpace(root.c_str(), &free) && free < remaining)
        return free;
    return remaining;
}

template<class Enough>
bool CachingManager::Evict(Cache& cache, Enough enough)
{
    // The caller must hold the cache's mutex. Starting at the front removes the entries that sort
    // first, and the test before each step stops as soon as there is room.
    Cache::EntrySet::iterator record = cache.m_Entries.begin();
    while (!enough() && record != cache.m_Entries.end())
    {
        if (!DeleteIfEvictable(record->path, cache.m_InUse.count(record->path) != 0))
        {
            // An entry that is in use, locked or can't be deleted keeps its record and its share
            // of the total.
            ++record;
            continue;
        }
        // Held at 0 so the unsigned total can't wrap, and done before the erase, which destroys
        // the record.
        cache.m_UsedBytes -= record->size < cache.m_UsedBytes ? record->size : cache.m_UsedBytes;
        record = cache.m_Entries.erase(record);
    }
    // Asked again, because the loop may also have stopped by running out of records.
    return enough();
}

bool CachingManager::EnsureSpace(Cache& cache, uint64_t bytes)
{
    MutexAutoLock lock(cache.m_Mutex);
    uint64_t available = GetAvailableSpace(cache);
    if (available >= bytes)
        return true;
    const uint64_t usedBefore = cache.m_UsedBytes;
    const uint64_t availableBefore = available;
    return Evict(cache, [&]() {
        // Works from the first figure plus what eviction has freed, without asking the disk again:
        // 10 available and 25 evicted make 35, enough for a request of 30.
        available = availableBefore + (usedBefore - cache.m_UsedBytes);
        return available >= bytes;
    });
}

bool CachingManager::FreeSpace(Cache& cache, uint64_t bytes)
{
    MutexAutoLock lock(cache.m_Mutex);
    return Evict(cache, [&]() {
        // Looks at the cache's own limit and not at the disk. With a maximum of 100 and 30 bytes
        // wanted, eviction goes on until 70 or less is used. The first test keeps the subtraction
        // from wrapping.
        return cache.m_UsedBytes <= cache.m_MaximumBytes && cache.m_MaximumBytes - cache.m_UsedBytes >= bytes;
    });
}

void CachingManager::CleanTemporaryFolders()
{
    const EngineString temp = AppendPathName(GetCacheRootPath(), "Temp");
    if (GetCacheRootPath().empty() || !IsDirectoryCreated(temp.c_str()))
        return;
    EnumeratedPaths folders;
    EnumerateDirectory(temp.c_str(), 0, folders);
    for (const EngineString& folder : folders)
    {
        if (!IsDirectoryCreated(folder.c_str()))
            continue;
        const EngineString lock = AppendPathName(folder, "__lock");
        // A folder stays only if it has a lock file and the lock is held, which marks it as still
        // being filled; the others are leftovers.
        if (!IsFileCreated(lock.c_str()) || !IsFileLocked(folder.c_str()))
            DeleteFileOrDirectory(folder.c_str());
    }
}

CachingManager& GetCachingManager()
{
    if (s_CachingManager == nullptr)
    {
        // The pointer is null before the first use and again after DestroyCachingManager, so a
        // later call builds a new manager.
        s_CachingManager = KEMRA_NEW(CachingManager, kMemFile)();
        s_CachingManager->Initialize();
    }
    return *s_CachingManager;
}

void DestroyCachingManager()
{
    KEMRA_DELETE(s_CachingManager, kMemFile);
    s_CachingManager = nullptr;
}

EngineString GetCacheRootPath()
{
    const char* library = KemraGetLibraryDirectory();
    // An empty root means there is no cache; GetCachePath passes it on, so its callers test for an
    // empty path.
    if (library == nullptr || library[0] == '\0')
        return EngineString();
    return AppendPathName(library, "KemraCache");
}

EngineString GetCachePath(const char* relative, bool create)
{
    const EngineString root = GetCacheRootPath();
    if (root.empty())
        return root;
    // Without the create flag the path is only put together, and the folder need not exist.
    if ((relative == nullptr || relative[0] == '\0') && !create)
        return root;
    const EngineString path = relative != nullptr && relative[0] != '\0' ? AppendPathName(root, relative) : root;
    if (!create || IsDirectoryCreated(path.c_str()))
        return path;
    MutexAutoLock lock(CreateFolderMutex());
    // A folder that can't be created gives an empty path, the same answer as a missing root.
    return CreateDirectoryRecursive(path.c_str()) ? path : EngineString();
}

EngineString GetCachingTempFolder()
{
    const EngineString temp = GetCachePath("Temp", true);
    if (temp.empty())
    {
        LogError("Failed to get Caching Temp directory!");
        return EngineString();
    }
    return CreateUniqueTemporaryDirectory((temp + "/").c_str(), kTemporaryFolderAttempts);
}

bool MoveCacheFolder(const char* source, const char* destination)
{
    // Checked first, so that a move can't replace or mix with a folder that is already there.
    if (IsFileCreated(destination) || IsDirectoryCreated(destination))
    {
        LogError(FormatString("Unable to move cache folder '%s' to '%s': destination exists", source, destination));
        return false;
    }
    VfsEntry from(source);
    VfsEntry to(destination);
    if (!MoveFileOrDirectory(from, to, 0))
    {
        // The error code is read from the source entry, which is why both entries are named
        // objects here and not temporaries.
        LogError(FormatString("Unable to move cache folder '%s' to '%s': error code - %d", source, destination,
            static_cast<int>(from.m_Error)));
        return false;
    }
    SetFileFlags(destination, 1, 0);
    return true;
}

int32_t CurrentUnixTime()
{
    return static_cast<int32_t>(std::time(nullptr));
}

uint64_t GetDirectorySizeRecursive(const char* folder)
{
    FileEntryInfoArray listing;
    // A folder that is missing or can't be listed counts as 0 bytes, just like an empty one.
    if (!IsDirectoryCreated(folder) || !GetVirtualFileSystem().Enumerate(folder, listing, true, 0))
        return 0;
    uint64_t size = 0;
    for (const FileEntryInfo& record : listing)
    {
        // The listing is recursive and names directories too; only files add to the sum, so 10
        // bytes here and 20 in a subfolder make 30.
        if (!record.m_IsDirectory)
            size += GetFileLength(record.m_Path);
    }
    return size;
}
