/*
 * Carries out file operations on the local disk, keeping each open file as a stdio stream in a
 * small record that the entry points to. Open makes the record, and Close or ReleaseEntry frees
 * it. Queries about a path, such as size or existence, go to the system by name and need no open
 * stream. Positioned reads bypass the stream and only note where it should stand, so code that
 * depends on the position must settle that note first. Folder walks carry a stack of the folders
 * above them, which stops links from leading them in circles.
 */
#include "Runtime/Files/LocalFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LocalFileSystemHooks.h"

// The folders (device and inode) on the way from where a walk started down
// to where it is now; a link that leads back up is not followed again.
struct DescentStack
{
    struct Identity
    {
        dev_t device;
        ino_t inode;
    };
    std::vector<Identity, stl_allocator<Identity, kMemFile>> folders;

    // Device and inode together identify a folder whatever path led to it. Only folders on the
    // current way down are held, so one reached by two separate links is still walked twice.
    // Example: in a walk of /a, a link /a/b/up to /a matches the first identity pushed and is not
    // entered.
    bool Contains(const struct stat& info) const
    {
        for (const Identity& folder : folders)
        {
            if (folder.device == info.st_dev && folder.inode == info.st_ino)
                return true;
        }
        return false;
    }
    void Push(const struct stat& info) { folders.push_back(Identity{info.st_dev, info.st_ino}); }
    void Pop() { folders.pop_back(); }
};

namespace
{
constexpr uint64_t kCopyChunkSize = 65536;
constexpr size_t kSymLinkBufferSize = 1024;

// A function-local static is built on first use, so the lock is ready even when a static
// initialiser in another file asks for the path.
Mutex& ApplicationPathMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}
// Guarded by ApplicationPathMutex. Empty until SetLocalApplicationPath is called; the extra byte
// holds the terminator.
char s_ApplicationPath[VfsEntry::kMaxPathLength + 1];

// Zero maps to no error, so callers that know a call failed pass EIO in place of a zero errno;
// otherwise the failure would be stored as success. EIO and EINVAL both end in the default case.
uint32_t ErrorFromErrno(int cause)
{
    switch (cause)
    {
        case 0:
            return kFileSystemErrorNone;
        case EPERM:
        case EACCES:
            return kFileSystemErrorAccessDenied;
        case ENOENT:
            return kFileSystemErrorNotFound;
        case EXDEV:
            return kFileSystemErrorCrossDevice;
        default:
            return kFileSystemErrorOther;
    }
}

// An open file of this handler: its stream, and where the stream must stand
// before its position is next used. A positioned read goes to the descriptor
// and only notes the position past what it read; the stream is moved there
// when a plain read, a write, a relative seek or a position query comes, so
// a run of positioned reads makes one call to the system each.
struct LocalOpenFile
{
    FILE* stream;
    // -1 when the stream stands where it should.
    int64_t pendingPosition;
};

// m_OpenFile is untyped; the cast holds only for entries this handler opened.
LocalOpenFile* OpenFileOf(const VfsEntry& entry)
{
    return static_cast<LocalOpenFile*>(entry.m_OpenFile);
}

// The stream as it stands, for what does not depend on its position.
FILE* RawStream(const VfsEntry& entry)
{
    LocalOpenFile* file = OpenFileOf(entry);
    return file != nullptr ? file->stream : nullptr;
}

// The stream, first moved to where the last positioned read left it; null
// (with the entry's error) when it cannot be moved there.
FILE* Stream(VfsEntry& entry)
{
    LocalOpenFile* file = OpenFileOf(entry);
    if (file == nullptr)
        return nullptr;
    if (file->pendingPosition >= 0)
    {
        // On failure the pending position is kept, so the next call tries the same move again
        // instead of working from the wrong place.
        if (fseeko(file->stream, static_cast<off_t>(file->pendingPosition), SEEK_SET) != 0)
        {
            entry.m_Error = ErrorFromErrno(errno != 0 ? errno : EIO);
            return nullptr;
        }
        file->pendingPosition = -1;
    }
    return file->stream;
}

// A null stream gives a null record, so a null m_OpenFile is the one sign that an entry is not
// open.
LocalOpenFile* WrapStream(FILE* stream)
{
    return stream != nullptr ? KEMRA_NEW(LocalOpenFile, kMemFile)(LocalOpenFile{stream, -1}) : nullptr;
}

// Closes the stream and frees the record; fclose's answer.
int CloseOpenFile(VfsEntry& entry)
{
    // The entry must hold a record; callers check first. The record is freed even when fclose
    // reports an error, because the stream is gone either way and must not be used again.
    LocalOpenFile* file = OpenFileOf(entry);
    entry.m_OpenFile = nullptr;
    const int result = fclose(file->stream);
    KEMRA_DELETE(file, kMemFile);
    return result;
}

// An origin that is neither current nor end counts as the start of the file.
int SeekOrigin(int origin)
{
    switch (origin)
    {
        case kSeekCurrent:
            return SEEK_CUR;
        case kSeekEnd:
            return SEEK_END;
        default:
            return SEEK_SET;
    }
}

// Read-write without ever truncating: a file that exists but cannot be
// opened for both stays as it is; only a missing one is created.
FILE* OpenReadWriteStream(const char* path)
{
    // O_CREAT makes the missing file here because the "r+b" mode below neither creates nor
    // truncates. O_CLOEXEC keeps the descriptor from passing to programs the process starts.
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    FILE* stream = fdopen(fd, "r+b");
    if (stream == nullptr)
    {
        // A failed fdopen leaves the descriptor open, so it is closed here. That close may change
        // errno, hence the saved cause, which Open turns into the entry's error.
        int cause = errno;
        close(fd);
        errno = cause;
    }
    return stream;
}

FILE* OpenStream(const char* path, FilePermission mode)
{
    switch (mode)
    {
        case kReadPermission:
            return fopen(path, "rbe");
        case kWritePermission:
            return fopen(path, "wbe");
        case kReadWritePermission:
            return OpenReadWriteStream(path);
        case kAppendPermission:
        {
            // Moving to the end at once makes a position query before the first write give the
            // file's length. A target that cannot seek, such as a pipe, is refused.
            FILE* stream = fopen(path, "abe");
            if (stream != nullptr && fseeko(stream, 0, SEEK_END) != 0)
            {
                int cause = errno;
                fclose(stream);
                errno = cause;
                return nullptr;
            }
            return stream;
        }
    }
    errno = EINVAL;
    return nullptr;
}

// Compares what the paths lead to, not their spelling, so symbolic and hard links to one file
// match. If either path is missing the answer is false, which lets Copy create a new destination.
bool SameFile(const char* a, const char* b)
{
    struct stat first;
    struct stat second;
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
        first.st_ino == second.st_ino;
}
}

LocalFileSystemPosix::LocalFileSystemPosix()
{
}

LocalFileSystemPosix::~LocalFileSystemPosix()
{
}

bool LocalFileSystemPosix::Open(VfsEntry& entry, FilePermission mode, int)
{
    // Opening again must not strand the stream the entry still holds.
    ReleaseEntry(entry);
    // Cleared so that a failure that sets no errno is stored as EIO and not as some older error.
    errno = 0;
    FILE* stream = OpenStream(entry.Path(), mode);
    // The entry is bound to this handler even when opening failed. With no record behind it, later
    // reads and writes return false.
    entry.SetHandlers(this, this);
    entry.m_OpenFile = WrapStream(stream);
    entry.m_Error = stream != nullptr ? kFileSystemErrorNone : ErrorFromErrno(errno != 0 ? errno : EIO);
    return entry.m_Error == kFileSystemErrorNone;
}

bool LocalFileSystemPosix::ReadAt(VfsEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* read)
{
    LocalOpenFile* file = OpenFileOf(entry);
    if (file == nullptr)
        return false;
    // Taken without settling the pending position, since pread gets its offset explicitly and does
    // not move the descriptor.
    FILE* stream = file->stream;
    if (read != nullptr)
        *read = 0;
    // Offsets beyond off_t would turn negative in the casts below, and a negative pending position
    // reads as "none".
    if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
    {
        entry.m_Error = ErrorFromErrno(EINVAL);
        return false;
    }
    // Read from the descriptor at the offset, without the stream's buffer in
    // between: a seek and a buffered read would make two or three calls to
    // the system and copy the tail of each block twice. Bytes the stream has
    // yet to write go out first; afterwards the stream counts as standing
    // past what was read, where a seek and a read would have left it.
    if (__fpending(stream) != 0 && fflush(stream) != 0)
    {
        entry.m_Error = ErrorFromErrno(errno != 0 ? errno : EIO);
        return false;
    }
    const int descriptor = fileno(stream);
    // One call asks for at most 1 GiB, which fits a 32-bit ssize_t and stays below the limit Linux
    // puts on a single read. A 3 GiB request therefore takes at least three calls.
    constexpr uint64_t kLargestCall = uint64_t(1) << 30;
    uint64_t count = 0;
    int error = 0;
    // pread may return less than asked, so the loop runs until the request is filled, the file
    // ends or an error comes. Example: 50 bytes at offset 100 of a 120-byte file give 20, then 0;
    // the count is 20, the pending position 120 and the result true.
    while (count < size)
    {
        const uint64_t want = std::min(size - count, kLargestCall);
        const ssize_t got = pread(descriptor, static_cast<char*>(buffer) + count, static_cast<size_t>(want),
            static_cast<off_t>(offset + count));
        // A signal interrupted the call before any data came; the same range is asked for again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            error = errno != 0 ? errno : EIO;
            break;
        }
        if (got == 0)
            break;
        count += static_cast<uint64_t>(got);
    }
    if (read != nullptr)
        *read = count;
    // Set after an error too: a following plain read goes on behind the bytes that did arrive.
    file->pendingPosition = static_cast<int64_t>(offset + count);
    entry.m_Error = ErrorFromErrno(error);
    return entry.m_Error == kFileSystemErrorNone;
}

bool LocalFileSystemPosix::Read(VfsEntry& entry, uint64_t size, void* buffer, uint64_t* read)
{
    FILE* stream = Stream(entry);
    if (stream == nullptr)
        return false;
    // The end-of-file and error marks stick to a stream. Without clearing them, an earlier error
    // would make the ferror test below fail a good read.
    clearerr(stream);
    size_t count = fread(buffer, 1, static_cast<size_t>(size), stream);
    if (read != nullptr)
        *read = count;
    if (ferror(stream))
    {
        entry.m_Error = ErrorFromErrno(errno != 0 ? errno : EIO);
        return false;
    }
    entry.m_Error = kFileSystemErrorNone;
    // A short read still counts as success; only a read that yields no bytes is false, which
    // includes a request for zero bytes.
    return count > 0;
}

bool LocalFileSystemPosix::WriteAt(VfsEntry& entry, uint64_t offset, uint64_t size, const void* data,
    uint64_t* written)
{
    LocalOpenFile* file = OpenFileOf(entry);
    if (file == nullptr)
        return false;
    if (fseeko(file->stream, static_cast<off_t>(offset), SEEK_SET) != 0)
    {
        entry.m_Error = ErrorFromErrno(errno);
        if (written != nullptr)
            *written = 0;
        return false;
    }
    // The stream already stands at the new offset. If an older pending position stayed, Write
    // would settle it and put the data there: with 120 pending and a write at 10, the bytes would
    // land at 120.
    file->pendingPosition = -1;
    return Write(entry, size, data, written);
}

bool LocalFileSystemPosix::Write(VfsEntry& entry, uint64_t size, const void* data, uint64_t* written)
{
    FILE* stream = Stream(entry);
    if (stream == nullptr)
        return false;
    clearerr(stream);
    // Success means the stream took the bytes; they may still sit in its buffer. A full disk can
    // therefore first show in a later flush or in Close.
    size_t count = fwrite(data, 1, static_cast<size_t>(size), stream);
    if (written != nullptr)
        *written = count;
    entry.m_Error = ferror(stream) ? ErrorFromErrno(errno != 0 ? errno : EIO) : kFileSystemErrorNone;
    return entry.m_Error == kFileSystemErrorNone;
}

bool LocalFileSystemPosix::Close(VfsEntry& entry)
{
    // Closing an entry that is not open succeeds, so Close may be called twice.
    if (OpenFileOf(entry) == nullptr)
        return true;
    entry.m_Error = kFileSystemErrorNone;
    // fclose writes out what is still buffered, so its failure can mean lost data and is reported
    // to the caller.
    if (CloseOpenFile(entry) != 0)
    {
        entry.m_Error = ErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool LocalFileSystemPosix::Seek(VfsEntry& entry, int64_t offset, int origin)
{
    const int whence = SeekOrigin(origin);
    // Only a relative seek needs the stream where it should stand.
    FILE* stream = whence == SEEK_CUR ? Stream(entry) : RawStream(entry);
    if (stream == nullptr || fseeko(stream, static_cast<off_t>(offset), whence) != 0)
        return false;
    // Dropped only after the seek worked; a failed absolute seek leaves the pending position in
    // force. Example: with 120 pending, a relative seek of -20 first settles at 120, then ends at
    // 100.
    OpenFileOf(entry)->pendingPosition = -1;
    return true;
}

uint64_t LocalFileSystemPosix::GetPosition(VfsEntry& entry)
{
    LocalOpenFile* file = OpenFileOf(entry);
    if (file == nullptr)
        return 0;
    // Answered from the note without moving the stream, so asking for the position between
    // positioned reads costs no system call.
    if (file->pendingPosition >= 0)
        return static_cast<uint64_t>(file->pendingPosition);
    off_t position = ftello(file->stream);
    return position < 0 ? 0 : static_cast<uint64_t>(position);
}

bool LocalFileSystemPosix::SetLength(VfsEntry& entry, uint64_t length)
{
    // Buffered bytes of our own stream must land before the cut.
    if (FILE* stream = RawStream(entry))
        fflush(stream);
    // Works by path, so the entry need not be open. A longer length extends the file with zero
    // bytes.
    return truncate(entry.Path(), static_cast<off_t>(length)) == 0;
}

uint64_t LocalFileSystemPosix::GetSize(VfsEntry& entry)
{
    // Asks the disk, so bytes still in a stream's buffer are not counted. Zero stands for an empty
    // file and for a missing one alike; use Exists to tell them apart.
    struct stat info;
    return stat(entry.Path(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

bool LocalFileSystemPosix::IsAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

EngineString LocalFileSystemPosix::ToAbsolute(const char* path)
{
    if (path == nullptr)
        path = "";
    if (IsAbsolute(path))
        return EngineString(path);
    // Only the tilde is replaced: with the home directory /home/u, "~/saves" becomes
    // "/home/u/saves".
    if (path[0] == '~')
    {
        EngineString result = GetHomeDirectory();
        result.append(path + 1);
        return result;
    }
    return AppendPathName(GetCurrentDirectory(), path);
}

EngineString LocalFileSystemPosix::GetHomeDirectory()
{
    // Held through the whole lookup, because the cached string is both read and filled here.
    // Results are returned as copies, so callers need no lock.
    MutexAutoLock lock(m_HomeMutex);
    if (!m_HomeDirectory.empty())
        return m_HomeDirectory;
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] != '\0')
    {
        m_HomeDirectory = home;
        return m_HomeDirectory;
    }
    // Without a usable HOME the password database is asked. The system may give no size hint, in
    // which case 16384 bytes are used.
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    size_t bufferSize = suggested > 0 ? static_cast<size_t>(suggested) : 16384;
    char* buffer = static_cast<char*>(KEMRA_MALLOC(kMemFile, bufferSize));
    struct passwd record;
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &record, buffer, bufferSize, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr)
        m_HomeDirectory = found->pw_dir;
    // The strings in the record point into this buffer, so it may be freed only after pw_dir has
    // been copied.
    KEMRA_FREE(kMemFile, buffer);
    return m_HomeDirectory;
}

// The handler check matters because another handler may keep a different kind of object in
// m_OpenFile. The result of closing is dropped here, so a caller who must know that its writes
// succeeded has to call Close.
void LocalFileSystemPosix::ReleaseEntry(VfsEntry& entry)
{
    // A stream still open here belongs to an entry nobody will close (a lock
    // left held on an error path): close it so the descriptor and the lock go.
    if (entry.m_OpenFile != nullptr && entry.AccessorHandler() == this)
        CloseOpenFile(entry);
}

bool LocalFileSystemPosix::GetParentPath(const char* path, EngineString& parent)
{
    if (path == nullptr)
        return false;
    // Works on a copy in which backslashes count as slashes and trailing slashes are dropped.
    // "a\b/" gives "a"; "/a" gives an empty parent and true; "/" and a bare name give false and
    // leave the parent unchanged.
    EngineString copy(path);
    for (char& c : copy)
    {
        if (c == '\\')
            c = '/';
    }
    while (!copy.empty() && copy.back() == '/')
        copy.pop_back();
    size_t slash = copy.rfind('/');
    if (slash == EngineString::npos)
        return false;
    parent.assign(copy, 0, slash);
    return true;
}

const char* LocalFileSystemPosix::GetLastPathComponent(const char* path)
{
    return FindLastPathComponent(path);
}

bool LocalFileSystemPosix::IsDir(VfsEntry& entry)
{
    // stat follows links, so a link to a folder counts as a folder. IsSymLink uses lstat to look
    // at the link itself.
    struct stat info;
    return stat(entry.Path(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool LocalFileSystemPosix::IsSymLink(VfsEntry& entry)
{
    struct stat info;
    return lstat(entry.Path(), &info) == 0 && S_ISLNK(info.st_mode);
}

FileDateTime LocalFileSystemPosix::GetLastModified(VfsEntry& entry)
{
    FileDateTime time;
    time.Clear();
    struct stat info;
    if (stat(entry.Path(), &info) == 0)
        time.SetFromSeconds(static_cast<int64_t>(info.st_mtime));
    return time;
}

bool LocalFileSystemPosix::IsLocked(VfsEntry& entry)
{
    DescentStack descent;
    return IsLockedWithin(entry.Path(), descent);
}

bool LocalFileSystemPosix::IsLockedWithin(const char* path, DescentStack& descent)
{
    struct stat info;
    // A path that is missing, or a link that points nowhere, counts as not locked.
    if (stat(path, &info) != 0)
        return false;
    if (S_ISDIR(info.st_mode))
    {
        if (descent.Contains(info))
            return false;
        descent.Push(info);
        EnumeratedPaths paths;
        EnumerateDirectory(path, 0, paths);
        bool locked = false;
        for (const EngineString& child : paths)
        {
            VfsEntry childEntry(child.c_str());
            // Children of this handler share the stack, which is what ends a walk through circular
            // links. A child claimed by another handler is asked through its own entry.
            locked = childEntry.Handler() == this ? IsLockedWithin(childEntry.Path(), descent)
                                                  : childEntry.IsLocked();
            if (locked)
                break;
        }
        // Popped so that a sibling leading to the same folder is examined in its own right.
        descent.Pop();
        return locked;
    }
    // Non-blocking, so that a pipe among the files cannot stall the probe.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A file that exists but cannot be opened, for instance for lack of permission, is reported as
    // locked.
    if (fd < 0)
        return true;
    // A flock lock belongs to the open file it was taken through, so this fresh descriptor is
    // refused even when the lock is held elsewhere in the same process.
    bool refused = flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!refused)
        flock(fd, LOCK_UN | LOCK_NB);
    close(fd);
    return refused;
}

bool LocalFileSystemPosix::CreateAsFile(VfsEntry& entry)
{
    // An existing file is emptied, not refused.
    FILE* stream = fopen(entry.Path(), "we");
    if (stream == nullptr)
        return false;
    fclose(stream);
    return true;
}

bool LocalFileSystemPosix::CreateAsDir(VfsEntry& entry)
{
    // Makes one level only, and is false when the folder already exists.
    return mkdir(entry.Path(), 0755) == 0;
}

bool LocalFileSystemPosix::Delete(VfsEntry& entry, bool recursive)
{
    // A link is removed itself, never what it points to; "link/" would make
    // the system follow it, so the test looks at the path without the slashes.
    TempString bare(entry.Path());
    // Stops at one character so that "/" stays the root.
    while (bare.size() > 1 && bare.back() == '/')
        bare.pop_back();
    struct stat info;
    if (lstat(bare.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        return unlink(bare.c_str()) == 0;
    if (!IsDir(entry))
        return unlink(entry.Path()) == 0;
    if (recursive)
    {
        // The direct children are listed first, then each is deleted with its own contents through
        // the virtual file system, so each goes to the handler that claims it. Their results are
        // not checked: whatever is left makes the final rmdir fail, and that is the answer.
        FileEntryInfoArray listing;
        int counter = 0;
        Enumerate(entry, listing, false, &counter, 0);
        for (const FileEntryInfo& child : listing)
            GetVirtualFileSystem().Delete(child.m_Path, true);
    }
    return rmdir(entry.Path()) == 0;
}

bool LocalFileSystemPosix::ResolveSymLink(VfsEntry& entry, VfsEntry& target)
{
    // A path that is no link resolves to itself. A link is followed one step only, and the target
    // is the text stored in it, which may be relative.
    if (!IsSymLink(entry))
    {
        target.SetPath(entry.Path());
        return true;
    }
    char buffer[kSymLinkBufferSize];
    ssize_t length = readlink(entry.Path(), buffer, sizeof(buffer));
    // readlink adds no terminator and cuts long targets silently. A result that fills all 1024
    // bytes may be cut and is refused, which also leaves room for the terminator.
    if (length < 0 || static_cast<size_t>(length) >= sizeof(buffer))
        return false;
    buffer[length] = '\0';
    target.SetPath(buffer);
    return true;
}

bool LocalFileSystemPosix::Lock(VfsEntry& entry, int mode)
{
    // Unlocking closes the file too, since Lock may have been what opened it. An entry without an
    // open stream cannot be unlocked.
    if (mode & kFileLockUnlock)
    {
        FILE* stream = RawStream(entry);
        if (stream == nullptr || flock(fileno(stream), LOCK_UN | LOCK_NB) != 0)
            return false;
        return Close(entry);
    }
    if (RawStream(entry) == nullptr && !Open(entry, kReadWritePermission, 0))
        return false;
    // The lock lasts as long as the stream, which stays open on success. A refused lock leaves the
    // entry closed, even if it was open before the call.
    if (flock(fileno(RawStream(entry)), mode | LOCK_NB) == 0)
        return true;
    Close(entry);
    return false;
}

bool LocalFileSystemPosix::Copy(VfsEntry& source, VfsEntry& destination)
{
    FileAccessor from;
    if (!from.Open(source.Path(), kReadPermission))
    {
        source.m_Error = from.Entry().m_Error;
        return false;
    }
    // Opening the destination for writing would empty the source.
    if (SameFile(source.Path(), destination.Path()))
    {
        source.m_Error = kFileSystemErrorOther;
        return false;
    }
    FileAccessor to;
    if (!to.Open(destination.Path(), kWritePermission))
    {
        destination.m_Error = to.Entry().m_Error;
        return false;
    }
    uint64_t size = from.GetSize();
    // Opening the destination has already created or emptied it, so nothing is left to copy.
    if (size == 0)
        return to.Close();
    // The buffer is no larger than the file. For 100000 bytes the chunk is 65536, and the loop
    // copies 65536 and then 34464.
    uint64_t chunk = size < kCopyChunkSize ? size : kCopyChunkSize;
    void* buffer = KEMRA_MALLOC(kMemFile, static_cast<size_t>(chunk));
    uint64_t copied = 0;
    bool complete = true;
    while (copied < size)
    {
        uint64_t want = size - copied < chunk ? size - copied : chunk;
        uint64_t read = 0;
        // The size was taken before the loop, so a source that shrinks meanwhile runs out early
        // here and the copy is reported as failed.
        if (!from.Read(want, buffer, &read) || read == 0)
        {
            complete = false;
            break;
        }
        uint64_t written = 0;
        if (!to.Write(read, buffer, &written) || written != read)
        {
            KEMRA_FREE(kMemFile, buffer);
            return false;
        }
        copied += read;
    }
    KEMRA_FREE(kMemFile, buffer);
    // Closing comes last and counts towards the result, because the final buffered bytes may only
    // reach the disk then.
    return complete && copied == size && to.Close();
}

bool LocalFileSystemPosix::Move(VfsEntry& source, VfsEntry& destination)
{
    EngineString from = ToAbsolute(source.Path());
    EngineString to = ToAbsolute(destination.Path());
    // rename replaces an existing destination file in one step but cannot cross volumes. That case
    // gets its own error code, and the error is stored in the source entry only.
    source.m_Error = rename(from.c_str(), to.c_str()) == 0 ? kFileSystemErrorNone : ErrorFromErrno(errno);
    return source.m_Error == kFileSystemErrorNone;
}

bool LocalFileSystemPosix::ExistsWhenAllowed(VfsEntry& entry, int flag)
{
    // With a nonzero flag the answer is false without looking at the disk.
    return flag == 0 && Exists(entry);
}

bool LocalFileSystemPosix::Enumerate(VfsEntry& entry, FileEntryInfoArray& listing, bool recursive, int* counter,
    uint32_t flags)
{
    DescentStack descent;
    return EnumerateWithin(entry.Path(), listing, recursive, counter, flags, descent);
}

bool LocalFileSystemPosix::EnumerateWithin(const char* path, FileEntryInfoArray& listing, bool recursive,
    int* counter, uint32_t flags, DescentStack& descent)
{
    // An empty path lists the root, matching the prefix below, which becomes "/" for it.
    DIR* directory = opendir(path[0] != '\0' ? path : "/");
    if (directory == nullptr)
        return false;
    struct stat self;
    // Taken from the opened folder itself, so it describes what is really being read. Push and Pop
    // both depend on this flag, which keeps the stack balanced.
    bool known = fstat(dirfd(directory), &self) == 0;
    if (known)
        descent.Push(self);
    TempString prefix(path);
    if (prefix.empty() || prefix.back() != '/')
        prefix.push_back('/');
    bool result = true;
    while (struct dirent* item = readdir(directory))
    {
        const char* name = item->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        TempString full(prefix);
        full.append(name);
        struct stat info;
        // stat describes what a link points to and lstat further down the link itself. A dangling
        // link is thus still listed, as a link that is no folder, with a cleared time.
        bool found = stat(full.c_str(), &info) == 0;
        struct stat linkInfo;
        FileEntryInfo record = {};
        size_t length = full.size() < VfsEntry::kMaxPathLength ? full.size() : VfsEntry::kMaxPathLength;
        memcpy(record.m_Path, full.c_str(), length);
        record.m_Path[length] = '\0';
        record.m_Modified.Clear();
        if (found)
        {
            record.m_Modified.SetFromSeconds(static_cast<int64_t>(info.st_mtime));
            record.m_IsDirectory = S_ISDIR(info.st_mode);
        }
        record.m_IsSymLink = lstat(full.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode);
        record.m_IsHidden = name[0] == '.';
        // An excluded folder is not entered either, so nothing below it is listed.
        if (IsExcludedFromListing(name, record.m_IsDirectory, flags))
            continue;
        listing.push_back(record);
        // info is filled only when stat succeeded; m_IsDirectory is false otherwise, so testing it
        // first keeps Contains from reading unset data. A folder already on the way down is listed
        // but not entered.
        if (!record.m_IsDirectory || !recursive || descent.Contains(info))
            continue;
        // One unreadable subfolder ends the whole walk with false, and what was listed so far
        // stays in the listing. Leaving by break lets the Pop and closedir below still run.
        if (!EnumerateWithin(full.c_str(), listing, recursive, counter, flags, descent))
        {
            result = false;
            break;
        }
    }
    if (known)
        descent.Pop();
    closedir(directory);
    return result;
}

bool LocalFileSystemPosix::Exists(VfsEntry& entry)
{
    // Follows links, so a link that points nowhere does not exist by this test.
    return access(entry.Path(), F_OK) == 0;
}

EngineString LocalFileSystemPosix::GetApplicationPath()
{
    MutexAutoLock lock(ApplicationPathMutex());
    return EngineString(s_ApplicationPath);
}

EngineString LocalFileSystemPosix::GetApplicationContentsPath()
{
    // Cuts the last component: "/opt/game/run" gives "/opt/game". A path without a slash gives an
    // empty string.
    EngineString application = GetApplicationPath();
    size_t slash = application.rfind('/');
    return slash == EngineString::npos ? EngineString() : EngineString(application, 0, slash);
}

EngineString LocalFileSystemPosix::GetManagedPath()
{
    return AppendPathName(GetDataPath(), "Managed");
}

EngineString LocalFileSystemPosix::GetDataPath()
{
    // The contents path is a virtual call, so a derived handler that overrides it moves the data
    // and managed folders along with it.
    return AppendPathName(GetApplicationContentsPath(), "Data");
}

EngineString LocalFileSystemPosix::GetCachesPath()
{
    EngineString config = GetUserConfigPath();
    if (config.empty())
        return config;
    EngineString caches = AppendPathName(config, "Caches");
    CreateDirectory(caches.c_str());
    return caches;
}

EngineString LocalFileSystemPosix::GetUserConfigPathForward()
{
    return GetUserConfigPath();
}

EngineString LocalFileSystemPosix::GetUserConfigPath()
{
    // Read anew on each call, without the password database that GetHomeDirectory falls back on.
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return EngineString();
    EngineString path = AppendPathName(home, ".config/kemra3d");
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    {
        ConsolePrintf("Creating user config folder: %s\n", path.c_str());
        // The result is not checked; the path is returned whether or not the folder could be made.
        mkdir(path.c_str(), 0700);
    }
    return path;
}

EngineString LocalFileSystemPosix::GetTemporaryPath()
{
    return EngineString();
}

bool LocalFileSystemPosix::IsTemporaryPathWritable()
{
    return false;
}

bool LocalFileSystemPosix::GetFreeSpace(const char* path, uint64_t* bytes)
{
    struct statvfs volume;
    if (statvfs(path, &volume) != 0)
    {
        ConsolePrintf("statvfs failed with errno=%d; path was %s\n", errno, path);
        return false;
    }
    // f_bavail counts blocks open to ordinary users, in units of f_frsize. Both are widened before
    // multiplying: 2000000 blocks of 4096 bytes make 8192000000, too much for 32 bits.
    if (bytes != nullptr)
        *bytes = static_cast<uint64_t>(volume.f_frsize) * static_cast<uint64_t>(volume.f_bavail);
    return true;
}

EngineString LocalFileSystemiPhone::GetApplicationPath()
{
    // A missing hook and a hook that answers null both end as an empty string.
    const LocalFileSystemHooks& hooks = GetLocalFileSystemHooks();
    const char* bundle = hooks.getBundlePath != nullptr ? hooks.getBundlePath() : nullptr;
    return EngineString(bundle != nullptr ? bundle : "");
}

EngineString LocalFileSystemiPhone::GetApplicationContentsPath()
{
    // The bundle folder itself holds the contents, so no last component is cut off as in the base
    // class.
    return GetApplicationPath();
}

EngineString LocalFileSystemiPhone::GetCachesPath()
{
    const LocalFileSystemHooks& hooks = GetLocalFileSystemHooks();
    const char* caches = hooks.getCachesDirectory != nullptr ? hooks.getCachesDirectory() : nullptr;
    return EngineString(caches != nullptr ? caches : "");
}

bool LocalFileSystemiPhone::SetFlags(VfsEntry& entry, uint32_t mask, uint32_t values)
{
    const LocalFileSystemHooks& hooks = GetLocalFileSystemHooks();
    return hooks.applyFileFlags != nullptr ? hooks.applyFileFlags(entry.Path(), mask, values) : true;
}

void SetLocalApplicationPath(const char* path)
{
    MutexAutoLock lock(ApplicationPathMutex());
    if (path == nullptr)
        path = "";
    // strnlen stops at the limit, so a longer path is cut and the terminator always fits in the
    // extra byte.
    size_t length = strnlen(path, VfsEntry::kMaxPathLength);
    memcpy(s_ApplicationPath, path, length);
    s_ApplicationPath[length] = '\0';
}
