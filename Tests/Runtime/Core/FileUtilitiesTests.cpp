/*
 * Tests directory creation, file access and path handling against real files in a temporary folder
 * that each test gets afresh. The fixture hooks the console, so printed errors gather in
 * s_ConsoleText, and removes the hook afterwards because it is global; errors that go to the log
 * are caught with LogCapture instead. FlakyHandler mounts itself for the paths under one folder
 * and forwards to the local handler, which lets a test make opens or closes fail and count the
 * attempts.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <unistd.h>

#include "FileSystemTestSupport.h"
#include "Runtime/Core/FileUtilities.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Tests/Support/LogCapture.h"

namespace
{
std::string s_ConsoleText;
// Appends, so messages run together until a test clears the text.
int RecordConsole(int, const char* format, va_list args)
{
    s_ConsoleText += VFormatString(format, args).c_str();
    return 0;
}

class FileUtilitiesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_ConsoleText.clear();
        SetConsolePrintHook(RecordConsole);
    }
    void TearDown() override { SetConsolePrintHook(nullptr); }
    TemporaryFolder m_Folder;
};

// Serves the paths under one folder like the local disk, but fails the first
// opens and every close on request.
class FlakyHandler : public FileSystemHandler
{
public:
    // Mounting comes last, when the prefix and the local handler are set, since the file system
    // may ask this object about paths from then on. The destructor unmounts it, so no pointer to a
    // dead handler stays behind.
    FlakyHandler(std::string prefix, int failingOpens, bool failClose)
        : m_Prefix(std::move(prefix)), m_FailingOpens(failingOpens), m_FailClose(failClose),
          m_Local(*GetVirtualFileSystem().GetLocalHandler())
    {
        GetVirtualFileSystem().Mount(this);
    }
    ~FlakyHandler() override { GetVirtualFileSystem().Unmount(this); }

    // Counts refused attempts too. With m_FailingOpens at 3, calls 1 to 3 fail and call 4 reaches
    // the local disk.
    bool Open(VfsEntry& entry, FilePermission mode, int options) override
    {
        ++m_Opens;
        if (m_Opens <= m_FailingOpens)
            return false;
        return m_Local.Open(entry, mode, options);
    }
    bool ReadAt(VfsEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* read) override
    {
        return m_Local.ReadAt(entry, offset, size, buffer, read);
    }
    // The real file is closed before the failure is reported, so a forced failure leaks no
    // descriptor.
    bool Close(VfsEntry& entry) override
    {
        bool closed = m_Local.Close(entry);
        return closed && !m_FailClose;
    }
    uint64_t GetSize(const VfsEntry& entry) override { return m_Local.GetSize(entry); }
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. It does not look for a separator: the prefix /tmp/a also takes /tmp/ab.
    bool IsHandled(const char* path) override { return std::string(path).rfind(m_Prefix, 0) == 0; }
    EngineString ToAbsolute(const char* path) override { return m_Local.ToAbsolute(path); }
    bool IsAbsolute(const char* path) override { return m_Local.IsAbsolute(path); }
    bool IsDir(const VfsEntry& entry) override { return m_Local.IsDir(entry); }
    bool CreateAsDir(VfsEntry& entry) override { return m_Local.CreateAsDir(entry); }
    bool Exists(const VfsEntry& entry) override { return m_Local.Exists(entry); }

    int m_Opens = 0;

private:
    std::string m_Prefix;
    int m_FailingOpens;
    bool m_FailClose;
    FileSystemHandler& m_Local;
};
}

TEST_F(FileUtilitiesTest, EntriesAreFilesOrDirectories)
{
    WriteTextFile(m_Folder / "file", "12345");
    // A missing path is neither a directory nor a file, so one answer cannot be derived from the
    // other.
    const struct { std::string path; bool directory; bool file; } cases[] = {
        {m_Folder.Path(), true, false},
        {m_Folder / "file", false, true},
        {m_Folder / "missing", false, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.directory, IsDirectoryCreated(c.path.c_str())) << c.path;
        EXPECT_EQ(c.file, IsFileCreated(c.path.c_str())) << c.path;
    }
    EXPECT_EQ(5u, GetFileLength((m_Folder / "file").c_str()));
    // A length of 0 does not tell a missing file from an empty one.
    EXPECT_EQ(0u, GetFileLength((m_Folder / "missing").c_str()));
}

TEST_F(FileUtilitiesTest, RelativePathsResolveAgainstTheCurrentDirectory)
{
    // The working directory belongs to the whole process, so it is saved here and restored at the
    // end, before the fixture removes the folder.
    char previous[4096];
    ASSERT_NE(nullptr, getcwd(previous, sizeof(previous)));
    ASSERT_EQ(0, chdir(m_Folder.Path().c_str()));
    WriteTextFile("relative", "r");
    // Asked from the system and not taken from m_Folder, because the two texts differ if the
    // temporary directory is reached through a symbolic link.
    char current[4096];
    ASSERT_NE(nullptr, getcwd(current, sizeof(current)));
    EXPECT_EQ(std::string(current) + "/relative", VirtualFileSystem::ToAbsolutePath("relative").c_str());
    EXPECT_EQ("/abs/path", VirtualFileSystem::ToAbsolutePath("/abs/path"));
    EXPECT_TRUE(IsFileCreated("relative"));
    EXPECT_TRUE(IsDirectoryCreated("."));
    ASSERT_EQ(0, chdir(previous));
}

TEST_F(FileUtilitiesTest, CreateDirectoryIsOneLevel)
{
    WriteTextFile(m_Folder / "file", "x");
    // A directory that already exists counts as success, a file of that name as failure. Neither
    // prints anything.
    EXPECT_TRUE(CreateDirectory(m_Folder.Path().c_str()));
    EXPECT_FALSE(CreateDirectory((m_Folder / "file").c_str()));
    EXPECT_EQ("", s_ConsoleText);
    EXPECT_TRUE(CreateDirectory((m_Folder / "new").c_str()));
    EXPECT_TRUE(IsDirectoryCreated((m_Folder / "new").c_str()));

    // The missing parent is not created on the way; the call fails and prints the system's error
    // text.
    std::string missingParent = m_Folder / "missing/child";
    EXPECT_FALSE(CreateDirectory(missingParent.c_str()));
    EXPECT_EQ("CreateDirectory '" + missingParent + "' failed: No such file or directory\n", s_ConsoleText);
    s_ConsoleText.clear();
    std::string underFile = m_Folder / "file/child";
    EXPECT_FALSE(CreateDirectory(underFile.c_str()));
    EXPECT_EQ("CreateDirectory '" + underFile + "' failed: Not a directory\n", s_ConsoleText);
}

TEST_F(FileUtilitiesTest, FileReadsAtOffsetsAndTracksPosition)
{
    std::string path = m_Folder / "data";
    WriteTextFile(path, "0123456789");
    File file;
    EXPECT_FALSE(file.IsOpen());
    ASSERT_TRUE(file.Open(path.c_str(), kReadPermission));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(path, file.GetPath());
    char buffer[8] = {};
    // The position moves to the end of the bytes read: 3 + 4 = 7.
    EXPECT_EQ(4u, file.ReadAt(3, buffer, 4));
    EXPECT_EQ("3456", std::string(buffer, 4));
    EXPECT_EQ(7u, file.GetPosition());
    // Only bytes 8 and 9 are left, so a request for 8 yields 2 and the position stops at 10.
    EXPECT_EQ(2u, file.ReadAt(8, buffer, 8));
    EXPECT_EQ(10u, file.GetPosition());
    EXPECT_TRUE(CloseFileAccessor(file));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(0u, file.GetPosition());

    EXPECT_FALSE(file.Open((m_Folder / "missing").c_str(), kReadPermission));
    EXPECT_FALSE(file.IsOpen());

    char range[3] = {};
    EXPECT_TRUE(ReadFileRange(path.c_str(), range, 5, 3));
    EXPECT_EQ("567", std::string(range, 3));
    // From offset 9 only one of the ten bytes remains. A range read is all or nothing, so a short
    // read fails.
    EXPECT_FALSE(ReadFileRange(path.c_str(), range, 9, 3));
    EXPECT_FALSE(ReadFileRange((m_Folder / "missing").c_str(), range, 0, 1));
}

TEST_F(FileUtilitiesTest, OpenRetriesOnlyWhenAsked)
{
    std::string path = m_Folder / "busy";
    WriteTextFile(path, "x");
    {
        // Each block has a handler of its own, unmounted before the next is mounted, so m_Opens
        // starts at 0 again.
        FlakyHandler handler(m_Folder.Path(), 3, false);
        File file;
        EXPECT_FALSE(file.Open(path.c_str(), kReadPermission, 0));
        EXPECT_EQ(1, handler.m_Opens);
    }
    {
        FlakyHandler handler(m_Folder.Path(), 3, false);
        File file;
        // Three refusals are outlasted by the retries, and the fourth attempt opens the file.
        EXPECT_TRUE(file.Open(path.c_str(), kReadPermission, kFileFlagRetryOpen));
        EXPECT_EQ(4, handler.m_Opens);
    }
    {
        // Ten refusals are more than the retries cover: Open gives up after five attempts and
        // leaves the file closed.
        FlakyHandler handler(m_Folder.Path(), 10, false);
        File file;
        EXPECT_FALSE(file.Open(path.c_str(), kReadPermission, kFileFlagRetryOpen));
        EXPECT_EQ(5, handler.m_Opens);
        EXPECT_FALSE(file.IsOpen());
    }
}

TEST_F(FileUtilitiesTest, AFailedCloseIsLogged)
{
    std::string path = m_Folder / "data";
    WriteTextFile(path, "x");
    // Declared before the file, so the handler is still alive when the file is destroyed.
    FlakyHandler handler(m_Folder.Path(), 0, true);
    File file;
    ASSERT_TRUE(file.Open(path.c_str(), kReadPermission));
    LogCapture log;
    // The file counts as closed even though the handler reported a failure, which shows only in
    // the result and in one logged error.
    EXPECT_FALSE(CloseFileAccessor(file));
    EXPECT_FALSE(file.IsOpen());
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("Closing file " + path, log.Entries()[0].message);
    EXPECT_EQ(kLogModeError, log.Entries()[0].mode);
}

TEST(VfsEntryTests, PathsUseSlashesAndAreCut)
{
    VfsEntry entry("a\\b\\c");
    EXPECT_STREQ("a/b/c", entry.Path());
    EXPECT_EQ(GetVirtualFileSystem().GetLocalHandler(), entry.Handler());
    // A path longer than kMaxPathLength is cut, not refused, so the entry then names something
    // other than what was asked for.
    std::string longPath(2000, 'p');
    VfsEntry cut(longPath.c_str());
    EXPECT_EQ(VfsEntry::kMaxPathLength, strlen(cut.Path()));
    VfsEntry copy(entry);
    EXPECT_STREQ("a/b/c", copy.Path());
    // An entry is only a name and can be made for a file that does not exist; its size is then 0.
    EXPECT_FALSE(copy.Exists());
    EXPECT_EQ(0u, copy.Size());
}
