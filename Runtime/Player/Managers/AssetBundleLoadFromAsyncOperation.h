#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/PreloadManager.h"

class ArchiveStorageReader;
class AssetBundle;

// The result of a bundle load; each code has its message.
enum AssetBundleLoadResult : int32_t
{
    kAssetBundleLoadSuccess = 0,
    kAssetBundleLoadCancelled = 1,
    kAssetBundleLoadInvalidCRC = 2,
    kAssetBundleLoadCacheInitializationFailed = 3,
    kAssetBundleLoadNotValidAssetBundle = 4,
    kAssetBundleLoadNoSerializedData = 5,
    kAssetBundleLoadNotCompatible = 6,
    kAssetBundleLoadAlreadyLoaded = 7,
    kAssetBundleLoadReadFailed = 8,
    kAssetBundleLoadDecompressionFailed = 9,
};

// The message of `code` naming `sourceName`.
EngineString FormatAssetBundleLoadResult(int32_t code, const char* sourceName);

// Loads a bundle whose archive is a file in the current archive format:
// checks its CRC, mounts it under "archive:/", opens its serialized files,
// runs the compatibility checks and makes the AssetBundle, on the main thread
// at integration. Owns the archive reader until it passes to the bundle.
// Starts with two references (the creator releases both).
// Thread safety: the result code is published with a barrier and the message
// is guarded by m_ErrorMutex, so the main thread may poll them while another
// thread sets them; mounting and creating run on the main thread.
class AssetBundleLoadFromAsyncOperation : public PreloadManagerOperation
{
public:
    explicit AssetBundleLoadFromAsyncOperation(const char* sourceName);
    ~AssetBundleLoadFromAsyncOperation() override;

    // The first non-zero code wins; without a message the code's own is kept.
    void SetResult(int32_t code, const char* message = nullptr);
    int32_t GetResult() const { return m_Result.load(std::memory_order_acquire); }
    EngineString GetErrorMessage();
    // 0 ready, 1 a streamed form that cannot be read in place, -1 failure.
    int InitializeArchive(const char* archivePath);
    // Logs the message of a failed load (not of a cancelled one). In
    // parentheses: the name is also the logging macro's.
    void(LogError)();

    void Perform() override {}
    void IntegrateMainThread() override;
    // Main thread: false with a result code when the bundle cannot be made.
    bool MountAndCreateBundle();

    // Null until the load succeeded.
    AssetBundle* GetAssetBundle() const;
    int32_t GetAssetBundleInstanceID() const { return m_AssetBundle.load(std::memory_order_acquire); }
    void SetExpectedCRC(uint32_t crc) { m_ExpectedCRC = crc; }
    void SetPerformCompatibilityChecks(bool perform) { m_PerformCompatibilityChecks = perform; }
    bool GetPerformCompatibilityChecks() const { return m_PerformCompatibilityChecks; }
    const EngineString& GetSourceName() const { return m_SourceName; }

protected:
    bool VerifyCRC();
    bool CreateAssetBundle(const EngineString& firstFile);
    void DestroyArchive();

    EngineString m_DataPath;
    bool m_DataIsCached;
    ArchiveStorageReader* m_ArchiveStorage;
    std::atomic<int32_t> m_AssetBundle;
    uint32_t m_ExpectedCRC;
    std::atomic<int32_t> m_Result;
    EngineString m_ErrorMessage;
    Mutex m_ErrorMutex;
    EngineString m_SourceName;
    bool m_PerformCompatibilityChecks;
};
