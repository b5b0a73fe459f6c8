#pragma once

#include <cstdint>
#include <functional>
#include <set>

#include "Runtime/Files/VirtualFileSystem.h"

// Everyday file questions through the virtual file system. Each binds an
// entry to the path for the length of the call.

// Open flags of File::Open.
enum FileOpenFlags
{
    // Retry a failed open: 5 attempts in all, 0.2 seconds before each retry.
    kFileFlagRetryOpen = 0x2,
};

// Full paths of a listing in byte order.
typedef std::set<EngineString, std::less<EngineString>, stl_allocator<EngineString, kMemFile>> EnumeratedPaths;

// The plain file object: an entry and an accessor it owns (label "Resource")
// and a 64-bit position that advances with each read and write.
// Thread safety: one thread at a time; a retrying Open sleeps the caller.
class File
{
public:
    File();
    // CloseFileAccessor.
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Closes whatever the file held, then opens. False when every attempt
    // failed; the file holds nothing then.
    bool Open(const char* path, FilePermission mode, int flags = 0);
    bool Open(const VfsEntry& entry, FilePermission mode, int flags = 0);
    // Positional read: the position becomes offset + the count read, which is answered.
    uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t size);
    // Sequential read; the position advances by the count answered.
    uint64_t Read(void* buffer, uint64_t size);
    // True only when all `size` bytes were written; the position advances
    // by what was written either way.
    bool Write(const void* data, uint64_t size);
    uint64_t GetSize();
    // The handler's Lock on the file's own entry (FileLockMode bits). A lock
    // still held when the file closes is released with it.
    bool Lock(int mode);
    bool IsOpen() const { return m_Entry != nullptr && m_Accessor != nullptr; }
    uint64_t GetPosition() const { return m_Position; }
    const char* GetPath() const { return m_Entry != nullptr ? m_Entry->Path() : ""; }

private:
    friend bool CloseFileAccessor(File& file);

    static constexpr int kRetryAttempts = 5;
    static constexpr double kRetryDelaySeconds = 0.2;

    VfsEntry* m_Entry;
    FileAccessor* m_Accessor;
    uint64_t m_Position;
};

// Closes the accessor; a failed close logs "Closing file " and the path as
// an error and answers false. Either way the entry and accessor are freed
// and the position cleared.
bool CloseFileAccessor(File& file);

// Both make the path absolute through the virtual file system first.
bool IsDirectoryCreated(const char* path);
bool IsFileCreated(const char* path);
// Inserts each listed full path into `out` (filters as Enumerate's flags).
// True in every case, also when the directory could not be listed.
bool EnumerateDirectory(const char* path, uint32_t flags, EnumeratedPaths& out);
// The whole file as text. False when it cannot be opened (`out` unchanged)
// or reads short (`out` emptied).
bool ReadTextFile(EngineString& out, const char* path);
// Writes the file whole or not at all: on the local disk a sibling
// temporary file replaces the old one only after writing and closing it
// succeeded, so a full disk keeps the old bytes and answers false.
bool WriteBytesToFile(const void* data, uint64_t size, const char* path);
// Appends bytes to the file being written; false when they could not be written.
typedef std::function<bool(const void* data, uint64_t size)> FileByteAppender;
// Makes the file's bytes through the appender it is handed; false when it or a write failed.
typedef std::function<bool(const FileByteAppender& append)> FileByteProducer;
// WriteBytesToFile for a file made piece by piece, whole or not at all: a
// large file need not be gathered in memory first. A failing producer keeps
// the old file on the local disk.
bool WriteFileInPieces(const char* path, const FileByteProducer& produce);
// True only when all `size` bytes at `offset` were read.
bool ReadBytesFromFile(const char* path, void* buffer, uint64_t offset, uint64_t size);
// ReadBytesFromFile under the name the core calls.
bool ReadFileRange(const char* path, void* destination, uint64_t position, uint64_t length);
// Recursive delete through the handler that claims the path.
bool DeleteFileOrDirectory(const char* path);
// One level only: true when the directory exists or was created; false when
// something else has the path. A failed creation prints
// "CreateDirectory '<path>' failed: <reason>" to the console.
bool CreateDirectory(const char* path);
// The length in bytes of the file, 0 when there is none.
uint64_t GetFileLength(const char* path);
bool SetFileFlags(const char* path, uint32_t mask, uint32_t values);
bool IsFileLocked(const char* path);
// Start-up points relative paths at the data folder; shutdown clears it.
void SetCurrentDirectoryToDataFolder(const char* path);
void ResetCurrentDirectory();
