#pragma once

#include "Runtime/Core/Mutex.h"
#include "Runtime/Files/ArchiveStorageConverter.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Player/Managers/AssetBundleLoadFromAsyncOperation.h"

// Loads a bundle that arrives as a stream of downloaded bytes: converts it
// into an archive file in a new entry of the bundle cache (when it has a
// cache name and the cache has room), else in a "mem:/" folder, then goes on
// as a load from that file.
// Thread safety: FeedData, FinishFeed and the listener calls run on the
// download's thread and the converter's worker; the main thread may poll the
// result, the message, the progress and the size meanwhile (m_ConverterMutex
// guards the converter's pointer against its destruction).
class AssetBundleLoadFromStreamAsyncOperation : public AssetBundleLoadFromAsyncOperation,
                                                public IArchiveStorageConverterListener
{
public:
    static constexpr uint32_t kOutputBlockSize = 131072;

    AssetBundleLoadFromStreamAsyncOperation(const char* sourceName, const char* cacheName, bool convertOnThread);
    ~AssetBundleLoadFromStreamAsyncOperation() override;
    // Constructs the operation in `memory` (as the download side allocates it).
    static AssetBundleLoadFromStreamAsyncOperation* Create(void* memory, const char* sourceName);

    // One received chunk; false (with a result code) refuses the download.
    bool FeedData(const void* bytes, uint64_t count);
    // The end of the download: conversion finished, CRC compared, the cache
    // entry moved into place, the archive opened.
    bool FinishFeed();

    float GetProgress() override;
    uint64_t GetArchiveSize();
    void SetPriority(int32_t priority) override;
    void SetCacheName(const char* name) { m_CacheName = name != nullptr ? name : ""; }
    const EngineString& GetCacheName() const { return m_CacheName; }
    const EngineString& GetDataPath() const { return m_DataPath; }
    bool IsDataCached() const { return m_DataIsCached; }

    bool OnHeaderRead(ArchiveStorageConverter* converter, ArchiveStorageReader* reader) override;
    bool OnDirectoryRead(ArchiveStorageConverter* converter, ArchiveStorageReader* reader) override;

private:
    bool PrepareCacheTarget(ArchiveStorageConverter& converter);
    bool PrepareMemoryTarget(ArchiveStorageReader* reader);
    bool FinishConversion();
    bool MoveToCache();
    void DestroyConverter();

    ArchiveStorageConverter* m_Converter;
    Mutex m_ConverterMutex;
    File m_LockFile;
    EngineString m_CacheName;
    bool m_ConvertOnThread;
};
