#pragma once

#include <vector>

#include "Runtime/Files/VirtualFileSystem.h"

// A handler over an ordered list of handlers it does not own; the one added
// last is asked first. Puts the player data archive in front of the local disk.
// Its own per-file operations do nothing: the handler that opens an entry
// rebinds it, and serves the open file from then on.
// Thread safety: fill it before it is mounted; afterwards as its handlers.
class HandlerChain : public FileSystemHandler
{
public:
    // Borrowed; must outlive the chain. Null is ignored.
    void AddHandler(FileSystemHandler* handler);

    bool Open(VfsEntry& entry, FilePermission mode, int options) override;
    bool ReadAt(VfsEntry&, uint64_t, uint64_t, void*, uint64_t*) override { return false; }
    bool Read(VfsEntry&, uint64_t, void*, uint64_t*) override { return false; }
    bool WriteAt(VfsEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(VfsEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(VfsEntry&) override { return true; }
    bool Seek(VfsEntry&, int64_t, int) override { return false; }
    uint64_t GetPosition(VfsEntry&) override { return 0; }
    bool SetLength(VfsEntry&, uint64_t) override { return false; }
    uint64_t GetSize(VfsEntry& entry) override;

    bool IsHandled(const char* path) override;
    EngineString ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override;
    void ReleaseEntry(VfsEntry&) override {}
    const char* GetName() override { return "Chain"; }
    bool GetParentPath(const char* path, EngineString& parent) override;
    const char* GetLastPathComponent(const char* path) override;
    bool IsDir(VfsEntry& entry) override;
    bool IsPathAttributeSet(VfsEntry& entry) override;
    bool IsSymLink(VfsEntry& entry) override;
    FileDateTime GetLastModified(VfsEntry& entry) override;
    bool IsLocked(VfsEntry& entry) override;
    bool IsPathOptionSet(VfsEntry& entry, uint32_t value) override;
    bool SetFlags(VfsEntry& entry, uint32_t mask, uint32_t values) override;
    bool CreateAsFile(VfsEntry& entry) override;
    bool CreateAsDir(VfsEntry& entry) override;
    bool Delete(VfsEntry& entry, bool recursive) override;
    bool DeleteRecursive(VfsEntry& entry) override { return Delete(entry, true); }
    bool ResolveSymLink(VfsEntry& entry, VfsEntry& target) override;
    bool Lock(VfsEntry& entry, int mode) override;
    bool Copy(VfsEntry& source, VfsEntry& destination) override;
    bool Move(VfsEntry& source, VfsEntry& destination) override;
    FilePathExtendedInfo GetPathExtendedInfo(VfsEntry& entry) override;
    bool ExistsWhenAllowed(VfsEntry& entry, int flag) override;
    bool Enumerate(VfsEntry& entry, FileEntryInfoArray& listing, bool recursive, int* counter,
        uint32_t flags) override;
    bool SyncEntry(VfsEntry&) override { return false; }
    bool Exists(VfsEntry& entry) override;

private:
    // The newest handler whose Exists is true, else null.
    FileSystemHandler* FirstExisting(VfsEntry& entry);
    // True at the first handler, newest first, that answers true.
    template<class Call>
    bool AnyAnswers(Call call);

    std::vector<FileSystemHandler*, stl_allocator<FileSystemHandler*, kMemFile>> m_Handlers;
};
