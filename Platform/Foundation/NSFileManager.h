#pragma once

#include <string>
#include <vector>

// The file manager as the publisher libraries use it: directories made with
// their parents (0700), a recursive walk, removal, and files created whole
// or not at all. Errors come back as the system's description (strerror).
// Thread safety: the calls keep no state; any thread.
class NSFileManager
{
public:
    // Writes the bytes of one file. Answers false when it could not write
    // them all. The default writes in a loop until done; tests replace it to
    // fail or stop half-way.
    typedef bool (*Writer)(int descriptor, const char* data, size_t size, void* context);

    // True when the directory exists afterwards; `error` gets the reason
    // otherwise.
    static bool CreateDirectoryAtPath(const std::string& path, std::string* error);
    // Every path below `directory`, depth first, directories before their
    // contents; empty for a missing directory.
    static std::vector<std::string> SubpathsOfDirectoryAtPath(const std::string& directory);
    // The direct entries' names; empty for a missing or empty directory.
    static std::vector<std::string> ContentsOfDirectoryAtPath(const std::string& directory);
    // A file, or an empty directory; false (nothing changed) otherwise.
    static bool RemoveItemAtPath(const std::string& path);
    static bool FileExistsAtPath(const std::string& path);
    static bool ContentsAtPath(const std::string& path, std::string& out);

    // Creates `path` with `bytes` and never replaces an existing file: the
    // bytes go to a temporary sibling (`temporaryPrefix` + random text) that
    // is flushed to the disk and then given its name without replacing
    // (renameat2 with RENAME_NOREPLACE, or link and unlink where the file
    // system refuses that). A crash therefore leaves at most the temporary
    // file, never a partial `path`. False, with `errnoOut` set (EEXIST when
    // the name is taken), and no file left behind on failure.
    static bool CreateFileAtPathNoReplace(const std::string& path, const std::string& bytes,
        const std::string& temporaryPrefix, int* errnoOut, Writer writer = nullptr, void* writerContext = nullptr);
};
