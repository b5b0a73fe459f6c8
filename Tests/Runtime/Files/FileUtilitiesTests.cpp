/*
 * Checks the path-based file helpers and the File class against real files in a temporary folder.
 * Tests prepare files with the support functions, call the helper under test, then compare its
 * result with the bytes, mode or directory listing left on disk. Where a failure has to be
 * provoked, a ForwardingHandler takes over paths below the folder for as long as it is in scope.
 * The current directory is shared by the whole process, so a test that sets it has to put it back.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Files/FileUtilities.h"
#include "Tests/Runtime/Files/FileSystemTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class FileUtilitiesTest : public testing::Test
{
protected:
    // The test framework builds a new fixture for each test, so names such as "file" or "data" can
    // be reused without clashing.
    TemporaryFolder m_Folder;
    // Tests compare the whole captured text, so leftovers from an earlier step have to be cleared
    // before the next comparison.
    ConsoleCapture m_Console;
};
}

TEST_F(FileUtilitiesTest, EntriesAreFilesOrDirectories)
{
    WriteTextFile(m_Folder / "file", "12345");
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
    // A missing file has length 0, just like an empty one, so the length alone cannot tell the two
    // apart.
    EXPECT_EQ(0u, GetFileLength((m_Folder / "missing").c_str()));
}

TEST_F(FileUtilitiesTest, RelativePathsResolveAgainstTheCurrentDirectory)
{
    // This expects no current directory to be set yet: a relative path then comes back unchanged.
    EXPECT_EQ("relative", VirtualFileSystem::ToAbsolutePath("relative"));
    EXPECT_EQ("/abs/path", VirtualFileSystem::ToAbsolutePath("/abs/path"));
    WriteTextFile(m_Folder / "relative", "r");
    SetCurrentDirectoryToDataFolder(m_Folder.Path().c_str());
    EXPECT_EQ(m_Folder / "relative", VirtualFileSystem::ToAbsolutePath("relative").c_str());
    EXPECT_TRUE(IsFileCreated("relative"));
    // The checks since the directory was set are non-fatal, so this reset is reached even when one
    // of them fails and later tests start clean.
    ResetCurrentDirectory();
    EXPECT_EQ("", GetCurrentDirectory());
}

TEST_F(FileUtilitiesTest, CreateDirectoryIsOneLevel)
{
    WriteTextFile(m_Folder / "file", "x");
    // A directory that already exists counts as success, while a file of that name is a failure.
    // Both answers are silent, as the empty console below confirms.
    EXPECT_TRUE(CreateDirectory(m_Folder.Path().c_str()));
    EXPECT_FALSE(CreateDirectory((m_Folder / "file").c_str()));
    EXPECT_EQ("", m_Console.Get());
    EXPECT_TRUE(CreateDirectory((m_Folder / "new").c_str()));
    EXPECT_TRUE(IsDirectoryCreated((m_Folder / "new").c_str()));

    // With a missing parent or a file as parent, the message carries the system's error text for
    // that cause.
    const struct { std::string path; const char* reason; } failures[] = {
        {m_Folder / "missing/child", "No such file or directory"},
        {m_Folder / "file/child", "Not a directory"},
    };
    for (const auto& c : failures)
    {
        m_Console.Clear();
        EXPECT_FALSE(CreateDirectory(c.path.c_str()));
        EXPECT_EQ("CreateDirectory '" + c.path + "' failed: " + c.reason + "\n", m_Console.Get());
    }
}

TEST_F(FileUtilitiesTest, FileReadsWritesAndTracksPosition)
{
    std::string path = m_Folder / "data";
    WriteTextFile(path, "0123456789");
    File file;
    EXPECT_FALSE(file.IsOpen());
    ASSERT_TRUE(file.Open(path.c_str(), kReadPermission));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(path, file.GetPath());
    EXPECT_EQ(10u, file.GetSize());
    char buffer[8] = {};
    // A positioned read moves the position to offset plus bytes read: 3 + 4 = 7. The plain read
    // below goes on from there and gets the 3 bytes that remain, although it asks for 8.
    EXPECT_EQ(4u, file.ReadAt(3, buffer, 4));
    EXPECT_EQ("3456", std::string(buffer, 4));
    EXPECT_EQ(7u, file.GetPosition());
    EXPECT_EQ(3u, file.Read(buffer, 8));
    EXPECT_EQ("789", std::string(buffer, 3));
    EXPECT_EQ(10u, file.GetPosition());
    // Only "89" is left from offset 8, so the count is 2 and the position is 8 + 2 = 10.
    EXPECT_EQ(2u, file.ReadAt(8, buffer, 8));
    EXPECT_EQ(10u, file.GetPosition());
    EXPECT_TRUE(CloseFileAccessor(file));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(0u, file.GetPosition());

    // The same File is used again after its close, and a failed open leaves it closed and ready
    // for another try.
    EXPECT_FALSE(file.Open((m_Folder / "missing").c_str(), kReadPermission));
    EXPECT_FALSE(file.IsOpen());

    ASSERT_TRUE(file.Open((m_Folder / "written").c_str(), kWritePermission));
    EXPECT_TRUE(file.Write("abc", 3));
    EXPECT_EQ(3u, file.GetPosition());
    // Closing comes before reading back, because written bytes may still be waiting in a buffer
    // until then.
    EXPECT_TRUE(CloseFileAccessor(file));
    EXPECT_EQ("abc", ReadWholeFile(m_Folder / "written"));
}

TEST_F(FileUtilitiesTest, AShortWriteIsAFailureThatStillAdvances)
{
    ForwardingHandler handler(m_Folder.Path());
    // The handler lets 4 bytes of the write through, so writing 10 fails while the position moves
    // to 4, matching the "0123" that reached the file.
    handler.m_WriteLimit = 4;
    File file;
    ASSERT_TRUE(file.Open((m_Folder / "short").c_str(), kWritePermission));
    EXPECT_FALSE(file.Write("0123456789", 10));
    EXPECT_EQ(4u, file.GetPosition());
    EXPECT_TRUE(CloseFileAccessor(file));
    EXPECT_EQ("0123", ReadWholeFile(m_Folder / "short"));
}

TEST_F(FileUtilitiesTest, ReadsAreWholeOrFalse)
{
    std::string path = m_Folder / "data";
    WriteTextFile(path, "0123456789");
    char range[3] = {};
    // The file has 10 bytes. Offset 7 with size 3 ends exactly at the end and succeeds; offset 9
    // with size 3 finds one byte and fails instead of returning a part. A read of size 0 succeeds.
    const struct { uint64_t offset; uint64_t size; bool result; } cases[] = {
        {5, 3, true},
        {7, 3, true},
        {9, 3, false},
        {10, 1, false},
        {0, 0, true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.result, ReadBytesFromFile(path.c_str(), range, c.offset, c.size)) << c.offset;
        EXPECT_EQ(c.result, ReadFileRange(path.c_str(), range, c.offset, c.size)) << c.offset;
    }
    EXPECT_TRUE(ReadBytesFromFile(path.c_str(), range, 5, 3));
    EXPECT_EQ("567", std::string(range, 3));
    EXPECT_FALSE(ReadBytesFromFile((m_Folder / "missing").c_str(), range, 0, 1));
}

TEST_F(FileUtilitiesTest, OpenRetriesOnlyWhenAsked)
{
    std::string path = m_Folder / "busy";
    WriteTextFile(path, "x");
    // With 3 failing opens, an open without the flag gives up after 1 attempt, while the retry
    // flag gets through on attempt 4. With 10 failing opens, retrying stops after attempt 5.
    const struct { int failing; int flags; bool opened; int attempts; } cases[] = {
        {3, 0, false, 1},
        {3, kFileFlagRetryOpen, true, 4},
        {10, kFileFlagRetryOpen, false, 5},
    };
    for (const auto& c : cases)
    {
        // A new handler for each case starts the count of opens from zero.
        ForwardingHandler handler(m_Folder.Path());
        handler.m_FailingOpens = c.failing;
        File file;
        EXPECT_EQ(c.opened, file.Open(path.c_str(), kReadPermission, c.flags));
        EXPECT_EQ(c.attempts, handler.m_Opens);
        EXPECT_EQ(c.opened, file.IsOpen());
    }
}

TEST_F(FileUtilitiesTest, AFailedCloseIsLogged)
{
    std::string path = m_Folder / "data";
    WriteTextFile(path, "x");
    ForwardingHandler handler(m_Folder.Path());
    handler.m_FailClose = true;
    File file;
    ASSERT_TRUE(file.Open(path.c_str(), kReadPermission));
    // Capturing starts after the open, so the single expected entry can come from nothing but the
    // close.
    LogCapture log;
    EXPECT_FALSE(CloseFileAccessor(file));
    // A failed close still leaves the File closed.
    EXPECT_FALSE(file.IsOpen());
    // This check is fatal because the lines below index the first entry.
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("Closing file " + path, log.Entries()[0].message);
    EXPECT_EQ(kLogModeError, log.Entries()[0].mode);
}

TEST_F(FileUtilitiesTest, EnumerateDirectorySortsByBytesAndAlwaysAnswersTrue)
{
    for (const char* name : {"b", "B", "a", "_", ".hidden"})
        WriteTextFile(m_Folder / name, "");
    EnumeratedPaths paths;
    // The set already holds "b", so enumeration has to add to it without listing that path twice.
    paths.insert(EngineString((m_Folder / "b").c_str()));
    EXPECT_TRUE(EnumerateDirectory(m_Folder.Path().c_str(), kEnumerateSkipHiddenFiles, paths));
    std::vector<std::string> listed;
    for (const EngineString& path : paths)
        listed.push_back(path.c_str());
    // Byte order puts "B" (0x42) before "_" (0x5F), "a" (0x61) and "b" (0x62). The hidden file is
    // dropped by the flag.
    EXPECT_EQ((std::vector<std::string>{m_Folder / "B", m_Folder / "_", m_Folder / "a", m_Folder / "b"}), listed);

    EnumeratedPaths untouched;
    // A missing folder also answers true and adds nothing, so the result cannot be used to detect
    // one.
    EXPECT_TRUE(EnumerateDirectory((m_Folder / "missing").c_str(), 0, untouched));
    EXPECT_TRUE(untouched.empty());
}

TEST_F(FileUtilitiesTest, ReadTextFileKeepsTheTextWhenItCannotOpen)
{
    WriteTextFile(m_Folder / "text", "hello");
    WriteTextFile(m_Folder / "empty", "");
    EngineString text("kept");
    EXPECT_FALSE(ReadTextFile(text, (m_Folder / "missing").c_str()));
    EXPECT_EQ("kept", text);
    EXPECT_TRUE(ReadTextFile(text, (m_Folder / "text").c_str()));
    EXPECT_EQ("hello", text);
    // An empty file is a successful read that replaces the text, unlike the failed open above,
    // which left "kept" in place.
    EXPECT_TRUE(ReadTextFile(text, (m_Folder / "empty").c_str()));
    EXPECT_EQ("", text);
}

TEST_F(FileUtilitiesTest, WriteBytesReplacesTheFileWhole)
{
    std::string path = m_Folder / "out";
    WriteTextFile(path, "old contents");
    // An unusual mode is set so that the check below shows that replacing the contents keeps the
    // file's permissions.
    ASSERT_EQ(0, chmod(path.c_str(), 0640));
    EXPECT_TRUE(WriteBytesToFile("new", 3, path.c_str()));
    EXPECT_EQ("new", ReadWholeFile(path));
    struct stat info;
    ASSERT_EQ(0, stat(path.c_str(), &info));
    EXPECT_EQ(0640u, info.st_mode & 0777);
    EXPECT_FALSE(WriteBytesToFile("x", 1, (m_Folder / "missing/out").c_str()));
    ASSERT_EQ(0, mkdir((m_Folder / "folder").c_str(), 0755));
    EXPECT_FALSE(WriteBytesToFile("x", 1, (m_Folder / "folder").c_str()));
    // Writing through a link has to change the file it points to and leave the link itself in
    // place.
    ASSERT_EQ(0, symlink(path.c_str(), (m_Folder / "link").c_str()));
    EXPECT_TRUE(WriteBytesToFile("linked", 6, (m_Folder / "link").c_str()));
    EXPECT_EQ("linked", ReadWholeFile(path));
    struct stat link;
    // lstat looks at the link itself, where stat would follow it and report the target.
    ASSERT_EQ(0, lstat((m_Folder / "link").c_str(), &link));
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    // No temporary is left behind.
    EnumeratedPaths paths;
    EnumerateDirectory(m_Folder.Path().c_str(), 0, paths);
    // The three entries are "out", "folder" and "link". Flags of 0 skip nothing, so a hidden
    // leftover would be counted too.
    EXPECT_EQ(3u, paths.size());
}

TEST_F(FileUtilitiesTest, WriteBytesOnAFullDiskKeepsTheOldFile)
{
    std::string path = m_Folder / "out";
    WriteTextFile(path, "old contents");
    // The limit is lowered in a child process, because it would otherwise stay in force for the
    // tests that follow.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The size limit stands in for a full disk: writes past it fail.
        signal(SIGXFSZ, SIG_IGN);
        // The limit of 1024 bytes is below the 4096 written. With SIGXFSZ ignored, the write
        // returns an error instead of the signal ending the process.
        struct rlimit limit = {1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string big(4096, 'n');
        // _exit skips destructors, so the child does not remove the temporary folder the parent
        // still needs. Exit code 0 means the write reported failure, as expected.
        _exit(WriteBytesToFile(big.data(), big.size(), path.c_str()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // The exit code has a meaning only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the write answered true";
    EXPECT_EQ("old contents", ReadWholeFile(path));
    EnumeratedPaths paths;
    EnumerateDirectory(m_Folder.Path().c_str(), 0, paths);
    EXPECT_EQ(1u, paths.size());
}

TEST_F(FileUtilitiesTest, WriteBytesThroughAnotherHandlerHonoursTheClose)
{
    ForwardingHandler handler(m_Folder.Path());
    // The bytes may be accepted and the close still fail; the result has to be false then, and
    // true once closing works again.
    handler.m_FailClose = true;
    EXPECT_FALSE(WriteBytesToFile("abc", 3, (m_Folder / "out").c_str()));
    handler.m_FailClose = false;
    EXPECT_TRUE(WriteBytesToFile("abc", 3, (m_Folder / "out").c_str()));
    EXPECT_EQ("abc", ReadWholeFile(m_Folder / "out"));
}

TEST_F(FileUtilitiesTest, DeleteAndFlagsGoThroughTheClaimingHandler)
{
    // The tree is built one level at a time, since CreateDirectory does not make missing parents.
    CreateDirectory((m_Folder / "tree").c_str());
    CreateDirectory((m_Folder / "tree/sub").c_str());
    WriteTextFile(m_Folder / "tree/sub/file", "x");
    EXPECT_TRUE(DeleteFileOrDirectory((m_Folder / "tree").c_str()));
    EXPECT_FALSE(IsDirectoryCreated((m_Folder / "tree").c_str()));
    // Deleting what is already gone is a failure, while asking below whether a missing file is
    // locked simply answers no.
    EXPECT_FALSE(DeleteFileOrDirectory((m_Folder / "tree").c_str()));
    EXPECT_FALSE(IsFileLocked((m_Folder / "missing").c_str()));
}
