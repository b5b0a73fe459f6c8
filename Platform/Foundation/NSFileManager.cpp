/*
 * Wraps POSIX and std::filesystem calls for creating, listing, reading and removing files. The
 * most careful path is CreateFileAtPathNoReplace: it writes a temporary file beside the target,
 * flushes it, gives it the final name only if that name is free, then flushes the folder. Failures
 * come back as return values, with an error text or errno where the caller asks for one.
 */
#include "Platform/Foundation/NSFileManager.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace
{
// write may accept only part of the data, so the loop advances by what was taken. An interrupted
// call is repeated; a result of 0 counts as failure, which avoids looping forever.
bool WriteAll(int descriptor, const char* data, size_t size, void*)
{
    while (size > 0)
    {
        const ssize_t written = write(descriptor, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= (size_t)written;
    }
    return true;
}

// Gives the temporary file its name unless the name is taken.
int RenameNoReplace(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // These codes mean the kernel or file system lacks the no-replace rename, so the hard link is
    // tried. Others, such as EEXIST, are final answers.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // A hard link fails with EEXIST as well, and is atomic on every local
    // file system.
    if (link(from.c_str(), to.c_str()) != 0)
        return errno;
    unlink(from.c_str());
    return 0;
}

// A new name is an entry in its folder, which fsync on the file alone need not write to disk.
// Errors are ignored: the file is already in place by then.
void SyncDirectoryOf(const std::string& path)
{
    const std::string directory = std::filesystem::path(path).parent_path().string();
    const int descriptor = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (descriptor >= 0)
    {
        fsync(descriptor);
        close(descriptor);
    }
}
}

bool NSFileManager::CreateDirectoryAtPath(const std::string& path, std::string* error)
{
    std::string partial;
    size_t position = 0;
    // Creates each leading part in turn. For "/a/b" the first part is empty and skipped, then "/a"
    // and "/a/b" are made; position becomes 5, past the size of 4, and the loop ends.
    while (position <= path.size())
    {
        size_t next = path.find('/', position);
        if (next == std::string::npos)
            next = path.size();
        partial = path.substr(0, next);
        position = next + 1;
        if (partial.empty())
            continue;
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
        {
            if (error != nullptr)
                *error = std::string(std::strerror(errno)) + " (" + partial + ")";
            return false;
        }
    }
    // EEXIST above also covers an ordinary file of that name, so the finished path is checked to
    // be a directory.
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    {
        if (error != nullptr)
            *error = "Not a directory (" + path + ")";
        return false;
    }
    return true;
}

std::vector<std::string> NSFileManager::SubpathsOfDirectoryAtPath(const std::string& directory)
{
    std::vector<std::string> paths;
    std::error_code code;
    std::filesystem::recursive_directory_iterator it(directory, code), end;
    // An error ends the walk and the paths gathered so far are returned, so an unreadable
    // directory looks the same as an empty one.
    for (; !code && it != end; it.increment(code))
        paths.push_back(it->path().string());
    return paths;
}

std::vector<std::string> NSFileManager::ContentsOfDirectoryAtPath(const std::string& directory)
{
    std::vector<std::string> names;
    std::error_code code;
    std::filesystem::directory_iterator it(directory, code), end;
    for (; !code && it != end; it.increment(code))
        names.push_back(it->path().filename().string());
    return names;
}

bool NSFileManager::RemoveItemAtPath(const std::string& path)
{
    return std::remove(path.c_str()) == 0;
}

bool NSFileManager::FileExistsAtPath(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool NSFileManager::ContentsAtPath(const std::string& path, std::string& out)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::string bytes;
    char buffer[16384];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.append(buffer, count);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return false;
    // `out` changes only after a complete read; on failure it keeps its old contents.
    out.swap(bytes);
    return true;
}

bool NSFileManager::CreateFileAtPathNoReplace(const std::string& path, const std::string& bytes,
    const std::string& temporaryPrefix, int* errnoOut, Writer writer, void* writerContext)
{
    const std::string directory = std::filesystem::path(path).parent_path().string();
    // mkstemp replaces the six X's in place with a unique ending. Sharing the target's folder
    // keeps the rename or link within one directory.
    std::string temporary = (directory.empty() ? std::string() : directory + "/") + temporaryPrefix + "XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    int failure = descriptor < 0 ? errno : 0;
    if (descriptor >= 0)
    {
        fchmod(descriptor, 0600);
        // Cleared so that a writer failing without setting errno is reported as EIO rather than
        // with a stale code.
        errno = 0;
        // The contents are flushed before the rename, so the final name is not given to data still
        // waiting to be written.
        if (!(writer != nullptr ? writer : &WriteAll)(descriptor, bytes.data(), bytes.size(), writerContext))
            failure = errno != 0 ? errno : EIO;
        else if (fsync(descriptor) != 0)
            failure = errno;
        // Closed on every path, but its error counts only when nothing failed earlier, so the
        // first cause is reported.
        if (close(descriptor) != 0 && failure == 0)
            failure = errno;
        if (failure == 0)
            failure = RenameNoReplace(temporary, path);
        if (failure != 0)
            unlink(temporary.c_str());
        else
            SyncDirectoryOf(path);
    }
    if (errnoOut != nullptr)
        *errnoOut = failure;
    return failure == 0;
}
