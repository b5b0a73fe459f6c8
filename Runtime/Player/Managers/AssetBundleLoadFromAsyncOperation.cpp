/*
 * Turns a bundle archive on disk into a registered AssetBundle object in two stages.
 * InitializeArchive opens the archive and checks its CRC; IntegrateMainThread then mounts it,
 * opens its serialized files and finds or creates the bundle object. Until that last step the
 * operation owns the archive and data path, and its destructor gives up whatever it still holds;
 * afterwards the bundle owns them. The result code keeps the first failure, and a failed
 * integration is logged from it.
 */
#include "Runtime/Player/Managers/AssetBundleLoadFromAsyncOperation.h"

#include "Runtime/Core/CRC32.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Files/ArchiveFormat.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/AssetBundleFileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Player/Managers/AssetBundle.h"
#include "Runtime/Player/Managers/AssetBundleCompatibility.h"
#include "Runtime/Player/Managers/AssetBundleManager.h"
#include "Runtime/Player/Managers/CachingManager.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace
{
constexpr size_t kCRCChunkSize = 32768;
// Opens a bundle's serialized file as an external stream of the archive.
constexpr uint32_t kBundleStreamOptions = 256;

// Indexed by result code, so the order must follow the codes. Apart from the unused entry 0, each
// text takes exactly one %s, the source name.
const char* const kResultMessages[] = {
    "",
    "Cancelled loading AssetBundle '%s'.",
    "AssetBundle '%s' has invalid crc!",
    "Failed to initialize cache for the AssetBundle '%s'.",
    "The '%s' file is not a valid AssetBundle.",
    "The AssetBundle '%s' can't be loaded because it doesn't have serialized data.",
    "The AssetBundle '%s' can't be loaded because it was not built with the right version or build target.",
    "The AssetBundle '%s' can't be loaded because another AssetBundle with the same files is already loaded.",
    "Failed to read data for the AssetBundle '%s'.",
    "Failed to decompress data for the AssetBundle '%s'.",
};

// Keeps the archive's node order, which matters because the bundle object is looked for in the
// first file.
std::vector<EngineString> SerializedFilesOf(const ArchiveStorageReader& archive, const EngineString& archivePath)
{
    std::vector<EngineString> files;
    for (const ArchiveNodeRecord& node : archive.GetNodes())
    {
        if (node.flags & kArchiveNodeSerializedFile)
            files.push_back(AppendPathName(archivePath, node.path));
    }
    return files;
}
}

EngineString FormatAssetBundleLoadResult(int32_t code, const char* sourceName)
{
    const int count = static_cast<int>(sizeof(kResultMessages) / sizeof(kResultMessages[0]));
    // With ten entries, codes 1 to 9 have their own text. Zero, negative and larger codes get the
    // internal error text.
    const char* format = code > 0 && code < count
                             ? kResultMessages[code]
                             : "The AssetBundle '%s' can't be loaded because of internal error.";
    return FormatString(format, sourceName);
}

AssetBundleLoadFromAsyncOperation::AssetBundleLoadFromAsyncOperation(const char* sourceName)
    : m_DataIsCached(false)
    , m_ArchiveStorage(nullptr)
    , m_AssetBundle(0)
    , m_ExpectedCRC(0)
    , m_Result(kAssetBundleLoadSuccess)
    , m_SourceName(sourceName != nullptr ? sourceName : "")
    , m_PerformCompatibilityChecks(true)
{
    // The creator's reference and the one its owner on the download side keeps.
    Retain();
}

AssetBundleLoadFromAsyncOperation::~AssetBundleLoadFromAsyncOperation()
{
    // The reader goes first, so the data file is no longer in use when it is released or deleted.
    // After a handover to a bundle the path is empty and the file is left alone.
    DestroyArchive();
    if (m_DataPath.empty())
        return;
    if (m_DataIsCached)
        GetCachingManager().ReleaseEntry(m_DataPath.c_str());
    else
        DeleteFileOrDirectory(m_DataPath.c_str());
}

void AssetBundleLoadFromAsyncOperation::DestroyArchive()
{
    if (m_ArchiveStorage != nullptr)
        m_ArchiveStorage->ReleaseReader();
    // Cleared so that the function can be called again without releasing the reader twice.
    m_ArchiveStorage = nullptr;
}

void AssetBundleLoadFromAsyncOperation::SetResult(int32_t code, const char* message)
{
    // The exchange succeeds only while the result is still success. If a cancel is followed by a
    // CRC failure, the cancel and its message stay; passing success changes nothing.
    int32_t expected = kAssetBundleLoadSuccess;
    if (code == kAssetBundleLoadSuccess || !m_Result.compare_exchange_strong(expected, code, std::memory_order_seq_cst))
        return;
    MutexAutoLock lock(m_ErrorMutex);
    m_ErrorMessage = message != nullptr ? EngineString(message) : FormatAssetBundleLoadResult(code, m_SourceName.c_str());
}

EngineString AssetBundleLoadFromAsyncOperation::GetErrorMessage()
{
    // The text is copied under the lock, so a SetResult on another thread cannot change it during
    // the copy.
    MutexAutoLock lock(m_ErrorMutex);
    return m_ErrorMessage;
}

// The parentheses around the name stop a function-like macro called LogError from expanding here.
void(AssetBundleLoadFromAsyncOperation::LogError)()
{
    const int32_t result = GetResult();
    // A cancelled load was asked for, so it is not reported as an error.
    if (result == kAssetBundleLoadSuccess || result == kAssetBundleLoadCancelled)
        return;
    ::LogError(GetErrorMessage());
}

// Answers 0 when the archive is ready, 1 when it opened but has no current directory or holds
// streamed compressed blocks, and -1 when it cannot be opened or its CRC is wrong. A nonzero
// answer leaves no archive behind. Of these cases only the CRC mismatch sets a result.
int AssetBundleLoadFromAsyncOperation::InitializeArchive(const char* archivePath)
{
    DestroyArchive();
    m_ArchiveStorage = KEMRA_NEW(ArchiveStorageReader, kMemFile)();
    if (m_ArchiveStorage->Initialize(archivePath, 0) != kArchiveReadSuccess)
    {
        DestroyArchive();
        return -1;
    }
    if (!HasCurrentArchiveDirectory(*m_ArchiveStorage) || m_ArchiveStorage->HasStreamedCompressedBlocks())
    {
        DestroyArchive();
        return 1;
    }
    // Done before CloseFile, since the check reads the archive's data.
    if (!VerifyCRC())
    {
        DestroyArchive();
        return -1;
    }
    // It reopens on demand: keeping it closed holds no descriptor per bundle.
    m_ArchiveStorage->CloseFile();
    return 0;
}

bool AssetBundleLoadFromAsyncOperation::VerifyCRC()
{
    if (m_ArchiveStorage == nullptr)
        return false;
    // Zero means that no CRC was asked for.
    if (m_ExpectedCRC == 0)
        return true;
    // The CRC covers the uncompressed data, so the length is the sum of the blocks' uncompressed
    // sizes and does not depend on how they are packed.
    uint64_t total = 0;
    for (const ArchiveBlockRecord& block : m_ArchiveStorage->GetBlocks())
        total += block.uncompressedSize;
    dynamic_array<uint8_t> buffer(kMemFile);
    buffer.resize_uninitialized(kCRCChunkSize);
    uint32_t crc = CRC32::Init();
    for (uint64_t offset = 0; offset < total;)
    {
        // A total of 70,000 bytes is read as 32,768, 32,768 and 4,464.
        const uint64_t want = total - offset < kCRCChunkSize ? total - offset : kCRCChunkSize;
        uint64_t read = 0;
        // A read of zero bytes would never advance the offset, so it ends the loop just as a
        // failed read does. Short reads are fine, because the offset moves by what was actually
        // read.
        if (!m_ArchiveStorage->ReadData(offset, want, buffer.data(), &read) || read == 0)
            break;
        crc = CRC32::Update(crc, buffer.data(), static_cast<size_t>(read));
        offset += read;
    }
    crc = CRC32::Finalize(crc);
    if (crc == m_ExpectedCRC)
        return true;
    SetResult(kAssetBundleLoadInvalidCRC,
        FormatString("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'",
            m_ExpectedCRC, crc, m_SourceName.c_str())
            .c_str());
    return false;
}

void AssetBundleLoadFromAsyncOperation::IntegrateMainThread()
{
    if (!MountAndCreateBundle())
        (LogError)();
}

bool AssetBundleLoadFromAsyncOperation::MountAndCreateBundle()
{
    // An earlier failure or a cancel ends the load here, before anything is mounted.
    if (GetResult() != kAssetBundleLoadSuccess)
    {
        DestroyArchive();
        return false;
    }
    if (m_ArchiveStorage == nullptr)
        return false;
    const ArchiveNodeArray& nodes = m_ArchiveStorage->GetNodes();
    if (nodes.empty())
    {
        SetResult(kAssetBundleLoadNoSerializedData);
        return false;
    }
    // Mount name and archive path both come from the first node, so the paths built below lead
    // into this archive once it is mounted.
    m_ArchiveStorage->SetMountName(ArchiveNameFromFileName(nodes[0].path.c_str()));
    const EngineString archivePath = MakeArchivePath(nodes[0].path.c_str());
    const std::vector<EngineString> files = SerializedFilesOf(*m_ArchiveStorage, archivePath);
    if (files.empty())
    {
        SetResult(kAssetBundleLoadNoSerializedData);
        return false;
    }

    PersistentManager& manager = GetPersistentManager();
    // Held from the check for loaded files until all streams are open, so that another thread
    // cannot open one of these files in between.
    manager.Lock();
    for (const EngineString& file : files)
    {
        // All files are checked before the mount, so this exit has nothing to undo.
        if (manager.IsStreamLoaded(file.c_str()))
        {
            manager.Unlock();
            SetResult(kAssetBundleLoadAlreadyLoaded);
            return false;
        }
    }
    AssetBundleFileSystem& bundleFiles = GetAssetBundleFileSystem();
    // The stream paths point inside the archive, so it has to be mounted before they are opened.
    bundleFiles.MountBundle(m_ArchiveStorage);
    EngineString failure;
    int32_t failureCode = kAssetBundleLoadSuccess;
    for (const EngineString& file : files)
    {
        if (!manager.LoadExternalStream(file.c_str(), file.c_str(), kBundleStreamOptions, 0, -1))
        {
            failureCode = kAssetBundleLoadNotCompatible;
            break;
        }
    }
    // Skipped when a stream failed to open or the checks are turned off; otherwise it stops at the
    // first file that does not match.
    for (size_t i = 0; failureCode == kAssetBundleLoadSuccess && m_PerformCompatibilityChecks && i < files.size(); ++i)
    {
        if (!CheckSerializedFileTypeHashes(files[i].c_str(), m_SourceName.c_str(), failure))
            failureCode = kAssetBundleLoadNotCompatible;
    }
    manager.Unlock();
    if (failureCode != kAssetBundleLoadSuccess)
    {
        // A stream that failed to open leaves `failure` empty, and null then selects the standard
        // text for the code.
        SetResult(failureCode, failure.empty() ? nullptr : failure.c_str());
        // Streams are closed before the mount they read through. The operation still owns the
        // archive, and its destructor releases it.
        UnloadSerializedFiles(files);
        bundleFiles.UnmountBundle(m_ArchiveStorage);
        return false;
    }
    return CreateAssetBundle(files[0]);
}

bool AssetBundleLoadFromAsyncOperation::CreateAssetBundle(const EngineString& firstFile)
{
    PersistentManager& manager = GetPersistentManager();
    int64_t pathID = 0;
    // The class is asked for before the object is dereferenced, so an object of another class is
    // not fetched from path ID 1 or 2.
    if (manager.GetClassIDFromPathAndFileID(firstFile.c_str(), 1) == kAssetBundleClassID)
        pathID = 1;
    else if (manager.GetClassIDFromPathAndFileID(firstFile.c_str(), 2) == kAssetBundleClassID)
        pathID = 2;
    Object* stored = nullptr;
    if (pathID != 0)
        stored = DereferenceInstanceID(manager.GetInstanceIDFromPathAndFileID(firstFile.c_str(), pathID));
    AssetBundle* bundle = stored != nullptr && stored->IsDerivedFromClassID(kAssetBundleClassID)
                              ? static_cast<AssetBundle*>(stored)
                              : nullptr;
    // Without a stored bundle object an empty one is made. Its mark of 0 makes the check below
    // refuse it, unless the checks are turned off.
    if (bundle == nullptr)
    {
        bundle = static_cast<AssetBundle*>(ProduceObject<AssetBundle>(kMemBaseObject, kCreateObjectDefault));
        AllocateInstanceID(bundle);
        bundle->Reset();
        bundle->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        bundle->m_RuntimeCompatibility = 0;
    }
    // Ownership moves before the check, so that Unload finds the archive and data path if the
    // bundle is refused. Clearing the operation's own fields keeps its destructor from releasing
    // them a second time.
    bundle->m_ArchiveStorage = m_ArchiveStorage;
    m_ArchiveStorage = nullptr;
    bundle->m_ArchiveDataPath = m_DataPath;
    bundle->m_ArchiveDataCached = m_DataIsCached;
    m_DataPath.clear();

    EngineString failure;
    if (m_PerformCompatibilityChecks &&
        !CheckAssetBundleRuntimeCompatibility(*bundle, m_SourceName.c_str(), failure))
    {
        SetResult(kAssetBundleLoadNotCompatible, failure.c_str());
        bundle->Unload(true);
        return false;
    }
    // Registered and published only after the check, so a refused bundle is not visible through
    // GetAssetBundle.
    GetAssetBundleManager().RegisterBundle(bundle);
    m_AssetBundle.store(bundle->GetInstanceID(), std::memory_order_seq_cst);
    return true;
}

AssetBundle* AssetBundleLoadFromAsyncOperation::GetAssetBundle() const
{
    // Looked up by instance ID on each call instead of keeping a pointer that could dangle after
    // an unload. The cast gives null for a missing object or one of another class.
    return dynamic_cast<AssetBundle*>(Object::IDToPointer(GetAssetBundleInstanceID()));
}
