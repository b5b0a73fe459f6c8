#pragma once

#include "Runtime/Files/VirtualFileSystem.h"

class DataAsset;

// The read-only file system of the application's asset catalog under a
// prefix ("res:"): "res:data/level0" and "res://data/level0" both name the
// asset "data/level0". Writing, creating and deleting fail; a lock succeeds
// and does nothing; nothing is listed. Asset names are joined below the
// catalog's folder through the checked path join: a name that would leave it
// is no such asset.
// Thread safety: any thread; each open entry has its own record.
class AssetCatalogFileSystemHandler : public FileSystemHandler
{
public:
    explicit AssetCatalogFileSystemHandler(const char* prefix);
    ~AssetCatalogFileSystemHandler() override;

    bool Open(VfsEntry& entry, FilePermission mode, int options) override;
    bool ReadAt(VfsEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* read) override;
    bool Read(VfsEntry& entry, uint64_t size, void* buffer, uint64_t* read) override;
    bool WriteAt(VfsEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(VfsEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(VfsEntry& entry) override;
    // Origin 1 from the start, 2 from the position, 3 back from the end, any
    // other value to 0. A target before the start or past the end fails and
    // leaves the position.
    bool Seek(VfsEntry& entry, int64_t offset, int origin) override;
    uint64_t GetPosition(VfsEntry& entry) override;
    bool SetLength(VfsEntry&, uint64_t) override { return false; }
    uint64_t GetSize(VfsEntry& entry) override;

    bool IsHandled(const char* path) override;
    EngineString ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override { return IsHandled(path); }
    void ReleaseEntry(VfsEntry&) override {}
    const char* GetName() override { return "AssetCatalog"; }
    bool IsDir(VfsEntry&) override { return false; }
    bool CreateAsDir(VfsEntry&) override { return false; }
    bool Delete(VfsEntry&, bool) override { return false; }
    bool Lock(VfsEntry&, int) override { return true; }
    bool Enumerate(VfsEntry&, FileEntryInfoArray&, bool, int*, uint32_t) override { return false; }
    bool Exists(VfsEntry& entry) override;

    // The asset name a path gives: past the common start with the prefix,
    // every "/" that follows skipped.
    const char* AssetNameOf(const char* path) const;
    const EngineString& GetPrefix() const { return m_Prefix; }

private:
    // The asset the path names, retained, or null (no such asset, or a
    // name the checked join refuses).
    DataAsset* FindAsset(const char* path) const;

    EngineString m_Prefix;
};

// The folder the catalog's assets are files of: <bundle>/DataAssets.
EngineString GetAssetCatalogFolder();
