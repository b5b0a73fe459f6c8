/*
 * Opens, reads and closes files through a heap-allocated entry and accessor, and answers path
 * queries with short-lived entries on the stack. Open creates the pair together, and
 * CloseFileAccessor, which Open and the destructor share, frees the pair together. ReadFileRange
 * runs the whole path once and leaves the close to its local File's destructor.
 */
#include "Runtime/Core/FileUtilities.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"

File::File() : m_Entry(nullptr), m_Accessor(nullptr), m_Position(0)
{
}

File::~File()
{
    CloseFileAccessor(*this);
}

bool File::Open(const char* path, FilePermission mode, int flags)
{
    if (m_Entry != nullptr || m_Accessor != nullptr)
        CloseFileAccessor(*this);
    m_Position = 0;
    m_Entry = KEMRA_NEW(VfsEntry, kMemResource)(path);
    m_Accessor = KEMRA_NEW(FileAccessor, kMemResource)();
    // Without the flag the loop runs once; with it, five failures mean four sleeps, about 0.8
    // seconds in all.
    int attempts = (flags & kFileFlagRetryOpen) ? kRetryAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (attempt > 0)
            usleep(kRetryDelayMicroseconds);
        if (m_Accessor->Open(*m_Entry, mode))
            return true;
    }
    CloseFileAccessor(*this);
    return false;
}

uint64_t File::ReadAt(uint64_t offset, void* buffer, uint64_t size)
{
    uint64_t read = 0;
    // With no accessor the count stays 0, so the position simply becomes the offset.
    if (m_Accessor != nullptr)
        m_Accessor->ReadAt(offset, size, buffer, &read);
    m_Position = offset + read;
    return read;
}

bool CloseFileAccessor(File& file)
{
    bool result = true;
    if (file.m_Accessor != nullptr && !file.m_Accessor->Close())
    {
        // Must come before the entry is freed, since GetPath reads the path from it.
        LogString(FormatString("Closing file %s", file.GetPath()).c_str(), 0, __FILE__, __LINE__, kLogModeError);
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
    return entry.Exists() && !entry.IsDir();
}

bool CreateDirectory(const char* path)
{
    EngineString absolute = VirtualFileSystem::ToAbsolutePath(path);
    VfsEntry entry(absolute.c_str());
    if (entry.Exists())
        return entry.IsDir();
    if (entry.CreateAsDir())
        return true;
    // Saved at once, because later library calls may overwrite errno.
    int cause = errno;
    ConsolePrintf("CreateDirectory '%s' failed: %s\n", absolute.c_str(), strerror(cause));
    return false;
}

uint64_t GetFileLength(const char* path)
{
    VfsEntry entry(path);
    return entry.Size();
}

bool ReadFileRange(const char* path, void* destination, uint64_t position, uint64_t length)
{
    File file;
    if (!file.Open(path, kReadPermission))
        return false;
    // Asking for 100 bytes where 60 remain reads 60 and answers false, with those 60 possibly
    // already in the destination.
    return file.ReadAt(position, destination, length) == length;
}
