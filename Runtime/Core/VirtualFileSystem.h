#pragma once

#include <cstdint>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/StringUtilities.h"

class FileSystemHandler;

enum FilePermission
{
    kReadPermission = 0,
    // Created or truncated.
    kWritePermission = 1,
    // Created when missing.
    kReadWritePermission = 2,
    // Positioned at the end.
    kAppendPermission = 3,
};

// Codes of an entry's last failed operation.
enum FileSystemError : uint32_t
{
    kFileSystemErrorNone = 0,
    kFileSystemErrorNotFound = 1,
    kFileSystemErrorAccessDenied = 9,
    kFileSystemErrorOther = 14,
    kFileSystemErrorNotSupported = 15,
};

// A path bound to the handler that serves it. Backslashes become slashes;
// paths longer than kMaxPathLength characters are cut there.
class VfsEntry
{
public:
    static constexpr size_t kMaxPathLength = 1039;

    VfsEntry();
    explicit VfsEntry(const char* path);
    VfsEntry(const VfsEntry& other);
    VfsEntry& operator=(const VfsEntry& other);
    ~VfsEntry();

    // Drops the previous binding and binds to the first mounted handler that
    // claims the path, else to the default handler.
    void SetPath(const char* path);
    const char* Path() const { return m_Path; }
    FileSystemHandler* Handler() const { return m_Handler; }

    // Forwards to the handler; false (or 0) without one.
    bool Exists() const;
    bool IsDir() const;
    bool DirectoryExists() const { return IsDir() && Exists(); }
    bool CreateAsDir();
    uint64_t Size() const;

    // Owned by the handler while the entry is open.
    void* m_OpenFile;
    uint32_t m_Error;

private:
    void Unbind();

    char m_Path[kMaxPathLength + 1];
    FileSystemHandler* m_Handler;
};

// The interface every file access goes through. A handler serves the paths it
// claims; the default handler serves the local disk with POSIX calls.
class FileSystemHandler
{
public:
    virtual ~FileSystemHandler() {}

    virtual bool Open(VfsEntry& entry, FilePermission mode, int options) = 0;
    // Positional read; stores the count read.
    virtual bool ReadAt(VfsEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* read) = 0;
    // Closes the entry's open file; an entry without one is left unchanged.
    virtual bool Close(VfsEntry& entry) = 0;
    virtual uint64_t GetSize(const VfsEntry& entry) = 0;

    virtual bool IsHandled(const char* path) = 0;
    virtual EngineString ToAbsolute(const char* path) = 0;
    virtual bool IsAbsolute(const char* path) = 0;
    virtual void InitEntry(VfsEntry&) {}
    virtual void ReleaseEntry(VfsEntry&) {}

    virtual bool IsDir(const VfsEntry& entry) = 0;
    // The cause of a failure is left in errno.
    virtual bool CreateAsDir(VfsEntry& entry) = 0;
    virtual bool Exists(const VfsEntry& entry) = 0;
};

// Owner of one opened file: its own copy of the entry and an open flag.
class FileAccessor
{
public:
    FileAccessor();
    ~FileAccessor();
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    bool Open(const VfsEntry& entry, FilePermission mode, int options = 0);
    // True when nothing is open; otherwise the handler's answer.
    bool Close();
    bool ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* read);
    const VfsEntry& Entry() const { return m_Entry; }

private:
    VfsEntry m_Entry;
    bool m_IsOpen;
};

// The process's mount table in front of the default (local disk) handler.
// Thread safety: the mounted list is guarded by m_Mutex; handlers must be
// safe to call from any thread.
class VirtualFileSystem
{
public:
    VirtualFileSystem();
    ~VirtualFileSystem();

    // Newest mounted handler that claims the path, else the default handler.
    FileSystemHandler* FindHandler(const char* path);
    // The file system does not own mounted handlers; null is ignored.
    void Mount(FileSystemHandler* handler);
    void Unmount(FileSystemHandler* handler);
    FileSystemHandler* GetLocalHandler() { return m_LocalHandler; }

    // The path itself when a mounted handler calls it absolute, else the
    // default handler's absolute form (relative paths against the current directory).
    static EngineString ToAbsolutePath(const char* path);

private:
    static constexpr int kMaxMounted = 16;

    FileSystemHandler* m_LocalHandler;
    FileSystemHandler* m_Mounted[kMaxMounted];
    int m_MountedCount;
    Mutex m_Mutex;
};

VirtualFileSystem& GetVirtualFileSystem();

// The file system's part of the process-level initialisation: runs once,
// after the memory manager and before the runtime initialise table.
void SetupVirtualFileSystem();
