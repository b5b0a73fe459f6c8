#pragma once

#include <cstdint>

#include "Runtime/Core/VirtualFileSystem.h"

// Open flags of File::Open.
enum FileOpenFlags
{
    // Retry a failed open: 5 attempts in all, 0.2 seconds apart.
    kFileFlagRetryOpen = 0x2,
};

// The plain file object: an entry and an accessor it owns (label "Resource")
// and a 64-bit position that advances with each read.
// Thread safety: one thread at a time; a retrying Open sleeps the caller.
class File
{
public:
    File();
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Closes whatever the file held, then opens `path`. False when every
    // attempt failed; the file is closed again then.
    bool Open(const char* path, FilePermission mode, int flags = 0);
    // Positional read: the position becomes offset + the count read, which is answered.
    uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t size);
    bool IsOpen() const { return m_Entry != nullptr && m_Accessor != nullptr; }
    uint64_t GetPosition() const { return m_Position; }
    const char* GetPath() const { return m_Entry != nullptr ? m_Entry->Path() : ""; }

private:
    friend bool CloseFileAccessor(File& file);

    static constexpr int kRetryAttempts = 5;
    static constexpr unsigned kRetryDelayMicroseconds = 200000;

    VfsEntry* m_Entry;
    FileAccessor* m_Accessor;
    uint64_t m_Position;
};

// Closes the accessor; a failed close logs "Closing file " and the path and
// answers false. Either way the entry and accessor are freed and the position cleared.
bool CloseFileAccessor(File& file);

// Both make the path absolute through the virtual file system first.
bool IsDirectoryCreated(const char* path);
bool IsFileCreated(const char* path);
// One level only: true when the directory exists or was created; false when
// something else has the path. A failed creation prints
// "CreateDirectory '<path>' failed: <reason>" to the console.
bool CreateDirectory(const char* path);
// The length in bytes of the file, 0 when there is none.
uint64_t GetFileLength(const char* path);
// Reads `length` bytes at `position` into `destination`; false when the file
// cannot be opened or the read falls short.
bool ReadFileRange(const char* path, void* destination, uint64_t position, uint64_t length);
