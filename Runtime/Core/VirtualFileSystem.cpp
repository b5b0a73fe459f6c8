/*
 * Routes file operations by path: setting an entry's path binds it to one handler, which serves
 * that entry until it is rebound. Mounted handlers are asked first, and the local disk takes
 * whatever none of them claims. FileAccessor works on its own copy of an entry, whose m_OpenFile
 * holds the handler's open state between Open, ReadAt and Close. The mount table is one
 * process-wide object, and its mutex covers the table, not the file operations themselves.
 */
#include "Runtime/Core/VirtualFileSystem.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"

namespace
{
// The local disk through POSIX calls; relative paths resolve against the
// current directory.
class LocalFileSystemHandler : public FileSystemHandler
{
public:
    bool Open(VfsEntry& entry, FilePermission mode, int) override
    {
        // Indexed by FilePermission, so the order must follow the enum, and the range check below
        // must precede the lookup.
        static const int kFlags[] = {O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, O_RDWR | O_CREAT, O_WRONLY | O_CREAT | O_APPEND};
        if (mode < kReadPermission || mode > kAppendPermission)
            return false;
        int fd = open(entry.Path(), kFlags[mode] | O_CLOEXEC, 0644);
        if (fd < 0)
        {
            entry.m_Error = ErrorFromErrno(errno);
            return false;
        }
        // Stored plus one so that descriptor 0 does not look like null, which means nothing is
        // open. Descriptor() undoes this and turns null into -1.
        entry.m_OpenFile = reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1);
        return true;
    }

    bool ReadAt(VfsEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* read) override
    {
        uint64_t total = 0;
        int fd = Descriptor(entry);
        bool ok = fd >= 0;
        // pread may deliver less than asked, so it is repeated at the advanced offset until the
        // request is filled, the file ends or an error occurs.
        while (ok && total < size)
        {
            ssize_t got = pread(fd, static_cast<char*>(buffer) + total, size - total, static_cast<off_t>(offset + total));
            // Interrupted by a signal before any data arrived; the same range is asked for again.
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
            {
                // End of file counts as success with a short count: 100 bytes at offset 60 of an
                // 80-byte file give true and 20.
                ok = got == 0;
                break;
            }
            total += static_cast<uint64_t>(got);
        }
        // Also stored on failure, with the bytes that arrived before the error.
        if (read != nullptr)
            *read = total;
        return ok;
    }

    bool Close(VfsEntry& entry) override
    {
        int fd = Descriptor(entry);
        if (fd < 0)
            return true;
        // Cleared whatever close answers, so a second Close cannot hit a descriptor number that
        // has since been reused.
        entry.m_OpenFile = nullptr;
        return close(fd) == 0;
    }

    uint64_t GetSize(const VfsEntry& entry) override
    {
        struct stat info;
        // Asks by path, so the entry need not be open. A failed stat and an empty file both give
        // 0.
        return stat(entry.Path(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    }

    bool IsHandled(const char*) override { return true; }

    EngineString ToAbsolute(const char* path) override
    {
        if (path[0] == '/')
            return EngineString(path);
        char directory[PATH_MAX];
        if (getcwd(directory, sizeof(directory)) == nullptr)
            return EngineString(path);
        EngineString result(directory);
        // An empty path gives the directory without a trailing slash. Otherwise the parts are only
        // joined: "a/../b" under "/work" becomes "/work/a/../b".
        if (path[0] != '\0')
            result.append("/").append(path);
        return result;
    }

    bool IsAbsolute(const char* path) override { return path[0] == '/'; }

    bool IsDir(const VfsEntry& entry) override
    {
        struct stat info;
        // stat follows symbolic links, so a link to a directory counts as one.
        return stat(entry.Path(), &info) == 0 && S_ISDIR(info.st_mode);
    }

    bool CreateAsDir(VfsEntry& entry) override
    {
        if (mkdir(entry.Path(), 0755) == 0)
            return true;
        // Saved at once and restored last, so the caller sees mkdir's errno. A directory that
        // already exists fails here and is recorded as kFileSystemErrorOther.
        int cause = errno;
        entry.m_Error = ErrorFromErrno(cause);
        errno = cause;
        return false;
    }

    bool Exists(const VfsEntry& entry) override
    {
        struct stat info;
        return stat(entry.Path(), &info) == 0;
    }

private:
    static int Descriptor(const VfsEntry& entry)
    {
        return static_cast<int>(reinterpret_cast<intptr_t>(entry.m_OpenFile) - 1);
    }

    static uint32_t ErrorFromErrno(int cause)
    {
        if (cause == ENOENT)
            return kFileSystemErrorNotFound;
        if (cause == EACCES || cause == EPERM)
            return kFileSystemErrorAccessDenied;
        return kFileSystemErrorOther;
    }
};
}

VfsEntry::VfsEntry() : m_OpenFile(nullptr), m_Error(kFileSystemErrorNone), m_Path(), m_Handler(nullptr)
{
}

VfsEntry::VfsEntry(const char* path) : VfsEntry()
{
    SetPath(path);
}

VfsEntry::VfsEntry(const VfsEntry& other) : VfsEntry()
{
    *this = other;
}

VfsEntry& VfsEntry::operator=(const VfsEntry& other)
{
    // Without this, Unbind would empty the very path about to be copied.
    if (this == &other)
        return *this;
    Unbind();
    memcpy(m_Path, other.m_Path, sizeof(m_Path));
    // Only path and handler are taken over. The source's open file and error stay behind, so two
    // entries do not share one descriptor.
    m_Handler = other.m_Handler;
    if (m_Handler != nullptr)
        m_Handler->InitEntry(*this);
    return *this;
}

VfsEntry::~VfsEntry()
{
    Unbind();
}

void VfsEntry::Unbind()
{
    // Called first, while the path and m_OpenFile are still there for the handler to use.
    if (m_Handler != nullptr)
        m_Handler->ReleaseEntry(*this);
    m_Handler = nullptr;
    m_OpenFile = nullptr;
    m_Error = kFileSystemErrorNone;
    m_Path[0] = '\0';
}

void VfsEntry::SetPath(const char* path)
{
    // `path` must not point into this entry, since Unbind empties m_Path before it is read.
    Unbind();
    if (path == nullptr)
        path = "";
    // Bounded at 1039 characters, which leaves the last of the 1040 bytes for the terminator.
    size_t length = strnlen(path, kMaxPathLength);
    memcpy(m_Path, path, length);
    m_Path[length] = '\0';
    for (char* p = m_Path; *p != '\0'; ++p)
    {
        if (*p == '\\')
            *p = '/';
    }
    m_Handler = GetVirtualFileSystem().FindHandler(path);
    // No null check is needed, as FindHandler falls back to the local handler.
    m_Handler->InitEntry(*this);
}

bool VfsEntry::Exists() const
{
    return m_Handler != nullptr && m_Handler->Exists(*this);
}

bool VfsEntry::IsDir() const
{
    return m_Handler != nullptr && m_Handler->IsDir(*this);
}

bool VfsEntry::CreateAsDir()
{
    return m_Handler != nullptr && m_Handler->CreateAsDir(*this);
}

uint64_t VfsEntry::Size() const
{
    return m_Handler != nullptr ? m_Handler->GetSize(*this) : 0;
}

FileAccessor::FileAccessor() : m_IsOpen(false)
{
}

FileAccessor::~FileAccessor()
{
    if (m_IsOpen && m_Entry.Handler() != nullptr)
        m_Entry.Handler()->Close(m_Entry);
}

bool FileAccessor::Open(const VfsEntry& entry, FilePermission mode, int options)
{
    // Rebinds the entry without calling the handler's Close, so an earlier file must be closed
    // first.
    m_Entry = entry;
    m_Entry.m_OpenFile = nullptr;
    m_IsOpen = true;
    return m_Entry.Handler() != nullptr && m_Entry.Handler()->Open(m_Entry, mode, options);
}

bool FileAccessor::Close()
{
    if (!m_IsOpen || m_Entry.Handler() == nullptr)
        return true;
    // m_IsOpen stays set, so a second Close or the destructor reaches the handler again. Handlers
    // must therefore accept an entry with no open file.
    return m_Entry.Handler()->Close(m_Entry);
}

bool FileAccessor::ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* read)
{
    if (m_Entry.Handler() == nullptr)
    {
        if (read != nullptr)
            *read = 0;
        return false;
    }
    return m_Entry.Handler()->ReadAt(m_Entry, offset, size, buffer, read);
}

VirtualFileSystem::VirtualFileSystem()
    : m_LocalHandler(KEMRA_NEW(LocalFileSystemHandler, kMemFile)()), m_Mounted(), m_MountedCount(0)
{
}

VirtualFileSystem::~VirtualFileSystem()
{
    KEMRA_DELETE(m_LocalHandler, kMemFile);
}

FileSystemHandler* VirtualFileSystem::FindHandler(const char* path)
{
    // Entries keep the returned pointer after the lock is released, so a handler must outlive the
    // entries bound to it.
    MutexAutoLock lock(m_Mutex);
    for (int i = m_MountedCount - 1; i >= 0; --i)
    {
        if (m_Mounted[i]->IsHandled(path))
            return m_Mounted[i];
    }
    return m_LocalHandler;
}

void VirtualFileSystem::Mount(FileSystemHandler* handler)
{
    if (handler == nullptr)
        return;
    MutexAutoLock lock(m_Mutex);
    if (m_MountedCount == kMaxMounted)
    {
        // A seventeenth handler is logged and dropped; the table stays as it was.
        LogError("Too many file system handlers mounted");
        return;
    }
    m_Mounted[m_MountedCount++] = handler;
}

void VirtualFileSystem::Unmount(FileSystemHandler* handler)
{
    MutexAutoLock lock(m_Mutex);
    // Compacts in place and keeps the order, because position decides precedence. Every occurrence
    // goes: removing A from {A, B, A} leaves {B}. An unknown handler changes nothing.
    int kept = 0;
    for (int i = 0; i < m_MountedCount; ++i)
    {
        if (m_Mounted[i] != handler)
            m_Mounted[kept++] = m_Mounted[i];
    }
    m_MountedCount = kept;
}

EngineString VirtualFileSystem::ToAbsolutePath(const char* path)
{
    if (path == nullptr)
        path = "";
    VirtualFileSystem& fileSystem = GetVirtualFileSystem();
    {
        MutexAutoLock lock(fileSystem.m_Mutex);
        for (int i = fileSystem.m_MountedCount - 1; i >= 0; --i)
        {
            if (fileSystem.m_Mounted[i]->IsAbsolute(path))
                return EngineString(path);
        }
    }
    // Outside the lock's block, so looking up the current directory does not hold up other users
    // of the table.
    return fileSystem.m_LocalHandler->ToAbsolute(path);
}

VirtualFileSystem& GetVirtualFileSystem()
{
    // Never destroyed: entries may be released by static destructors.
    static VirtualFileSystem* s_FileSystem = KEMRA_NEW(VirtualFileSystem, kMemFile)();
    return *s_FileSystem;
}

void SetupVirtualFileSystem()
{
    // Called for its side effect: the object is constructed at this point of startup unless
    // something used it earlier.
    GetVirtualFileSystem();
}
