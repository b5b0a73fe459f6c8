/*
 * Turns the downloaded bytes into an archive file and opens that file as a bundle. FeedData pushes
 * chunks into a converter, which calls back into OnHeaderRead to pick a folder and open the
 * output, and into OnDirectoryRead to turn away archives without serialized files. FinishFeed then
 * finalizes the conversion, compares the CRC, moves a cached folder into place and passes the data
 * file to InitializeArchive. m_DataPath carries the current folder from step to step, and an empty
 * m_CacheName selects the memory route. Since the first result code wins, the broad codes set by
 * outer steps do not hide a more exact one set deeper down.
 */
#include "Runtime/Player/Managers/AssetBundleLoadFromStreamAsyncOperation.h"

#include <new>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Files/ArchiveFormat.h"
#include "Runtime/Files/CheckedPathName.h"
#include "Runtime/Files/DirectoryUtilities.h"
#include "Runtime/Player/Managers/CachingManager.h"

namespace
{
constexpr int kTemporaryFolderAttempts = 100;
constexpr int kLz4Compression = 2;
// The output folder and the cached data are excluded from device backups.
constexpr uint32_t kOutputFolderFlags = 3;
constexpr uint32_t kBackupExclusionFlag = 2;
const char kDefaultMemoryFolderName[] = "KemraAssetBundle";

// One flagged node is enough; an archive with no nodes gives false and is refused by
// OnDirectoryRead.
bool HasSerializedFile(const ArchiveStorageReader& reader)
{
    for (const ArchiveNodeRecord& node : reader.GetNodes())
    {
        if (node.flags & kArchiveNodeSerializedFile)
            return true;
    }
    return false;
}

// Maps a plain integer onto the enum: a value outside the three cases becomes kLowPriority instead
// of being cast unchecked.
ThreadPriority ToThreadPriority(int32_t priority)
{
    switch (priority)
    {
        case kBelowNormalPriority:
        case kNormalPriority:
        case kHighPriority:
            return static_cast<ThreadPriority>(priority);
        default:
            return kLowPriority;
    }
}
}

// A null cache name is stored as the empty string, which sends the data to memory. The converter
// is not made here but by the first FeedData call.
AssetBundleLoadFromStreamAsyncOperation::AssetBundleLoadFromStreamAsyncOperation(const char* sourceName,
    const char* cacheName, bool convertOnThread)
    : AssetBundleLoadFromAsyncOperation(sourceName)
    , m_Converter(nullptr)
    , m_CacheName(cacheName != nullptr ? cacheName : "")
    , m_ConvertOnThread(convertOnThread)
{
}

// The converter was given this object as its listener, so it is destroyed while the members its
// callbacks use still exist.
AssetBundleLoadFromStreamAsyncOperation::~AssetBundleLoadFromStreamAsyncOperation()
{
    DestroyConverter();
    CloseFileAccessor(m_LockFile);
}

// Sets no cache name, so the load stays in memory unless SetCacheName is called before the header
// is read.
AssetBundleLoadFromStreamAsyncOperation* AssetBundleLoadFromStreamAsyncOperation::Create(void* memory,
    const char* sourceName)
{
    return new (memory) AssetBundleLoadFromStreamAsyncOperation(sourceName, nullptr, true);
}

void AssetBundleLoadFromStreamAsyncOperation::DestroyConverter()
{
    // Deleting and clearing happen under one lock, so a polling thread finds either a live
    // converter or null.
    MutexAutoLock lock(m_ConverterMutex);
    KEMRA_DELETE(m_Converter, kMemFile);
    m_Converter = nullptr;
}

bool AssetBundleLoadFromStreamAsyncOperation::FeedData(const void* bytes, uint64_t count)
{
    // An open archive means the feed has already been finished, so later bytes are refused without
    // setting a code.
    if (GetResult() != kAssetBundleLoadSuccess || m_ArchiveStorage != nullptr)
        return false;
    if (m_Converter == nullptr)
    {
        // The converter gets its priority before it is published under the lock, so pollers do not
        // meet one that is still being set up.
        ArchiveStorageConverter* converter = KEMRA_NEW(ArchiveStorageConverter, kMemFile)(this, m_ConvertOnThread);
        converter->SetThreadPriority(ToThreadPriority(GetPriority()));
        MutexAutoLock lock(m_ConverterMutex);
        m_Converter = converter;
    }
    // An empty chunk is accepted and still creates the converter. If a callback has already set a
    // code, such as the one for a failed cache target, the code set here does not replace it.
    if (count != 0 && m_Converter->AppendData(bytes, count) < 0)
    {
        SetResult(kAssetBundleLoadDecompressionFailed);
        return false;
    }
    return true;
}

bool AssetBundleLoadFromStreamAsyncOperation::FinishFeed()
{
    if (GetResult() != kAssetBundleLoadSuccess || m_ArchiveStorage != nullptr)
        return false;
    // This code sticks only when FinishConversion left none. A CRC mismatch keeps its own code,
    // while a download that never fed a chunk has no converter and ends as a decompression
    // failure.
    if (FinishConversion())
        return true;
    SetResult(kAssetBundleLoadDecompressionFailed);
    return false;
}

float AssetBundleLoadFromStreamAsyncOperation::GetProgress()
{
    MutexAutoLock lock(m_ConverterMutex);
    // Gives 0 before the first chunk and again once the conversion has ended, because the
    // converter is then gone.
    return m_Converter != nullptr ? m_Converter->GetProgress() : 0.0f;
}

uint64_t AssetBundleLoadFromStreamAsyncOperation::GetArchiveSize()
{
    MutexAutoLock lock(m_ConverterMutex);
    return m_Converter != nullptr ? m_Converter->GetInputArchiveSize() : 0;
}

void AssetBundleLoadFromStreamAsyncOperation::SetPriority(int32_t priority)
{
    // The base call comes first and does not depend on a converter; one made later takes its
    // priority from GetPriority in FeedData.
    AssetBundleLoadFromAsyncOperation::SetPriority(priority);
    MutexAutoLock lock(m_ConverterMutex);
    if (m_Converter != nullptr)
        m_Converter->SetThreadPriority(ToThreadPriority(priority));
}

bool AssetBundleLoadFromStreamAsyncOperation::OnHeaderRead(ArchiveStorageConverter* converter,
    ArchiveStorageReader* reader)
{
    // The memory folder is tried only when the cache cannot be used, so the load fails here only
    // if both targets do.
    if (!PrepareCacheTarget(*converter) && !PrepareMemoryTarget(reader))
    {
        SetResult(kAssetBundleLoadCacheInitializationFailed);
        return false;
    }
    SetFileFlags(m_DataPath.c_str(), kOutputFolderFlags, kOutputFolderFlags);
    const EngineString lockPath = AppendPathName(m_DataPath, "__lock");
    if (!m_LockFile.Open(lockPath.c_str(), kWritePermission))
    {
        SetResult(kAssetBundleLoadCacheInitializationFailed);
        return false;
    }
    // Only tells the start-up sweep of other processes to keep the folder:
    // a load goes on without it.
    m_LockFile.Lock(kFileLockExclusive);
    // The compression setting applies to both targets, so data in a memory folder is compressed
    // too when it is on.
    const int compression = GetCachingManager().GetCompressCachedBundles() ? kLz4Compression : 0;
    if (!converter->OpenOutput(AppendPathName(m_DataPath, "__data").c_str(), compression, kOutputBlockSize))
    {
        SetResult(kAssetBundleLoadDecompressionFailed);
        return false;
    }
    return true;
}

bool AssetBundleLoadFromStreamAsyncOperation::OnDirectoryRead(ArchiveStorageConverter*, ArchiveStorageReader* reader)
{
    if (reader != nullptr && HasSerializedFile(*reader))
        return true;
    SetResult(kAssetBundleLoadNotValidAssetBundle);
    return false;
}

// A false return is not a failed load: the caller falls back to memory, so problems are only
// logged and no result code is set. The members change only after the last check has passed.
bool AssetBundleLoadFromStreamAsyncOperation::PrepareCacheTarget(ArchiveStorageConverter& converter)
{
    if (m_CacheName.empty())
        return false;
    CachingManager& caching = GetCachingManager();
    Cache& cache = caching.GetCurrentCache();
    // The finished folder is later moved to this same path, so an older entry has to be gone
    // first.
    const EngineString entry = CachingManager::GetEntryPath(cache, m_CacheName.c_str(), false);
    if (IsDirectoryCreated(entry.c_str()) && !DeleteFileOrDirectory(entry.c_str()))
    {
        LogWarning(FormatString("Couldn't remove existing cached file '%s'.", entry.c_str()));
        return false;
    }
    const uint64_t needed = converter.GetRequiredSpace();
    // EnsureSpace is asked only when space is short: with 30 MB available and 50 MB needed it
    // runs, with exactly 50 MB available it does not.
    if (CachingManager::GetAvailableSpace(cache) < needed && !CachingManager::EnsureSpace(cache, needed))
    {
        LogWarning("Not enough space in cache to write file.");
        return false;
    }
    // The data is written to a temporary folder, so an interrupted download leaves nothing
    // half-written at the entry path.
    const EngineString folder = GetCachingTempFolder();
    if (folder.empty() || !CreateDirectory(folder.c_str()))
    {
        LogWarning(FormatString("Couldn't create temporary cache directory '%s'!", folder.c_str()));
        return false;
    }
    m_DataPath = folder;
    m_DataIsCached = true;
    return true;
}

bool AssetBundleLoadFromStreamAsyncOperation::PrepareMemoryTarget(ArchiveStorageReader* reader)
{
    // Clearing the name also makes MoveToCache a no-op, so the data stays in this folder after a
    // fallback from the cache.
    m_CacheName.clear();
    m_DataIsCached = false;
    GetVirtualFileSystem().GetMemoryFileSystem();
    // The node name comes from the download: a name that would leave the
    // folder or carry a scheme is refused and the default name used.
    EngineString base;
    const bool named = reader != nullptr && reader->IsDirectoryKnown() && !reader->GetNodes().empty() &&
                       AppendCheckedPathName("mem:/", reader->GetNodes()[0].path, base);
    if (!named)
        base = AppendPathName("mem:/", kDefaultMemoryFolderName);
    // A unique folder keeps two loads with the same base name apart; an empty path means that none
    // could be made.
    m_DataPath = CreateUniqueTemporaryDirectory(base.c_str(), kTemporaryFolderAttempts);
    return !m_DataPath.empty();
}

bool AssetBundleLoadFromStreamAsyncOperation::FinishConversion()
{
    uint32_t crc = 0;
    bool finalized = false;
    {
        // The lock is held through Finalize, so pollers wait for it. The scope then ends because
        // DestroyConverter takes the same mutex.
        MutexAutoLock lock(m_ConverterMutex);
        finalized = m_Converter != nullptr && m_Converter->Finalize(&crc);
    }
    DestroyConverter();
    if (!finalized)
        return false;
    // An expected CRC of 0 means no check was asked for. When the calculated value is 0,
    // m_ExpectedCRC keeps its value instead of being cleared.
    if (m_ExpectedCRC != 0 && crc != 0)
    {
        if (crc != m_ExpectedCRC)
        {
            SetResult(kAssetBundleLoadInvalidCRC,
                FormatString("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'",
                    m_ExpectedCRC, crc, m_SourceName.c_str())
                    .c_str());
            return false;
        }
        // Compared once: the archive is not read again for it.
        m_ExpectedCRC = 0;
    }
    // The move must come first because it changes m_DataPath, from which the archive is opened.
    // InitializeArchive's 1, a form that cannot be read in place, counts as a failure here just
    // like -1.
    if (!MoveToCache())
        return false;
    return InitializeArchive(AppendPathName(m_DataPath, "__data").c_str()) == 0;
}

bool AssetBundleLoadFromStreamAsyncOperation::MoveToCache()
{
    if (m_CacheName.empty())
        return true;
    // The returned byte count doubles as the success flag, 0 being failure, and is later added to
    // the entry's size.
    const uint64_t infoBytes = CachingManager::WriteInfoFileNow(m_DataPath.c_str(), {EngineString("__data")});
    if (infoBytes == 0)
    {
        SetResult(kAssetBundleLoadCacheInitializationFailed,
            FormatString("Couldn't write cache header file when caching AssetBundle '%s'.", m_SourceName.c_str())
                .c_str());
        return false;
    }
    const uint64_t dataBytes = GetFileLength(AppendPathName(m_DataPath, "__data").c_str());
    // The lock file is released, closed and deleted before the move, so it does not end up in the
    // cache entry, and no open handle in the folder can block the rename on platforms such as
    // Windows.
    m_LockFile.Lock(kFileLockUnlock);
    CloseFileAccessor(m_LockFile);
    DeleteFileOrDirectory(AppendPathName(m_DataPath, "__lock").c_str());

    Cache& cache = GetCachingManager().GetCurrentCache();
    // Asked with an empty entry name, only to have the cache's own folder created before the move.
    if (CachingManager::GetEntryPath(cache, "", true).empty())
    {
        SetResult(kAssetBundleLoadCacheInitializationFailed,
            FormatString("Couldn't create cache folder '%s' when caching AssetBundle '%s'.", m_DataPath.c_str(),
                m_SourceName.c_str())
                .c_str());
        return false;
    }
    const EngineString entry = CachingManager::GetEntryPath(cache, m_CacheName.c_str(), false);
    if (!MoveCacheFolder(m_DataPath.c_str(), entry.c_str()))
    {
        SetResult(kAssetBundleLoadCacheInitializationFailed,
            FormatString("Couldn't move cache data '%s' into place '%s' when caching AssetBundle '%s'.",
                m_DataPath.c_str(), entry.c_str(), m_SourceName.c_str())
                .c_str());
        return false;
    }
    SetFileFlags(AppendPathName(entry, "__data").c_str(), kBackupExclusionFlag, kBackupExclusionFlag);
    CachingManager::MarkEntryInUse(cache, entry.c_str());
    // The entry's size is the info file plus the data file: 200 and 1,000,000 bytes are entered as
    // 1,000,200.
    CachingManager::AddEntry(cache, entry.c_str(), infoBytes + dataBytes);
    // FinishConversion opens the archive through this path, and the temporary folder is no longer
    // there.
    m_DataPath = entry;
    m_DataIsCached = true;
    return true;
}
