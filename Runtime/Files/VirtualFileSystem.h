#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/FileDateTime.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"

class FileAccessor;
class FileAccessorHandler;
class FileSystemHandler;
class HandlerChain;
class LocalFileSystemPosix;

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

// Seek origins; handlers treat any other value as kSeekBegin.
enum FileOrigin
{
    kSeekBegin = 1,
    kSeekCurrent = 2,
    kSeekEnd = 3,
};

// Advisory-lock bits of Lock.
enum FileLockMode
{
    kFileLockShared = 1,
    kFileLockExclusive = 2,
    kFileLockUnlock = 8,
};

// Codes of an entry's last failed operation.
enum FileSystemError : uint32_t
{
    kFileSystemErrorNone = 0,
    kFileSystemErrorNotFound = 1,
    kFileSystemErrorAccessDenied = 9,
    // The two entries of a copy or move belong to different handlers.
    kFileSystemErrorCrossDevice = 10,
    kFileSystemErrorOther = 14,
    kFileSystemErrorNotSupported = 15,
};

// Exclusion flags of Enumerate; every handler applies them through
// IsExcludedFromListing.
enum EnumerateFlags : uint32_t
{
    kEnumerateSkipHiddenFiles = 0x2,
    kEnumerateSkipHiddenDirectories = 0x4,
    kEnumerateSkipVisibleFiles = 0x8,
    kEnumerateSkipVisibleDirectories = 0x10,
    // Names beginning with ".", the name "cvs" in any ASCII case, names ending in "~".
    kEnumerateSkipVersionControl = 0x20,
    // Files (not directories) ending in ".tmp" in any ASCII case.
    kEnumerateSkipTemporaryFiles = 0x40,
};

// A path bound to the handler that serves it. Backslashes become slashes;
// paths longer than kMaxPathLength characters are cut there. Handlers are
// asked with the path as given, before the slashes are converted.
// Thread safety: one thread at a time.
class VfsEntry
{
public:
    static constexpr size_t kMaxPathLength = 1039;

    VfsEntry();
    explicit VfsEntry(const char* path);
    // A copy takes the path and the handlers, has no open file and error 0,
    // and is then bound again through the handler's InitEntry.
    VfsEntry(const VfsEntry& other);
    VfsEntry& operator=(const VfsEntry& other);
    // Tells the handler the entry is going away.
    ~VfsEntry();

    // Drops the previous binding and binds to the newest mounted handler that
    // claims the path, else to the front handler.
    void SetPath(const char* path);
    const char* Path() const { return m_Path; }
    FileSystemHandler* Handler() const { return m_Handler; }
    FileAccessorHandler* AccessorHandler() const { return m_AccessorHandler; }
    // Used by handlers when they bind or open an entry.
    void SetHandlers(FileSystemHandler* handler, FileAccessorHandler* accessorHandler);

    // Forward to the handler; false (or 0) without one.
    bool Exists();
    bool IsDir();
    bool DirectoryExists() { return IsDir() && Exists(); }
    bool Delete(bool recursive);
    bool CreateAsDir();
    bool SetFlags(uint32_t mask, uint32_t values);
    bool IsLocked();
    // The accessor handler's size; 0 without one.
    uint64_t Size();
    // The handler's Lock. When `out` is given and the lock was taken, the
    // open file that holds it moves into `out`, which closes it (and so
    // releases the lock) once.
    bool Lock(int mode, FileAccessor* out);

    // Owned by the accessor handler while the entry is open.
    void* m_OpenFile;
    uint32_t m_Error;

private:
    void Unbind();
    void CopyPath(const char* path);

    char m_Path[kMaxPathLength + 1];
    FileSystemHandler* m_Handler;
    FileAccessorHandler* m_AccessorHandler;
};

// One record of a directory listing.
struct FileEntryInfo
{
    char m_Path[VfsEntry::kMaxPathLength + 1];
    FileDateTime m_Modified;
    bool m_IsDirectory;
    bool m_IsSymLink;
    // The name begins with ".".
    bool m_IsHidden;
};
typedef std::vector<FileEntryInfo, stl_allocator<FileEntryInfo, kMemFile>> FileEntryInfoArray;

// The answer of GetPathExtendedInfo: sixteen bytes, zero from every handler here.
struct FilePathExtendedInfo
{
    uint8_t m_Bytes[16];
};

// True when the Enumerate exclusion `flags` leave out an entry named `name`
// (the last path component).
bool IsExcludedFromListing(const char* name, bool isDirectory, uint32_t flags);
// The claim test of prefix handlers ("mem:", "res:"): the path begins with the
// prefix, case-sensitive. A prefix further inside the path does not count.
bool PathBeginsWithPrefix(const char* path, const char* prefix);
// The last component of handlers that split on both separators: a pointer
// into `path` after its last "/", else after its last "\\", else `path`
// itself; null for null.
const char* FindLastPathComponent(const char* path);

// The per-file operations. The order of the virtual functions is part of the
// interface: keep it.
class FileAccessorHandler
{
public:
    virtual ~FileAccessorHandler() {}

    // Modes as FilePermission; options are passed through. On success the
    // handler binds the entry to itself and stores its open file.
    virtual bool Open(VfsEntry& entry, FilePermission mode, int options) = 0;
    // Positional read; stores the count read.
    virtual bool ReadAt(VfsEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* read) = 0;
    virtual bool Read(VfsEntry& entry, uint64_t size, void* buffer, uint64_t* read) = 0;
    virtual bool WriteAt(VfsEntry& entry, uint64_t offset, uint64_t size, const void* data, uint64_t* written) = 0;
    virtual bool Write(VfsEntry& entry, uint64_t size, const void* data, uint64_t* written) = 0;
    // Closes the open file; an entry without one is left unchanged.
    virtual bool Close(VfsEntry& entry) = 0;
    // Origin as FileOrigin.
    virtual bool Seek(VfsEntry& entry, int64_t offset, int origin) = 0;
    virtual uint64_t GetPosition(VfsEntry& entry) = 0;
    virtual bool SetLength(VfsEntry& entry, uint64_t length) = 0;
    virtual uint64_t GetSize(VfsEntry& entry) = 0;
};

// The path operations on top of the per-file ones. Operations with a default
// here keep it unless a handler overrides them.
class FileSystemHandler : public FileAccessorHandler
{
public:
    virtual bool IsHandled(const char* path) = 0;
    virtual EngineString ToAbsolute(const char* path) = 0;
    virtual bool IsAbsolute(const char* path) = 0;
    // Binds a new or copied entry: handler and accessor handler become this handler.
    virtual void InitEntry(VfsEntry& entry) { entry.SetHandlers(this, this); }
    // The entry is going away.
    virtual void ReleaseEntry(VfsEntry&) {}
    virtual const char* GetName() = 0;
    // The parent directory into `parent`; true when there is one.
    virtual bool GetParentPath(const char* path, EngineString& parent);
    // A pointer into `path`, or null.
    virtual const char* GetLastPathComponent(const char* path);
    virtual bool IsDir(VfsEntry& entry) = 0;
    virtual bool IsPathAttributeSet(VfsEntry& entry);
    virtual bool IsSymLink(VfsEntry& entry);
    virtual FileDateTime GetLastModified(VfsEntry& entry);
    // The file, or a file inside the directory, is locked.
    virtual bool IsLocked(VfsEntry& entry);
    virtual bool IsPathOptionSet(VfsEntry& entry, uint32_t value);
    virtual bool SetFlags(VfsEntry& entry, uint32_t mask, uint32_t values);
    virtual bool CreateAsFile(VfsEntry& entry);
    virtual bool CreateAsDir(VfsEntry& entry) = 0;
    virtual bool Delete(VfsEntry& entry, bool recursive) = 0;
    // Delete with recursive set; true whatever Delete answered.
    virtual bool DeleteRecursive(VfsEntry& entry);
    virtual bool ResolveSymLink(VfsEntry& entry, VfsEntry& target);
    // Mode as FileLockMode bits.
    virtual bool Lock(VfsEntry& entry, int mode);
    virtual bool Copy(VfsEntry& source, VfsEntry& destination);
    virtual bool Move(VfsEntry& source, VfsEntry& destination);
    virtual FilePathExtendedInfo GetPathExtendedInfo(VfsEntry& entry);
    virtual bool ExistsWhenAllowed(VfsEntry& entry, int flag);
    // Appends records to `listing`; `counter` is passed along unread.
    virtual bool Enumerate(VfsEntry& entry, FileEntryInfoArray& listing, bool recursive, int* counter,
        uint32_t flags) = 0;
    virtual bool SyncEntry(VfsEntry& entry);
    virtual bool Exists(VfsEntry& entry) = 0;
};

// Owner of one opened file: its own copy of the entry and an open flag.
// Thread safety: one thread at a time.
class FileAccessor
{
public:
    FileAccessor();
    // Closes through the accessor handler when the open flag is set.
    virtual ~FileAccessor();
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    bool Open(const VfsEntry& entry, FilePermission mode, int options = 0);
    bool Open(const char* path, FilePermission mode, int options = 0);
    // True when never opened; otherwise the handler's answer. The open flag
    // stays set: a second Close finds nothing open.
    bool Close();
    bool Read(uint64_t size, void* buffer, uint64_t* read);
    bool Write(uint64_t size, const void* data, uint64_t* written);
    bool ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* read);
    bool WriteAt(uint64_t offset, uint64_t size, const void* data, uint64_t* written);
    bool Seek(int64_t offset, int origin);
    uint64_t GetPosition();
    bool SetLength(uint64_t length);
    uint64_t GetSize();
    VfsEntry& Entry() { return m_Entry; }

private:
    friend class VfsEntry;
    // Takes over `entry`'s open file (VfsEntry::Lock).
    void Adopt(VfsEntry& entry);

    VfsEntry m_Entry;
    bool m_IsOpen;
};

// Makes the memory file system ("mem:/") and the player data archive handler
// for the file system; the issues that bring those handlers install them.
struct MemoryFileSystemFactory
{
    FileSystemHandler* (*create)();
    void (*destroy)(FileSystemHandler* handler);
};
struct ArchiveFileSystemFactory
{
    // A new archive handler serving `prefix`.
    FileSystemHandler* (*create)(const char* prefix);
    // Mounts the archive file in the handler; false when it cannot.
    bool (*mountArchive)(FileSystemHandler* handler, const char* archivePath);
    void (*destroy)(FileSystemHandler* handler);
};

// The process's one mount table in front of the local handler.
// Thread safety: the mounted list is guarded by a recursive lock, so entries
// may be bound on any thread; mounting belongs to the main thread.
class VirtualFileSystem
{
public:
    VirtualFileSystem();
    ~VirtualFileSystem();
    VirtualFileSystem(const VirtualFileSystem&) = delete;
    VirtualFileSystem& operator=(const VirtualFileSystem&) = delete;

    // Newest mounted handler that claims the path, else the front handler.
    FileSystemHandler* FindHandler(const char* path);
    // The file system does not own mounted handlers; null is ignored.
    void Mount(FileSystemHandler* handler);
    // Removes every occurrence, keeping the order of the others.
    void Unmount(FileSystemHandler* handler);
    // Counts the request; the first one that finds the memory file system
    // mounts it. Null until a factory is installed.
    FileSystemHandler* GetMemoryFileSystem();
    int GetMemoryFileSystemRequestCount();

    // The path itself when a mounted handler calls it absolute, else the
    // local handler's absolute form.
    EngineString ToAbsolute(const char* path);
    bool IsAbsolute(const char* path);
    bool Delete(const char* path, bool recursive);
    bool Enumerate(const char* path, FileEntryInfoArray& listing, bool recursive, uint32_t flags);
    EngineString GetTemporaryPath();
    bool GetFreeSpace(const char* path, uint64_t* bytes);
    LocalFileSystemPosix* GetLocalHandler() { return m_LocalHandler; }
    FileSystemHandler* GetFrontHandler();

    // Serves `archivePath` (a full path) in front of the local disk. Nothing
    // happens when no file is there; a second mount and a failure print a
    // console line.
    void MountPlayerDataArchive(const char* prefix, const char* archivePath);

    // ToAbsolute on the one file system, for engine strings.
    static EngineString ToAbsolutePath(const char* path);

private:
    typedef std::vector<FileSystemHandler*, stl_allocator<FileSystemHandler*, kMemFile>> HandlerArray;

    FileSystemHandler* m_FrontHandler;
    LocalFileSystemPosix* m_LocalHandler;
    FileSystemHandler* m_PlayerDataArchive;
    HandlerChain* m_PlayerDataChain;
    FileSystemHandler* m_MemoryFileSystem;
    bool m_MemoryFileSystemMounted;
    HandlerArray m_Mounted;
    Mutex m_Mutex;
    int m_MemoryFileSystemRequests;
};

// Installed before the file system is created, or before the first request.
void SetMemoryFileSystemFactory(const MemoryFileSystemFactory* factory);
void SetArchiveFileSystemFactory(const ArchiveFileSystemFactory* factory);

// The one file system. GetVirtualFileSystem creates it on first use when
// start-up has not.
void CreateVirtualFileSystem();
void DestroyVirtualFileSystem();
VirtualFileSystem& GetVirtualFileSystem();

// The file system's part of the process-level initialisation and clean-up,
// run by the first record of the runtime initialise table (so before every
// other initialiser and after every other clean-up). The clean-up destroys
// the file system and empties the current directory.
void SetupVirtualFileSystem();
void CleanupVirtualFileSystem();

// The process-wide current directory that relative local paths resolve
// against; empty at start. SetCurrentDirectory stores at most
// VfsEntry::kMaxPathLength characters and answers the previous value.
EngineString GetCurrentDirectory();
EngineString SetCurrentDirectory(const char* path);
