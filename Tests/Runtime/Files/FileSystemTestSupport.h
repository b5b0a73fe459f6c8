/*
 * Shared helpers for the file system tests: scope-bound objects for a temporary folder, an
 * environment variable and console capture, small file and descriptor functions, and two
 * FileSystemHandler doubles. ForwardingHandler passes calls on to the local disk handler, counting
 * opens and writes and adding faults set through its public fields. MemoryDouble keeps whole files
 * in a map. Both make themselves the accessor of an entry they open, which is how later reads,
 * writes and closes on that entry come back to them.
 */
#pragma once

#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/VirtualFileSystem.h"

// A fresh folder under the system's temporary directory, removed with everything in it.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kemra-test-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer. It returns a
        // pointer into pattern, which m_Path copies before pattern goes away.
        m_Path = mkdtemp(pattern.data());
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        // A test may have taken rights away from the folder to provoke a refusal, and without them
        // remove_all couldn't list or delete its contents. Only the folder itself gets them back,
        // not those below it. Errors are dropped because a destructor must not throw.
        std::filesystem::permissions(m_Path, std::filesystem::perms::owner_all,
            std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_Path, ignored);
    }
    const std::string& Path() const { return m_Path; }
    // Joins as plain text, so nested names such as "a/b/c" work too, and nothing is created.
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

// Sets an environment variable for a scope and puts the old value back.
class ScopedEnvironment
{
public:
    // The name is kept as a bare pointer and must outlive the object, as a literal does. The old
    // value is copied, because setenv may invalidate what getenv returned. A null value unsets the
    // variable for the scope.
    ScopedEnvironment(const char* name, const char* value) : m_Name(name)
    {
        if (const char* old = getenv(name))
            m_Old = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        // An empty optional means that the variable didn't exist, which is not the same as
        // existing with an empty value.
        if (m_Old)
            setenv(m_Name, m_Old->c_str(), 1);
        else
            unsetenv(m_Name);
    }

private:
    const char* m_Name;
    std::optional<std::string> m_Old;
};

inline void WriteTextFile(const std::string& path, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the bytes are written before
    // the function returns. Content already in the file is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

// A missing file reads as an empty string, just like an empty one, so a test that must tell them
// apart has to check existence too.
inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Collects console output while alive.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        Text().clear();
        SetConsolePrintHook(Record);
    }
    // Installs null, not the hook that was active before, so captures can't be nested.
    ~ConsoleCapture() { SetConsolePrintHook(nullptr); }
    std::string Get() const { return Text(); }
    void Clear() { Text().clear(); }

private:
    // The hook is a plain function with no user pointer, so the text has to be static. Captures
    // alive at the same time would share it.
    static std::string& Text()
    {
        static std::string s_Text;
        return s_Text;
    }
    static int Record(int, const char* format, va_list args)
    {
        Text() += VFormatString(format, args).c_str();
        return 0;
    }
};

// Claims the paths that begin with its prefix and serves them like the local
// disk, with faults on request: the first opens fail, closes fail, writes
// stop short. Counts opens and writes. Mounted while alive.
class ForwardingHandler : public FileSystemHandler
{
public:
    // Keeps a reference to the local handler, so the virtual file system must be set up first and
    // outlive this object. With mount false, neither the constructor nor the destructor touches
    // the mounts.
    explicit ForwardingHandler(std::string prefix, bool mount = true)
        : m_Prefix(std::move(prefix)), m_Local(*GetVirtualFileSystem().GetLocalHandler()), m_Mounted(mount)
    {
        if (m_Mounted)
            GetVirtualFileSystem().Mount(this);
    }
    ~ForwardingHandler() override
    {
        if (m_Mounted)
            GetVirtualFileSystem().Unmount(this);
    }

    bool Open(VfsEntry& entry, FilePermission mode, int options) override
    {
        // Failed opens count too: with m_FailingOpens = 2, the first two return false without
        // reaching the disk and the third goes through.
        ++m_Opens;
        if (m_Opens <= m_FailingOpens)
            return false;
        bool opened = m_Local.Open(entry, mode, options);
        // Stay the accessor, so the faults below apply to the open file.
        entry.SetHandlers(this, this);
        return opened;
    }
    bool ReadAt(VfsEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* read) override
    {
        return m_Local.ReadAt(entry, offset, size, buffer, read);
    }
    bool Read(VfsEntry& entry, uint64_t size, void* buffer, uint64_t* read) override
    {
        return m_Local.Read(entry, size, buffer, read);
    }
    bool WriteAt(VfsEntry& entry, uint64_t offset, uint64_t size, const void* data, uint64_t* written) override
    {
        // Uses this class's own Write, not the local WriteAt, so that positioned writes are
        // counted and limited as well.
        return Seek(entry, static_cast<int64_t>(offset), kSeekBegin) && Write(entry, size, data, written);
    }
    bool Write(VfsEntry& entry, uint64_t size, const void* data, uint64_t* written) override
    {
        ++m_Writes;
        // With a limit of 4, a 10-byte write puts 4 bytes on the disk and returns false. The limit
        // holds for each call, not for the file as a whole.
        if (m_WriteLimit >= 0 && size > static_cast<uint64_t>(m_WriteLimit))
        {
            m_Local.Write(entry, static_cast<uint64_t>(m_WriteLimit), data, written);
            return false;
        }
        return m_Local.Write(entry, size, data, written);
    }
    // The local close comes first, so a requested failure still releases the stream.
    bool Close(VfsEntry& entry) override { return m_Local.Close(entry) && !m_FailClose; }
    bool Seek(VfsEntry& entry, int64_t offset, int origin) override { return m_Local.Seek(entry, offset, origin); }
    uint64_t GetPosition(VfsEntry& entry) override { return m_Local.GetPosition(entry); }
    bool SetLength(VfsEntry& entry, uint64_t length) override { return m_Local.SetLength(entry, length); }
    uint64_t GetSize(VfsEntry& entry) override { return m_Local.GetSize(entry); }
    bool IsHandled(const char* path) override { return PathBeginsWithPrefix(path, m_Prefix.c_str()); }
    EngineString ToAbsolute(const char* path) override { return m_Local.ToAbsolute(path); }
    bool IsAbsolute(const char* path) override { return IsHandled(path); }
    void ReleaseEntry(VfsEntry& entry) override
    {
        // The stream is the local handler's: let it close what is left.
        if (entry.AccessorHandler() == this)
            entry.SetHandlers(this, &m_Local);
        m_Local.ReleaseEntry(entry);
    }
    const char* GetName() override { return "Forwarding"; }
    bool IsDir(VfsEntry& entry) override { return m_Local.IsDir(entry); }
    bool CreateAsDir(VfsEntry& entry) override { return m_Local.CreateAsDir(entry); }
    bool Delete(VfsEntry& entry, bool recursive) override { return m_Local.Delete(entry, recursive); }
    bool Enumerate(VfsEntry& entry, FileEntryInfoArray& listing, bool recursive, int* counter,
        uint32_t flags) override
    {
        return m_Local.Enumerate(entry, listing, recursive, counter, flags);
    }
    bool Exists(VfsEntry& entry) override { return m_Local.Exists(entry); }

    int m_FailingOpens = 0;
    bool m_FailClose = false;
    // Negative: no limit.
    int64_t m_WriteLimit = -1;
    int m_Opens = 0;
    int m_Writes = 0;

private:
    std::string m_Prefix;
    LocalFileSystemPosix& m_Local;
    bool m_Mounted;
};

// Files held in memory under a prefix; no directories of its own beyond the
// prefixes of its paths.
class MemoryDouble : public FileSystemHandler
{
public:
    // Unlike ForwardingHandler this doesn't mount itself; that is left to the test.
    MemoryDouble(std::string prefix, std::string name) : m_Prefix(std::move(prefix)), m_Name(std::move(name)) {}

    void Add(const std::string& path, const std::string& bytes) { m_Files[path] = bytes; }
    const std::map<std::string, std::string>& Files() const { return m_Files; }

    bool Open(VfsEntry& entry, FilePermission mode, int) override
    {
        ++m_Opens;
        auto found = m_Files.find(entry.Path());
        if (mode == kReadPermission && found == m_Files.end())
        {
            entry.m_Error = kFileSystemErrorNotFound;
            return false;
        }
        // Only a read open needs an existing file. A write open empties the content, while other
        // modes keep it or create an empty file.
        if (mode == kWritePermission)
            m_Files[entry.Path()].clear();
        entry.SetHandlers(this, this);
        // Points straight at the string in the map. std::map leaves its elements in place when
        // others are added, but the file must not be deleted while it is open.
        entry.m_OpenFile = new OpenFile{&m_Files[entry.Path()], 0};
        return true;
    }
    bool ReadAt(VfsEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* read) override
    {
        return Seek(entry, static_cast<int64_t>(offset), kSeekBegin) && Read(entry, size, buffer, read);
    }
    bool Read(VfsEntry& entry, uint64_t size, void* buffer, uint64_t* read) override
    {
        OpenFile* file = Get(entry);
        if (file == nullptr)
            return false;
        uint64_t left = file->position < file->data->size() ? file->data->size() - file->position : 0;
        // Cut to what is left: with 10 bytes held and the position at 8, a request for 5 copies 2.
        // At the end the call still returns true with a count of 0, so callers have to look at
        // read.
        uint64_t count = size < left ? size : left;
        file->data->copy(static_cast<char*>(buffer), count, file->position);
        file->position += count;
        if (read != nullptr)
            *read = count;
        return true;
    }
    bool WriteAt(VfsEntry& entry, uint64_t offset, uint64_t size, const void* data, uint64_t* written) override
    {
        return Seek(entry, static_cast<int64_t>(offset), kSeekBegin) && Write(entry, size, data, written);
    }
    bool Write(VfsEntry& entry, uint64_t size, const void* data, uint64_t* written) override
    {
        OpenFile* file = Get(entry);
        if (file == nullptr)
            return false;
        // Grows first so that replace has room: 4 bytes written at position 8 of a 10-byte file
        // extend it to 12. A gap left by seeking past the end is filled with NUL bytes.
        if (file->data->size() < file->position + size)
            file->data->resize(file->position + size);
        file->data->replace(file->position, size, static_cast<const char*>(data), size);
        file->position += size;
        if (written != nullptr)
            *written = size;
        return true;
    }
    bool Close(VfsEntry& entry) override
    {
        // The entry owns the OpenFile from Open until here. Clearing the pointer makes a second
        // Close harmless, since Get then gives null and deleting null does nothing.
        delete Get(entry);
        entry.m_OpenFile = nullptr;
        return true;
    }
    // The origin is ignored and the offset counts from the start, which is what ReadAt and WriteAt
    // ask for.
    bool Seek(VfsEntry& entry, int64_t offset, int) override
    {
        OpenFile* file = Get(entry);
        if (file == nullptr)
            return false;
        file->position = static_cast<uint64_t>(offset);
        return true;
    }
    uint64_t GetPosition(VfsEntry& entry) override { return Get(entry) != nullptr ? Get(entry)->position : 0; }
    bool SetLength(VfsEntry&, uint64_t) override { return false; }
    uint64_t GetSize(VfsEntry& entry) override
    {
        // Looked up by path and not through the open file, so it also works for an entry that was
        // never opened. A missing file has size 0.
        auto found = m_Files.find(entry.Path());
        return found != m_Files.end() ? found->second.size() : 0;
    }
    bool IsHandled(const char* path) override { return PathBeginsWithPrefix(path, m_Prefix.c_str()); }
    EngineString ToAbsolute(const char* path) override { return EngineString(path); }
    bool IsAbsolute(const char* path) override { return IsHandled(path); }
    void ReleaseEntry(VfsEntry& entry) override
    {
        if (entry.AccessorHandler() == this)
            Close(entry);
    }
    const char* GetName() override { return m_Name.c_str(); }
    bool IsDir(VfsEntry&) override { return false; }
    bool CreateAsDir(VfsEntry&) override { return false; }
    bool Delete(VfsEntry& entry, bool) override { return m_Files.erase(entry.Path()) > 0; }
    bool Enumerate(VfsEntry& entry, FileEntryInfoArray& listing, bool, int*, uint32_t) override
    {
        // The added slash keeps "dir" from matching "dirty/file". Whole keys are compared, so
        // files at any depth are listed whatever the recursive argument says, and an empty result
        // returns false.
        std::string prefix = std::string(entry.Path()) + "/";
        bool any = false;
        for (const auto& file : m_Files)
        {
            if (file.first.rfind(prefix, 0) != 0)
                continue;
            FileEntryInfo record = {};
            snprintf(record.m_Path, sizeof(record.m_Path), "%s", file.first.c_str());
            listing.push_back(record);
            any = true;
        }
        return any;
    }
    bool Exists(VfsEntry& entry) override { return m_Files.count(entry.Path()) > 0; }

    int m_Opens = 0;

private:
    struct OpenFile
    {
        std::string* data;
        uint64_t position;
    };
    // The accessor check guards the cast: m_OpenFile on another handler's entry may point to a
    // different type.
    OpenFile* Get(VfsEntry& entry) { return entry.AccessorHandler() == this ? static_cast<OpenFile*>(entry.m_OpenFile) : nullptr; }

    std::string m_Prefix;
    std::string m_Name;
    std::map<std::string, std::string> m_Files;
};

// Whether the current user is really refused `flags` on `path`; root is
// not, so tests that need a refusal skip there.
inline bool IsAccessRefused(const std::string& path, int flags)
{
    // Any error counts as a refusal, a missing path included, so the path has to exist for the
    // answer to be about access.
    int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return true;
    close(fd);
    return false;
}

// The number of open descriptors of this process.
inline int CountOpenDescriptors()
{
    // The iteration opens a descriptor of its own and counts it too, so the number is meant for
    // comparing two calls, not as an exact total.
    int count = 0;
    for (const auto& item : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        (void)item;
        ++count;
    }
    return count;
}
