#pragma once

#include "Runtime/Core/Mutex.h"
#include "Runtime/Files/VirtualFileSystem.h"

struct DescentStack;

// The local disk's handler family. Adds nothing of its own.
class LocalFileSystemHandler : public FileSystemHandler
{
};

// The device's own POSIX file system through stdio streams. Every path no
// mounted handler claims ends here. Entries own their open stream: releasing
// an entry that still holds one closes it, so a lock cannot outlive its entry.
// Thread safety: no lock of its own beyond the home directory; an entry and
// its stream belong to one thread at a time.
class LocalFileSystemPosix : public LocalFileSystemHandler
{
public:
    LocalFileSystemPosix();
    ~LocalFileSystemPosix() override;

    // Mode 2 creates a missing file and never truncates an existing one.
    bool Open(VfsEntry& entry, FilePermission mode, int options) override;
    // True also when nothing is left to read.
    bool ReadAt(VfsEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* read) override;
    // False at the end of the file (count 0, error 0).
    bool Read(VfsEntry& entry, uint64_t size, void* buffer, uint64_t* read) override;
    bool WriteAt(VfsEntry& entry, uint64_t offset, uint64_t size, const void* data, uint64_t* written) override;
    bool Write(VfsEntry& entry, uint64_t size, const void* data, uint64_t* written) override;
    bool Close(VfsEntry& entry) override;
    bool Seek(VfsEntry& entry, int64_t offset, int origin) override;
    uint64_t GetPosition(VfsEntry& entry) override;
    bool SetLength(VfsEntry& entry, uint64_t length) override;
    uint64_t GetSize(VfsEntry& entry) override;

    bool IsHandled(const char*) override { return true; }
    // "~" becomes the home directory; relative paths join the current directory.
    EngineString ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override;
    void ReleaseEntry(VfsEntry& entry) override;
    const char* GetName() override { return "Local"; }
    bool GetParentPath(const char* path, EngineString& parent) override;
    const char* GetLastPathComponent(const char* path) override;
    bool IsDir(VfsEntry& entry) override;
    bool IsPathAttributeSet(VfsEntry&) override { return false; }
    bool IsSymLink(VfsEntry& entry) override;
    FileDateTime GetLastModified(VfsEntry& entry) override;
    // A folder is locked when a file anywhere below it is; links are followed
    // but a folder already on the way down is not entered again.
    bool IsLocked(VfsEntry& entry) override;
    bool IsPathOptionSet(VfsEntry&, uint32_t) override { return false; }
    bool SetFlags(VfsEntry&, uint32_t, uint32_t) override { return true; }
    bool CreateAsFile(VfsEntry& entry) override;
    bool CreateAsDir(VfsEntry& entry) override;
    bool Delete(VfsEntry& entry, bool recursive) override;
    bool ResolveSymLink(VfsEntry& entry, VfsEntry& target) override;
    // Never waits: a held lock fails at once.
    bool Lock(VfsEntry& entry, int mode) override;
    // Refuses (error 14) when both entries name one file; the source is
    // opened first, so a missing source leaves the destination untouched.
    bool Copy(VfsEntry& source, VfsEntry& destination) override;
    bool Move(VfsEntry& source, VfsEntry& destination) override;
    bool ExistsWhenAllowed(VfsEntry& entry, int flag) override;
    bool Enumerate(VfsEntry& entry, FileEntryInfoArray& listing, bool recursive, int* counter,
        uint32_t flags) override;
    bool Exists(VfsEntry& entry) override;

    // Special folders.
    virtual EngineString GetApplicationPath();
    virtual EngineString GetApplicationContentsPath();
    virtual EngineString GetManagedPath();
    virtual EngineString GetDataPath();
    // Created (one level) when it is first asked for.
    virtual EngineString GetCachesPath();
    virtual EngineString GetUserConfigPathForward();
    // $HOME/.config/kemra3d, created 0700 (last level only) with a console
    // line; empty when HOME is unset or empty.
    virtual EngineString GetUserConfigPath();
    virtual EngineString GetTemporaryPath();
    virtual bool IsTemporaryPathWritable();
    // Free bytes on the volume of `path`; false, with a console line, when
    // the volume cannot be asked.
    virtual bool GetFreeSpace(const char* path, uint64_t* bytes);

    // Filled once found non-empty; retried while empty.
    EngineString GetHomeDirectory();

private:
    bool EnumerateWithin(const char* path, FileEntryInfoArray& listing, bool recursive, int* counter,
        uint32_t flags, DescentStack& descent);
    bool IsLockedWithin(const char* path, DescentStack& descent);

    Mutex m_HomeMutex;
    EngineString m_HomeDirectory;
};

// The device flavour: its folders and file flags (the platform's backup
// exclusion) come from the platform side through LocalFileSystemHooks.
class LocalFileSystemiPhone : public LocalFileSystemPosix
{
public:
    // The bundle folder; empty without one.
    EngineString GetApplicationPath() override;
    EngineString GetApplicationContentsPath() override;
    // Not created here: the platform side guarantees it. Empty without one.
    EngineString GetCachesPath() override;
    // True without the platform's flags.
    bool SetFlags(VfsEntry& entry, uint32_t mask, uint32_t values) override;
};

// The application path LocalFileSystemPosix answers, set by the platform
// layer (at most VfsEntry::kMaxPathLength characters kept).
void SetLocalApplicationPath(const char* path);
