#pragma once

#include <map>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Files/MemoryFile.h"
#include "Runtime/Files/PrefixedFileSystem.h"
#include "Runtime/Files/VirtualFileSystem.h"

// Files and directories kept in memory under a prefix ("mem:/"). Keys are the
// path after the prefix, without leading or trailing "/", lower-cased, so
// paths are case-insensitive. A writer excludes other openers; readers do not
// exclude each other.
// Thread safety: one recursive lock guards the map and the lock states; the
// data of each file locks itself.
class MemoryFileSystem : public PrefixedFileSystem
{
public:
    explicit MemoryFileSystem(const char* prefix);
    ~MemoryFileSystem() override;

    bool Open(VfsEntry& entry, FilePermission mode, int options) override;
    bool Close(VfsEntry& entry) override;
    uint64_t GetSize(VfsEntry& entry) override;

    bool IsHandled(const char* path) override;
    const char* GetName() override { return "Memory"; }
    const char* GetLastPathComponent(const char* path) override;
    bool IsDir(VfsEntry& entry) override;
    bool IsPathAttributeSet(VfsEntry&) override { return false; }
    bool IsSymLink(VfsEntry&) override { return false; }
    FileDateTime GetLastModified(VfsEntry& entry) override;
    bool IsLocked(VfsEntry& entry) override;
    bool IsPathOptionSet(VfsEntry&, uint32_t) override { return false; }
    bool SetFlags(VfsEntry&, uint32_t, uint32_t) override { return false; }
    bool CreateAsFile(VfsEntry& entry) override;
    bool CreateAsDir(VfsEntry& entry) override;
    bool Delete(VfsEntry& entry, bool recursive) override;
    bool DeleteRecursive(VfsEntry&) override { return false; }
    bool ResolveSymLink(VfsEntry&, VfsEntry&) override { return false; }
    bool Lock(VfsEntry& entry, int mode) override;
    bool Copy(VfsEntry&, VfsEntry&) override { return false; }
    bool Move(VfsEntry& source, VfsEntry& destination) override;
    FilePathExtendedInfo GetPathExtendedInfo(VfsEntry&) override { return FilePathExtendedInfo{}; }
    bool ExistsWhenAllowed(VfsEntry&, int) override { return false; }
    bool Enumerate(VfsEntry& entry, FileEntryInfoArray& listing, bool recursive, int* counter,
        uint32_t flags) override;
    bool SyncEntry(VfsEntry& entry) override;
    bool Exists(VfsEntry& entry) override;

    // The key a path names (exposed for tests and the asset-bundle code).
    EngineString KeyOf(const char* path) const;

    enum LockState
    {
        kLockedForReading = 1,
        kLockedForWriting = 2,
        kUnlocked = 8,
    };
    // The node's lock state; 0 when there is no node.
    int GetLockState(const char* path);

private:
    struct Node
    {
        MemoryFileData* data;
        FileDateTime modified;
        int lockState;
    };
    typedef std::map<EngineString, Node*, std::less<EngineString>,
        stl_allocator<std::pair<const EngineString, Node*>, kMemFile>> NodeMap;

    Node* FindNode(const EngineString& key);
    bool HasNode(const char* path) override;
    Node* CreateNode(const EngineString& key, bool isFile);
    void FreeNode(NodeMap::iterator it);
    static bool IsChildKey(const EngineString& key, const EngineString& parent);

    NodeMap m_Nodes;
    Mutex m_Mutex;
};

// Installed by the file system's start-up: makes the "mem:/" handler.
const MemoryFileSystemFactory& GetMemoryFileSystemFactory();
