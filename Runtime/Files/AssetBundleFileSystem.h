#pragma once

#include <sparsehash/dense_hash_map>

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Files/ArchiveFileSystem.h"
#include "Runtime/Files/VirtualFileSystem.h"

class ArchiveStorageReader;

// Serves "archive:/", where the serialized files of loaded asset bundles are
// opened. It reads nothing itself: InitEntry hands each entry to a redirect
// target, else to the archive handler holding the bundles' archives. It is in
// the file system's mount list only while a bundle archive is mounted.
// Owns its archive handler (made by the first mount, kept after the last
// unmount); borrows the readers it is given.
// Thread safety: mounting and unmounting on the main thread; entries may be
// bound on any thread, the archive handler guards its own tables.
class AssetBundleFileSystem : public FileSystemHandler
{
public:
    explicit AssetBundleFileSystem(const char* prefix);
    ~AssetBundleFileSystem() override;

    // Adds the reader's nodes; the reader stays the caller's. False when the
    // archive handler refuses it.
    bool MountBundle(ArchiveStorageReader* reader);
    void UnmountBundle(ArchiveStorageReader* reader);
    bool IsMounted() const { return m_Mounted; }
    // Null until the first mount.
    ArchiveFileSystem* GetArchiveHandler() const { return m_ArchiveHandler; }

    // Entries are handed over at InitEntry, so the file calls never reach here.
    bool Open(VfsEntry&, FilePermission, int) override { return false; }
    bool ReadAt(VfsEntry&, uint64_t, uint64_t, void*, uint64_t*) override { return false; }
    bool Read(VfsEntry&, uint64_t, void*, uint64_t*) override { return false; }
    bool WriteAt(VfsEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(VfsEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(VfsEntry&) override { return false; }
    bool Seek(VfsEntry&, int64_t, int) override { return false; }
    uint64_t GetPosition(VfsEntry&) override { return 0; }
    bool SetLength(VfsEntry&, uint64_t) override { return false; }
    uint64_t GetSize(VfsEntry&) override { return 0; }

    bool IsHandled(const char* path) override;
    EngineString ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override { return IsHandled(path); }
    void InitEntry(VfsEntry& entry) override;
    void ReleaseEntry(VfsEntry&) override {}
    const char* GetName() override { return "ArchiveRedirect"; }
    bool IsDir(VfsEntry&) override { return false; }
    bool CreateAsDir(VfsEntry&) override { return false; }
    bool Delete(VfsEntry&, bool) override { return false; }
    bool Enumerate(VfsEntry&, FileEntryInfoArray&, bool, int*, uint32_t) override { return false; }
    bool Exists(VfsEntry&) override { return false; }
    bool ExistsWhenAllowed(VfsEntry& entry, int) override;

private:
    typedef google::dense_hash_map<EngineString, EngineString, ArchiveFileSystem::PathHash> RedirectMap;

    void UnmountWhenEmpty();

    // Nothing in the engine adds redirects; the lookup stays so that a target
    // outside the archives can stand in for a bundle file.
    RedirectMap m_Redirects;
    ArchiveFileSystem* m_ArchiveHandler;
    EngineString m_Prefix;
    bool m_Mounted;
};

// The one instance, made on first use with the prefix "archive:/"; the
// runtime clean-up destroys it.
AssetBundleFileSystem& GetAssetBundleFileSystem();

// The mount name of a bundle archive from its first node's name: a name
// beginning with "CustomAssetBundle" or "CAB" followed by "/"; a name
// beginning with "BuildPlayer" as its last component without extension
// followed by "/"; otherwise empty (the files then sit right under "archive:/").
EngineString ArchiveNameFromFileName(const char* fileName);
// "archive:/" followed by ArchiveNameFromFileName.
EngineString MakeArchivePath(const char* fileName);
// True when the reader read the current layout with its node directory, the
// only form whose files can be opened in place.
bool HasCurrentArchiveDirectory(const ArchiveStorageReader& reader);
