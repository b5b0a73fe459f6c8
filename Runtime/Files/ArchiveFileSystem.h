#pragma once

#include <map>
#include <sparsehash/dense_hash_map>
#include <utility>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/IFile.h"
#include "Runtime/Files/PrefixedFileSystem.h"
#include "Runtime/Files/VirtualFileSystem.h"

// An opened archive node: reads its range of the data stream. Holds a
// reference on the reader and one count of its open file until closed.
// Thread safety: one thread at a time; the reader is shared safely.
class ArchiveReadFile : public IFile
{
public:
    ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNodeRecord* node);
    ~ArchiveReadFile() override;

    bool IsOpen() override { return m_Reader != nullptr; }
    bool Close() override;
    bool ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* read) override;
    bool Read(uint64_t size, void* buffer, uint64_t* read) override;
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(uint64_t, const void*, uint64_t*) override { return false; }
    // Targets at or past the node's size are refused.
    bool Seek(int64_t offset, int origin) override;
    uint64_t GetPosition() override { return m_Position; }
    bool SetLength(uint64_t) override { return false; }
    uint64_t GetSize() override { return m_Node->size; }

private:
    ArchiveStorageReader* m_Reader;
    const ArchiveNodeRecord* m_Node;
    uint64_t m_Position;
};

// Serves the nodes of mounted archives as read-only files. A node's key is
// its reader's mount name followed by its path; the archive mounted last
// wins a key. Paths drop the prefix, then one leading "/".
// Thread safety: one lock guards the reader list, the archives by path and
// the node map; node files read without it.
class ArchiveFileSystem : public PrefixedFileSystem
{
public:
    // The engine's string hash: 5381, then hash * 33 ^ byte. Path tables of
    // the archive handlers key on it.
    struct PathHash
    {
        size_t operator()(const EngineString& text) const;
    };

    explicit ArchiveFileSystem(const char* prefix);
    ~ArchiveFileSystem() override;

    // Opens and mounts the archive at `path`; false when it cannot be read or
    // is mounted already.
    bool MountArchive(const char* path, const char* mountName);
    // The caller keeps the reader and unmounts it before releasing it.
    bool MountReader(ArchiveStorageReader* reader);
    bool UnmountReader(ArchiveStorageReader* reader);
    bool HasMounts();

    bool Open(VfsEntry& entry, FilePermission mode, int options) override;
    bool Close(VfsEntry& entry) override;
    bool SetLength(VfsEntry&, uint64_t) override { return false; }
    uint64_t GetSize(VfsEntry& entry) override;

    // The prefix anywhere in the path: this handler is asked through the
    // player data chain or its own owner, never from the mount list.
    bool IsHandled(const char* path) override;
    const char* GetName() override { return "Archive"; }
    const char* GetLastPathComponent(const char* path) override { return path; }
    bool IsDir(VfsEntry& entry) override;
    bool IsPathAttributeSet(VfsEntry&) override { return false; }
    bool IsSymLink(VfsEntry&) override { return false; }
    FileDateTime GetLastModified(VfsEntry&) override;
    bool IsLocked(VfsEntry&) override { return false; }
    bool CreateAsDir(VfsEntry&) override { return false; }
    bool Delete(VfsEntry&, bool) override { return false; }
    bool ResolveSymLink(VfsEntry&, VfsEntry&) override { return false; }
    bool Lock(VfsEntry&, int) override { return false; }
    bool Copy(VfsEntry&, VfsEntry&) override { return false; }
    bool ExistsWhenAllowed(VfsEntry&, int) override { return false; }
    bool Enumerate(VfsEntry& entry, FileEntryInfoArray& listing, bool recursive, int* counter,
        uint32_t flags) override;
    bool SyncEntry(VfsEntry&) override { return false; }
    bool Exists(VfsEntry& entry) override;

private:
    typedef std::pair<ArchiveStorageReader*, const ArchiveNodeRecord*> NodeRef;
    typedef std::map<EngineString, NodeRef, std::less<EngineString>,
        stl_allocator<std::pair<const EngineString, NodeRef>, kMemFile>> NodeMap;
    typedef google::dense_hash_map<EngineString, ArchiveStorageReader*, PathHash> ReaderMap;

    EngineString KeyOf(const char* path) const;
    // Under the lock; null when no node has the key.
    const NodeRef* FindNode(const EngineString& key);
    void AddNodes(ArchiveStorageReader* reader);
    bool HasNode(const char* path) override;

    dynamic_array<ArchiveStorageReader*> m_Readers;
    ReaderMap m_ArchivesByPath;
    NodeMap m_Nodes;
    Mutex m_Mutex;
};

// Installed by the file system's start-up: the player data archive handler.
const ArchiveFileSystemFactory& GetArchiveFileSystemFactory();
