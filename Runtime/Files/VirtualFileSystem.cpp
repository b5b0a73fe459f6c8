/*
 * Decides which handler serves a path and passes file calls on to it. An entry asks FindHandler
 * when its path is set: mounted handlers are tried first, newest to oldest, then the front
 * handler. The chosen handler's InitEntry does the binding; the entry's queries then go to its
 * handler, while a FileAccessor sends opening, reading and writing to the accessor handler.
 * SetupVirtualFileSystem installs the memory and archive factories before it creates the one
 * shared VirtualFileSystem. CleanupVirtualFileSystem destroys that object and empties the
 * process-wide current directory.
 */
#include "Runtime/Files/VirtualFileSystem.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Files/ArchiveFileSystem.h"
#include "Runtime/Files/HandlerChain.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"

namespace
{
// Only the pointers are kept, so an installed factory has to stay alive for as long as a handler
// made by it.
std::atomic<const MemoryFileSystemFactory*> s_MemoryFactory{nullptr};
std::atomic<const ArchiveFileSystemFactory*> s_ArchiveFactory{nullptr};
std::atomic<VirtualFileSystem*> s_FileSystem{nullptr};

Mutex& FileSystemCreationMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

// One buffer for the process, as the local handler reads it on every
// relative path; guarded because worker threads resolve paths too.
struct CurrentDirectory
{
    Mutex mutex;
    char path[VfsEntry::kMaxPathLength + 1] = {};
};

CurrentDirectory& GetCurrentDirectoryState()
{
    static CurrentDirectory s_Current;
    return s_Current;
}

bool IsAsciiEqualIgnoringCase(const char* a, const char* b)
{
    return StrICmp(a, b) == 0;
}
}

// ---- VfsEntry ----

// The path buffer is not cleared beyond its terminator: entries are made
// for every file access, and a kilobyte of zeroes each time shows.
VfsEntry::VfsEntry()
    : m_OpenFile(nullptr), m_Error(kFileSystemErrorNone), m_Handler(nullptr), m_AccessorHandler(nullptr)
{
    m_Path[0] = '\0';
}

VfsEntry::VfsEntry(const char* path) : VfsEntry()
{
    SetPath(path);
}

VfsEntry::VfsEntry(const VfsEntry& other) : VfsEntry()
{
    *this = other;
}

// Copies the path and the binding but not the open file, which would give one stream two owners;
// FileAccessor::Adopt is what moves a stream.
VfsEntry& VfsEntry::operator=(const VfsEntry& other)
{
    // Unbind would empty the path before it could be copied.
    if (this == &other)
        return *this;
    Unbind();
    CopyPath(other.m_Path);
    m_Handler = other.m_Handler;
    m_AccessorHandler = other.m_AccessorHandler;
    if (m_Handler != nullptr)
        m_Handler->InitEntry(*this);
    return *this;
}

VfsEntry::~VfsEntry()
{
    Unbind();
}

// ReleaseEntry runs first, while the path and handlers it may need are still set. What remains
// equals a default-constructed entry.
void VfsEntry::Unbind()
{
    if (m_Handler != nullptr)
        m_Handler->ReleaseEntry(*this);
    m_Handler = nullptr;
    m_AccessorHandler = nullptr;
    m_OpenFile = nullptr;
    m_Error = kFileSystemErrorNone;
    m_Path[0] = '\0';
}

// Longer paths are cut to kMaxPathLength characters, which leaves room for the terminator.
// Backslashes become "/", so "a\b" is kept as "a/b"; `path` must not be null.
void VfsEntry::CopyPath(const char* path)
{
    size_t length = strnlen(path, kMaxPathLength);
    memcpy(m_Path, path, length);
    m_Path[length] = '\0';
    for (char* p = m_Path; *p != '\0'; ++p)
    {
        if (*p == '\\')
            *p = '/';
    }
}

void VfsEntry::SetPath(const char* path)
{
    // This empties m_Path, so `path` must not point into this entry's own buffer.
    Unbind();
    if (path == nullptr)
        path = "";
    CopyPath(path);
    // Claims are decided on the path as the caller wrote it.
    FileSystemHandler* handler = GetVirtualFileSystem().FindHandler(path);
    // The handler is not stored here: binding is left to its InitEntry. An entry that stays
    // unbound answers false or 0 to its queries.
    if (handler != nullptr)
        handler->InitEntry(*this);
}

// The two may differ: queries about the path use the handler, while Size and FileAccessor's calls
// use the accessor handler.
void VfsEntry::SetHandlers(FileSystemHandler* handler, FileAccessorHandler* accessorHandler)
{
    m_Handler = handler;
    m_AccessorHandler = accessorHandler;
}

bool VfsEntry::Exists()
{
    return m_Handler != nullptr && m_Handler->Exists(*this);
}

bool VfsEntry::IsDir()
{
    return m_Handler != nullptr && m_Handler->IsDir(*this);
}

bool VfsEntry::Delete(bool recursive)
{
    return m_Handler != nullptr && m_Handler->Delete(*this, recursive);
}

bool VfsEntry::CreateAsDir()
{
    return m_Handler != nullptr && m_Handler->CreateAsDir(*this);
}

bool VfsEntry::SetFlags(uint32_t mask, uint32_t values)
{
    return m_Handler != nullptr && m_Handler->SetFlags(*this, mask, values);
}

bool VfsEntry::IsLocked()
{
    return m_Handler != nullptr && m_Handler->IsLocked(*this);
}

uint64_t VfsEntry::Size()
{
    return m_AccessorHandler != nullptr ? m_AccessorHandler->GetSize(*this) : 0;
}

bool VfsEntry::Lock(int mode, FileAccessor* out)
{
    if (m_Handler == nullptr || !m_Handler->Lock(*this, mode))
        return false;
    // A copy would leave two owners of one stream: it moves instead.
    if (out != nullptr && m_OpenFile != nullptr)
        out->Adopt(*this);
    return true;
}

// ---- Listing filters and prefix claims ----

bool IsExcludedFromListing(const char* name, bool isDirectory, uint32_t flags)
{
    if (flags == 0)
        return false;
    // Hidden means a leading dot; an empty name counts as visible. Files and directories have
    // separate bits, so either kind can be dropped alone.
    bool hidden = name[0] == '.';
    if (isDirectory)
    {
        if ((flags & kEnumerateSkipHiddenDirectories) && hidden)
            return true;
        if ((flags & kEnumerateSkipVisibleDirectories) && !hidden)
            return true;
    }
    else
    {
        if ((flags & kEnumerateSkipHiddenFiles) && hidden)
            return true;
        if ((flags & kEnumerateSkipVisibleFiles) && !hidden)
            return true;
    }
    size_t length = strlen(name);
    if (flags & kEnumerateSkipVersionControl)
    {
        // Any dot name goes, as do "cvs" in any case and names ending in "~". The length test
        // keeps an empty name from being read before its start.
        if (hidden || IsAsciiEqualIgnoringCase(name, "cvs") || (length > 0 && name[length - 1] == '~'))
            return true;
    }
    if ((flags & kEnumerateSkipTemporaryFiles) && !isDirectory && StrIEndsWith(name, length, ".tmp", 4))
        return true;
    return false;
}

// A plain comparison of characters, case included, that does not look for a component's end:
// "mem:" matches both "mem:/a" and "mem:a". An empty prefix matches every path but null.
bool PathBeginsWithPrefix(const char* path, const char* prefix)
{
    return path != nullptr && prefix != nullptr && strncmp(path, prefix, strlen(prefix)) == 0;
}

// The result points into `path`. A "/" anywhere wins over backslashes, so "a\b/c\d" gives "c\d"; a
// path ending in "/" gives an empty string.
const char* FindLastPathComponent(const char* path)
{
    if (path == nullptr)
        return nullptr;
    if (const char* slash = strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

// ---- FileSystemHandler defaults ----

bool FileSystemHandler::GetParentPath(const char*, EngineString&)
{
    return false;
}

const char* FileSystemHandler::GetLastPathComponent(const char*)
{
    return nullptr;
}

// Answers for handlers that do not override it. The error lets a caller tell an operation that is
// missing from one that answered false; a few of these defaults, such as SetFlags, leave it unset.
bool FileSystemHandler::IsPathAttributeSet(VfsEntry& entry)
{
    entry.m_Error = kFileSystemErrorNotSupported;
    return false;
}

bool FileSystemHandler::IsSymLink(VfsEntry& entry)
{
    entry.m_Error = kFileSystemErrorNotSupported;
    return false;
}

FileDateTime FileSystemHandler::GetLastModified(VfsEntry& entry)
{
    entry.m_Error = kFileSystemErrorNotSupported;
    FileDateTime time;
    time.Clear();
    return time;
}

bool FileSystemHandler::IsLocked(VfsEntry& entry)
{
    entry.m_Error = kFileSystemErrorNotSupported;
    return false;
}

bool FileSystemHandler::IsPathOptionSet(VfsEntry&, uint32_t)
{
    return false;
}

bool FileSystemHandler::SetFlags(VfsEntry&, uint32_t, uint32_t)
{
    return false;
}

bool FileSystemHandler::CreateAsFile(VfsEntry&)
{
    return false;
}

bool FileSystemHandler::DeleteRecursive(VfsEntry& entry)
{
    Delete(entry, true);
    return true;
}

bool FileSystemHandler::ResolveSymLink(VfsEntry& entry, VfsEntry&)
{
    entry.m_Error = kFileSystemErrorNotSupported;
    return false;
}

bool FileSystemHandler::Lock(VfsEntry& entry, int)
{
    entry.m_Error = kFileSystemErrorNotSupported;
    return false;
}

bool FileSystemHandler::Copy(VfsEntry& source, VfsEntry&)
{
    source.m_Error = kFileSystemErrorNotSupported;
    return false;
}

bool FileSystemHandler::Move(VfsEntry& source, VfsEntry&)
{
    source.m_Error = kFileSystemErrorNotSupported;
    return false;
}

FilePathExtendedInfo FileSystemHandler::GetPathExtendedInfo(VfsEntry&)
{
    return FilePathExtendedInfo{};
}

bool FileSystemHandler::ExistsWhenAllowed(VfsEntry& entry, int)
{
    entry.m_Error = kFileSystemErrorNotSupported;
    return false;
}

bool FileSystemHandler::SyncEntry(VfsEntry& entry)
{
    entry.m_Error = kFileSystemErrorNotSupported;
    return false;
}

// ---- FileAccessor ----

FileAccessor::FileAccessor() : m_IsOpen(false)
{
}

FileAccessor::~FileAccessor()
{
    if (m_IsOpen && m_Entry.AccessorHandler() != nullptr)
        m_Entry.AccessorHandler()->Close(m_Entry);
}

bool FileAccessor::Open(const VfsEntry& entry, FilePermission mode, int options)
{
    m_Entry = entry;
    m_Entry.m_OpenFile = nullptr;
    // Set before the handler is asked, so the destructor calls Close even after a failed open. A
    // handler's Close must accept an entry with no open file.
    m_IsOpen = true;
    return m_Entry.AccessorHandler() != nullptr && m_Entry.AccessorHandler()->Open(m_Entry, mode, options);
}

bool FileAccessor::Open(const char* path, FilePermission mode, int options)
{
    VfsEntry entry(path);
    return Open(entry, mode, options);
}

// Takes over the open stream of `entry`. A stream already held is closed first, since the
// assignment below would drop it.
void FileAccessor::Adopt(VfsEntry& entry)
{
    if (m_IsOpen && m_Entry.AccessorHandler() != nullptr)
        m_Entry.AccessorHandler()->Close(m_Entry);
    m_Entry = entry;
    FileAccessorHandler* opener = entry.AccessorHandler();
    // The assignment ran InitEntry, which may have chosen handlers anew; putting back the source's
    // makes sure the stream is closed by the handler that opened it.
    m_Entry.SetHandlers(entry.Handler(), opener);
    m_Entry.m_OpenFile = entry.m_OpenFile;
    entry.m_OpenFile = nullptr;
    m_IsOpen = true;
}

bool FileAccessor::Close()
{
    if (!m_IsOpen || m_Entry.AccessorHandler() == nullptr)
        return true;
    return m_Entry.AccessorHandler()->Close(m_Entry);
}

bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t* read)
{
    // Without an accessor handler this and the calls below in this class fail, or give 0, and
    // leave the caller's counts unwritten.
    if (m_Entry.AccessorHandler() == nullptr)
        return false;
    return m_Entry.AccessorHandler()->Read(m_Entry, size, buffer, read);
}

bool FileAccessor::Write(uint64_t size, const void* data, uint64_t* written)
{
    if (m_Entry.AccessorHandler() == nullptr)
        return false;
    return m_Entry.AccessorHandler()->Write(m_Entry, size, data, written);
}

bool FileAccessor::ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* read)
{
    if (m_Entry.AccessorHandler() == nullptr)
        return false;
    return m_Entry.AccessorHandler()->ReadAt(m_Entry, offset, size, buffer, read);
}

bool FileAccessor::WriteAt(uint64_t offset, uint64_t size, const void* data, uint64_t* written)
{
    if (m_Entry.AccessorHandler() == nullptr)
        return false;
    return m_Entry.AccessorHandler()->WriteAt(m_Entry, offset, size, data, written);
}

bool FileAccessor::Seek(int64_t offset, int origin)
{
    return m_Entry.AccessorHandler() != nullptr && m_Entry.AccessorHandler()->Seek(m_Entry, offset, origin);
}

uint64_t FileAccessor::GetPosition()
{
    return m_Entry.AccessorHandler() != nullptr ? m_Entry.AccessorHandler()->GetPosition(m_Entry) : 0;
}

bool FileAccessor::SetLength(uint64_t length)
{
    return m_Entry.AccessorHandler() != nullptr && m_Entry.AccessorHandler()->SetLength(m_Entry, length);
}

uint64_t FileAccessor::GetSize()
{
    return m_Entry.AccessorHandler() != nullptr ? m_Entry.AccessorHandler()->GetSize(m_Entry) : 0;
}

// ---- VirtualFileSystem ----

VirtualFileSystem::VirtualFileSystem()
    : m_FrontHandler(nullptr), m_LocalHandler(KEMRA_NEW(LocalFileSystemiPhone, kMemFile)()),
      m_PlayerDataArchive(nullptr), m_PlayerDataChain(nullptr), m_MemoryFileSystem(nullptr),
      m_MemoryFileSystemMounted(false), m_MemoryFileSystemRequests(0)
{
    // The local handler serves whatever no mount claims, until a player data archive puts a chain
    // in front.
    m_FrontHandler = m_LocalHandler;
    // The memory handler is made here but not mounted: until GetMemoryFileSystem is first called,
    // "mem:/" paths fall to the front handler.
    if (const MemoryFileSystemFactory* factory = s_MemoryFactory.load())
        m_MemoryFileSystem = factory->create();
}

VirtualFileSystem::~VirtualFileSystem()
{
    if (m_MemoryFileSystem != nullptr)
    {
        // Unmounted before it is destroyed, so m_Mounted does not keep a dead pointer.
        Unmount(m_MemoryFileSystem);
        // The factory installed now does the destroying, so it must match the one that made the
        // handler.
        if (const MemoryFileSystemFactory* factory = s_MemoryFactory.load())
            factory->destroy(m_MemoryFileSystem);
    }
    if (m_PlayerDataArchive != nullptr)
    {
        // The chain points to the archive and the local handler, so it goes before both. It is set
        // together with the archive, and one test covers the two.
        KEMRA_DELETE(m_PlayerDataChain, kMemFile);
        if (const ArchiveFileSystemFactory* factory = s_ArchiveFactory.load())
            factory->destroy(m_PlayerDataArchive);
    }
    KEMRA_DELETE(m_LocalHandler, kMemFile);
}

FileSystemHandler* VirtualFileSystem::FindHandler(const char* path)
{
    MutexAutoLock lock(m_Mutex);
    // Newest mount first, so a later handler can take paths from an earlier one. Testing before
    // decrementing lets an unsigned index stop at 0: two mounts give 1, then 0.
    for (size_t i = m_Mounted.size(); i-- > 0;)
    {
        if (m_Mounted[i]->IsHandled(path))
            return m_Mounted[i];
    }
    return m_FrontHandler;
}

FileSystemHandler* VirtualFileSystem::GetFrontHandler()
{
    MutexAutoLock lock(m_Mutex);
    return m_FrontHandler;
}

// The handler stays the caller's, who must Unmount it before destroying it.
void VirtualFileSystem::Mount(FileSystemHandler* handler)
{
    if (handler == nullptr)
        return;
    MutexAutoLock lock(m_Mutex);
    m_Mounted.push_back(handler);
}

void VirtualFileSystem::Unmount(FileSystemHandler* handler)
{
    MutexAutoLock lock(m_Mutex);
    m_Mounted.erase(std::remove(m_Mounted.begin(), m_Mounted.end(), handler), m_Mounted.end());
}

FileSystemHandler* VirtualFileSystem::GetMemoryFileSystem()
{
    MutexAutoLock lock(m_Mutex);
    ++m_MemoryFileSystemRequests;
    // A factory installed after the file system was made still gets its handler.
    if (m_MemoryFileSystem == nullptr)
    {
        if (const MemoryFileSystemFactory* factory = s_MemoryFactory.load())
            m_MemoryFileSystem = factory->create();
    }
    if (m_MemoryFileSystem != nullptr && !m_MemoryFileSystemMounted)
    {
        // Mount takes m_Mutex again, which works because the mutex is recursive. The flag keeps
        // later calls from adding a second entry.
        Mount(m_MemoryFileSystem);
        m_MemoryFileSystemMounted = true;
    }
    return m_MemoryFileSystem;
}

int VirtualFileSystem::GetMemoryFileSystemRequestCount()
{
    MutexAutoLock lock(m_Mutex);
    return m_MemoryFileSystemRequests;
}

bool VirtualFileSystem::IsAbsolute(const char* path)
{
    if (path == nullptr)
        path = "";
    {
        MutexAutoLock lock(m_Mutex);
        for (size_t i = m_Mounted.size(); i-- > 0;)
        {
            if (m_Mounted[i]->IsAbsolute(path))
                return true;
        }
    }
    return m_LocalHandler->IsAbsolute(path);
}

EngineString VirtualFileSystem::ToAbsolute(const char* path)
{
    if (path == nullptr)
        path = "";
    {
        MutexAutoLock lock(m_Mutex);
        for (size_t i = m_Mounted.size(); i-- > 0;)
        {
            // A path already absolute for a mounted handler, such as "mem:/a", comes back
            // unchanged. Anything else is resolved by the local handler alone, even with an
            // archive in the front chain.
            if (m_Mounted[i]->IsAbsolute(path))
                return EngineString(path);
        }
    }
    return m_LocalHandler->ToAbsolute(path);
}

EngineString VirtualFileSystem::ToAbsolutePath(const char* path)
{
    return GetVirtualFileSystem().ToAbsolute(path);
}

bool VirtualFileSystem::Delete(const char* path, bool recursive)
{
    VfsEntry entry(path);
    return entry.Delete(recursive);
}

bool VirtualFileSystem::Enumerate(const char* path, FileEntryInfoArray& listing, bool recursive, uint32_t flags)
{
    VfsEntry entry(path);
    if (entry.Handler() == nullptr)
        return false;
    int counter = 0;
    return entry.Handler()->Enumerate(entry, listing, recursive, &counter, flags);
}

EngineString VirtualFileSystem::GetTemporaryPath()
{
    return m_LocalHandler->GetTemporaryPath();
}

bool VirtualFileSystem::GetFreeSpace(const char* path, uint64_t* bytes)
{
    return m_LocalHandler->GetFreeSpace(path, bytes);
}

void VirtualFileSystem::MountPlayerDataArchive(const char* prefix, const char* archivePath)
{
    VfsEntry probe(archivePath);
    // No archive on disk is not an error: the call returns without a message.
    if (!m_LocalHandler->Exists(probe))
        return;
    if (m_PlayerDataArchive != nullptr)
    {
        ConsolePrintf("Player data archive is already mounted!\n");
        return;
    }
    const ArchiveFileSystemFactory* factory = s_ArchiveFactory.load();
    FileSystemHandler* archive = factory != nullptr ? factory->create(prefix) : nullptr;
    if (archive == nullptr || !factory->mountArchive(archive, archivePath))
    {
        ConsolePrintf("Failed to install Player data archive: %s!\n", archivePath);
        if (archive != nullptr)
            factory->destroy(archive);
        return;
    }
    HandlerChain* chain = KEMRA_NEW(HandlerChain, kMemFile)();
    chain->AddHandler(m_LocalHandler);
    chain->AddHandler(archive);
    // The chain is complete before it is published, and all three members change under one lock,
    // so FindHandler sees either the old front or the finished chain. Entries bound earlier keep
    // their handler.
    MutexAutoLock lock(m_Mutex);
    m_PlayerDataArchive = archive;
    m_PlayerDataChain = chain;
    m_FrontHandler = chain;
}

void SetMemoryFileSystemFactory(const MemoryFileSystemFactory* factory)
{
    s_MemoryFactory.store(factory);
}

void SetArchiveFileSystemFactory(const ArchiveFileSystemFactory* factory)
{
    s_ArchiveFactory.store(factory);
}

void CreateVirtualFileSystem()
{
    // Testing and creating under one mutex means two threads cannot each make a file system. The
    // release store pairs with the acquire loads, so whoever sees the pointer sees a built object.
    MutexAutoLock lock(FileSystemCreationMutex());
    if (s_FileSystem.load(std::memory_order_acquire) == nullptr)
        s_FileSystem.store(KEMRA_NEW(VirtualFileSystem, kMemFile)(), std::memory_order_release);
}

void DestroyVirtualFileSystem()
{
    MutexAutoLock lock(FileSystemCreationMutex());
    // Taken out before deletion, so later callers do not receive the dying object. References
    // handed out earlier are dead after this.
    VirtualFileSystem* fileSystem = s_FileSystem.exchange(nullptr, std::memory_order_acq_rel);
    KEMRA_DELETE(fileSystem, kMemFile);
}

VirtualFileSystem& GetVirtualFileSystem()
{
    VirtualFileSystem* fileSystem = s_FileSystem.load(std::memory_order_acquire);
    // Lets code that runs before SetupVirtualFileSystem use files. The pointer is read again
    // afterwards because another thread may have been the one to create it.
    if (fileSystem == nullptr)
    {
        CreateVirtualFileSystem();
        fileSystem = s_FileSystem.load(std::memory_order_acquire);
    }
    return *fileSystem;
}

void SetupVirtualFileSystem()
{
    // Before the file system exists, so that its constructor makes the
    // memory handler.
    SetMemoryFileSystemFactory(&GetMemoryFileSystemFactory());
    SetArchiveFileSystemFactory(&GetArchiveFileSystemFactory());
    CreateVirtualFileSystem();
}

void CleanupVirtualFileSystem()
{
    DestroyVirtualFileSystem();
    // The current directory lives outside the file system object, so it has to be emptied
    // separately.
    SetCurrentDirectory("");
}

EngineString GetCurrentDirectory()
{
    CurrentDirectory& current = GetCurrentDirectoryState();
    MutexAutoLock lock(current.mutex);
    // A copy made under the lock, so that a change on another thread is not seen half written.
    return EngineString(current.path);
}

// Returns the old directory so that the caller can put it back. Null empties it, and longer paths
// are cut to kMaxPathLength characters.
EngineString SetCurrentDirectory(const char* path)
{
    CurrentDirectory& current = GetCurrentDirectoryState();
    MutexAutoLock lock(current.mutex);
    EngineString previous(current.path);
    if (path == nullptr)
        path = "";
    size_t length = strnlen(path, VfsEntry::kMaxPathLength);
    memcpy(current.path, path, length);
    current.path[length] = '\0';
    return previous;
}

namespace
{
// Gives the record a function of the signature it takes; the argument is not used.
void SetupVirtualFileSystemRecord(void*)
{
    SetupVirtualFileSystem();
}

void CleanupVirtualFileSystemRecord(void*)
{
    CleanupVirtualFileSystem();
}

// Ordered before every other record: their initialisers may read files, and
// their clean-ups, which run first, may still close some.
RegisterRuntimeInitializeAndCleanup s_FileSystemRecord(SetupVirtualFileSystemRecord, CleanupVirtualFileSystemRecord,
    std::numeric_limits<int32_t>::min());
}
