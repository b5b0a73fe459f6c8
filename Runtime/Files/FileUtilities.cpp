/*
 * Reads, writes and queries files by path, mostly by binding a short-lived entry and letting its
 * handler do the work. File is the longer-lived form: it owns an entry and an accessor, which are
 * created together in Open and freed together in CloseFileAccessor. Whole-file writes all pass
 * through WriteFileInPieces, which splits by handler: local files are built in a temporary sibling
 * and renamed over the target, others are written directly through an accessor. The producer
 * callback sees only an appender, so it works the same on both routes.
 */
#include "Runtime/Files/FileUtilities.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Files/LocalFileSystem.h"

namespace
{
// write may take fewer bytes than asked, so the loop moves on by what was accepted: if 4 of 10
// bytes go out, the next call starts at byte 4 with 6 left. A call interrupted by a signal is
// repeated, and a zero count is a failure so that the loop cannot spin.
bool WriteAll(int fd, const void* data, uint64_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<uint64_t>(written);
    }
    return true;
}

// A sibling of `path` that did not exist, opened for writing.
int CreateSiblingTemporary(const char* path, EngineString& temporary)
{
    static unsigned s_Counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        // Process id and counter keep names apart between processes and threads: for a.txt in
        // process 812 the first is a.txt.812.0.tmp. The name extends the target's own path, so
        // both share a directory and the later rename does not cross file systems.
        temporary = FormatString("%s.%d.%u.tmp", path, static_cast<int>(getpid()),
            __atomic_fetch_add(&s_Counter, 1u, __ATOMIC_RELAXED));
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // O_EXCL makes open fail with EEXIST when the name is taken, and only that is worth
        // another number. Other errors, such as a missing directory, would repeat and are returned
        // at once.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The bytes `produce` appends become the file at `path` only once all of
// them are written and closed.
bool ReplaceFile(const char* path, const FileByteProducer& produce)
{
    EngineString temporary;
    int fd = CreateSiblingTemporary(path, temporary);
    if (fd < 0)
        return false;
    // The replacement keeps the permissions of the file it replaces.
    struct stat old;
    // The mode given to open is cut by the umask, so the old bits are set explicitly; the mask
    // strips the file type from st_mode. With no old file the default mode stays.
    if (stat(path, &old) == 0)
        fchmod(fd, old.st_mode & 07777);
    bool written = produce([fd](const void* data, uint64_t size) { return WriteAll(fd, data, size); });
    // Closing comes before the rename and its result counts, because some file systems report a
    // failed write only here. It also runs when the producer failed, so the descriptor is not
    // leaked.
    bool closed = close(fd) == 0;
    // The rename swaps the finished file in as one step, so a reader of the path finds either the
    // old bytes or the new ones. It is reached only if writing and closing succeeded.
    if (!written || !closed || rename(temporary.c_str(), path) != 0)
    {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool WriteLocalFileReplacing(const char* requested, const FileByteProducer& produce)
{
    // Through a link the file it names is replaced, and the link stays.
    const char* path = requested;
    char resolved[PATH_MAX];
    struct stat link;
    if (lstat(requested, &link) == 0 && S_ISLNK(link.st_mode) && realpath(requested, resolved) != nullptr)
        path = resolved;
    return ReplaceFile(path, produce);
}
}

File::File() : m_Entry(nullptr), m_Accessor(nullptr), m_Position(0)
{
}

File::~File()
{
    CloseFileAccessor(*this);
}

bool File::Open(const char* path, FilePermission mode, int flags)
{
    VfsEntry entry(path);
    return Open(entry, mode, flags);
}

bool File::Open(const VfsEntry& entry, FilePermission mode, int flags)
{
    if (m_Entry != nullptr || m_Accessor != nullptr)
        CloseFileAccessor(*this);
    m_Position = 0;
    m_Entry = KEMRA_NEW(VfsEntry, kMemResource)(entry);
    m_Accessor = KEMRA_NEW(FileAccessor, kMemResource)();
    int attempts = (flags & kFileFlagRetryOpen) ? kRetryAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        // The first attempt does not wait, so five failed attempts sleep four times, 0.8 seconds
        // in total.
        if (attempt > 0)
            Thread::Sleep(kRetryDelaySeconds);
        if (m_Accessor->Open(*m_Entry, mode))
            return true;
    }
    CloseFileAccessor(*this);
    return false;
}

uint64_t File::ReadAt(uint64_t offset, void* buffer, uint64_t size)
{
    uint64_t read = 0;
    if (m_Accessor != nullptr)
        m_Accessor->ReadAt(offset, size, buffer, &read);
    // A failed read still moves the position to the offset; 30 bytes read at offset 100 leave it
    // at 130.
    m_Position = offset + read;
    return read;
}

uint64_t File::Read(void* buffer, uint64_t size)
{
    uint64_t read = 0;
    if (m_Accessor != nullptr)
        m_Accessor->Read(size, buffer, &read);
    m_Position += read;
    return read;
}

bool File::Write(const void* data, uint64_t size)
{
    if (m_Accessor == nullptr)
        return false;
    uint64_t written = 0;
    bool ok = m_Accessor->Write(size, data, &written);
    // A short write still counts: 10 of 16 bytes move the position by 10 although the answer is
    // false.
    m_Position += written;
    return ok && written == size;
}

uint64_t File::GetSize()
{
    return m_Entry != nullptr && m_Entry->Handler() != nullptr ? m_Entry->Handler()->GetSize(*m_Entry) : 0;
}

bool File::Lock(int mode)
{
    return m_Entry != nullptr && m_Entry->Handler() != nullptr && m_Entry->Handler()->Lock(*m_Entry, mode);
}

bool CloseFileAccessor(File& file)
{
    bool result = true;
    if (file.m_Accessor != nullptr && !file.m_Accessor->Close())
    {
        // The message needs the path, which lives in the entry, so it is logged before the entry
        // is freed.
        LogString(ConcatCStrings("Closing file ", file.GetPath()).c_str(), 0, __FILE__, __LINE__, kLogModeError);
        result = false;
    }
    KEMRA_DELETE(file.m_Accessor, kMemResource);
    KEMRA_DELETE(file.m_Entry, kMemResource);
    file.m_Accessor = nullptr;
    file.m_Entry = nullptr;
    file.m_Position = 0;
    return result;
}

bool IsDirectoryCreated(const char* path)
{
    VfsEntry entry(VirtualFileSystem::ToAbsolutePath(path).c_str());
    return entry.DirectoryExists();
}

bool IsFileCreated(const char* path)
{
    VfsEntry entry(VirtualFileSystem::ToAbsolutePath(path).c_str());
    // Exists is true for directories as well, hence the separate IsDir test.
    return !entry.IsDir() && entry.Exists();
}

bool EnumerateDirectory(const char* path, uint32_t flags, EnumeratedPaths& out)
{
    VfsEntry entry(path);
    if (entry.Handler() == nullptr)
        return true;
    FileEntryInfoArray listing;
    int counter = 0;
    entry.Handler()->Enumerate(entry, listing, false, &counter, flags);
    for (const FileEntryInfo& record : listing)
        out.insert(EngineString(record.m_Path));
    return true;
}

bool ReadTextFile(EngineString& out, const char* path)
{
    VfsEntry entry(path);
    uint64_t size = entry.Size();
    FileAccessor accessor;
    if (!accessor.Open(entry, kReadPermission))
        return false;
    out.resize(static_cast<size_t>(size));
    uint64_t read = 0;
    // An empty file succeeds without a read. The size was taken before opening, so bytes added
    // since then are not included, while a file that shrank reads short and fails.
    bool ok = size == 0 || accessor.Read(size, out.data(), &read);
    accessor.Close();
    if (ok && read == size)
        return true;
    out.clear();
    return false;
}

bool WriteBytesToFile(const void* data, uint64_t size, const char* path)
{
    // The whole buffer goes out in one append; a size of zero still produces an empty local file.
    return WriteFileInPieces(path, [data, size](const FileByteAppender& append) { return append(data, size); });
}

bool WriteFileInPieces(const char* path, const FileByteProducer& produce)
{
    VfsEntry entry(path);
    // Only the local handler gets the replace-by-rename route. Elsewhere the target itself is open
    // while the producer runs, so a failure can leave it partly written.
    if (entry.Handler() == GetVirtualFileSystem().GetLocalHandler())
        return WriteLocalFileReplacing(entry.Path(), produce);
    FileAccessor accessor;
    if (!accessor.Open(entry, kWritePermission))
        return false;
    bool ok = produce([&accessor](const void* data, uint64_t size) {
        uint64_t written = 0;
        return accessor.Write(size, data, &written) && written == size;
    });
    // Close stands first so that && cannot skip it when the producer failed.
    return accessor.Close() && ok;
}

bool ReadBytesFromFile(const char* path, void* buffer, uint64_t offset, uint64_t size)
{
    FileAccessor accessor;
    if (!accessor.Open(path, kReadPermission))
        return false;
    uint64_t read = 0;
    bool ok = accessor.ReadAt(offset, size, buffer, &read);
    accessor.Close();
    return ok && read == size;
}

bool ReadFileRange(const char* path, void* destination, uint64_t position, uint64_t length)
{
    return ReadBytesFromFile(path, destination, position, length);
}

bool DeleteFileOrDirectory(const char* path)
{
    VfsEntry entry(path);
    return entry.Delete(true);
}

bool CreateDirectory(const char* path)
{
    EngineString absolute = VirtualFileSystem::ToAbsolutePath(path);
    VfsEntry entry(absolute.c_str());
    if (entry.Exists())
        return entry.IsDir();
    // Cleared so that a failure which sets no errno does not print the reason of an earlier,
    // unrelated call.
    errno = 0;
    if (entry.CreateAsDir())
        return true;
    // Saved at once, since the calls that print the message may change errno.
    int cause = errno;
    ConsolePrintf("CreateDirectory '%s' failed: %s\n", absolute.c_str(), strerror(cause));
    return false;
}

uint64_t GetFileLength(const char* path)
{
    VfsEntry entry(path);
    return entry.Handler() != nullptr ? entry.Handler()->GetSize(entry) : 0;
}

bool SetFileFlags(const char* path, uint32_t mask, uint32_t values)
{
    VfsEntry entry(path);
    return entry.SetFlags(mask, values);
}

bool IsFileLocked(const char* path)
{
    VfsEntry entry(path);
    return entry.IsLocked();
}

void SetCurrentDirectoryToDataFolder(const char* path)
{
    SetCurrentDirectory(path);
}

void ResetCurrentDirectory()
{
    SetCurrentDirectory("");
}
