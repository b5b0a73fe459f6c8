/*
 * Drives the local POSIX handler directly, with real files, links, locks and processes in a
 * temporary folder. A VfsEntry carries the path, the open stream in m_OpenFile and the last result
 * in m_Error; Open fills the stream, reads, writes and seeks share its position, and Close or the
 * entry's end gives it up. Many tests use the handler of the global virtual file system, while
 * those that depend on HOME build their own, because a home directory is kept once found. The
 * current directory, environment and application path belong to the whole process, so tests
 * restore or reset them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Tests/Runtime/Files/FileSystemTestSupport.h"

namespace
{
class LocalFileSystemTest : public testing::Test
{
protected:
    LocalFileSystemPosix& Local() { return *GetVirtualFileSystem().GetLocalHandler(); }
    std::string Path(const std::string& name) { return m_Folder / name; }
    // A fatal check inside a helper leaves the helper but not the calling test, which goes on
    // after a failure here.
    void MakeFolder(const std::string& name) { ASSERT_EQ(0, mkdir(Path(name).c_str(), 0755)); }
    // The target is stored as given, while the name is placed below the test folder, so callers
    // pass a full path as the target.
    void Link(const std::string& target, const std::string& name)
    {
        ASSERT_EQ(0, symlink(target.c_str(), Path(name).c_str()));
    }
    // Returns names relative to the folder and sorted, so that tests do not depend on the order
    // the file system reports. The optional records keep their full paths and the original order,
    // so they do not line up with the names by index.
    std::vector<std::string> List(const std::string& folder, bool recursive, uint32_t flags,
        std::vector<FileEntryInfo>* records = nullptr)
    {
        FileEntryInfoArray listing;
        VfsEntry entry(folder.c_str());
        int counter = 0;
        EXPECT_TRUE(Local().Enumerate(entry, listing, recursive, &counter, flags));
        std::vector<std::string> names;
        for (const FileEntryInfo& record : listing)
        {
            // The extra 1 skips the slash after the folder, so the folder has to be passed without
            // a trailing one.
            names.push_back(std::string(record.m_Path).substr(folder.size() + 1));
            if (records != nullptr)
                records->push_back(record);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TemporaryFolder m_Folder;
};
}

TEST_F(LocalFileSystemTest, OpenModes)
{
    WriteTextFile(Path("existing"), "0123456789");
    // The rows run in order, and "existing" carries its contents from one to the next. Read-write
    // overwrites from the start without cutting, giving "ab23456789"; append adds at the end,
    // giving "ab23456789ab"; write empties the file first, leaving "ab".
    const struct { const char* name; FilePermission mode; bool opened; uint32_t error; const char* after; } cases[] = {
        {"missing", kReadPermission, false, kFileSystemErrorNotFound, nullptr},
        {"created", kReadWritePermission, true, kFileSystemErrorNone, "ab"},
        {"existing", kReadWritePermission, true, kFileSystemErrorNone, "ab23456789"},
        {"existing", kAppendPermission, true, kFileSystemErrorNone, "ab23456789ab"},
        {"existing", kWritePermission, true, kFileSystemErrorNone, "ab"},
        {"missing/below", kWritePermission, false, kFileSystemErrorNotFound, nullptr},
    };
    for (const auto& c : cases)
    {
        VfsEntry entry(Path(c.name).c_str());
        EXPECT_EQ(c.opened, Local().Open(entry, c.mode, 0)) << c.name << " " << c.mode;
        EXPECT_EQ(c.error, entry.m_Error) << c.name << " " << c.mode;
        // The entry knows its handler even when the open failed.
        EXPECT_EQ(&Local(), entry.Handler());
        // A failed open leaves no stream, so there is nothing to write or close.
        if (!c.opened)
        {
            EXPECT_EQ(nullptr, entry.m_OpenFile);
            continue;
        }
        uint64_t written = 0;
        EXPECT_TRUE(Local().Write(entry, 2, "ab", &written));
        EXPECT_EQ(2u, written);
        EXPECT_TRUE(Local().Close(entry));
        EXPECT_EQ(c.after, ReadWholeFile(Path(c.name))) << c.name << " " << c.mode;
    }
}

TEST_F(LocalFileSystemTest, ReadWriteOnAFileThatRefusesReadingKeepsItsBytes)
{
    WriteTextFile(Path("write-only"), "precious");
    // Mode 0200 lets the owner write but not read. Root is not held back by these bits, which is
    // why the test first probes whether access is really refused.
    ASSERT_EQ(0, chmod(Path("write-only").c_str(), 0200));
    if (!IsAccessRefused(Path("write-only"), O_RDWR))
        GTEST_SKIP() << "read access is not refused here (running as root)";
    VfsEntry entry(Path("write-only").c_str());
    // The read-write open has to fail outright. Falling back to a mode that creates or empties the
    // file would destroy the contents compared at the end.
    EXPECT_FALSE(Local().Open(entry, kReadWritePermission, 0));
    EXPECT_EQ(kFileSystemErrorAccessDenied, entry.m_Error);
    EXPECT_FALSE(Local().Lock(entry, kFileLockExclusive));
    // Read permission is given back so that the contents can be checked.
    chmod(Path("write-only").c_str(), 0600);
    EXPECT_EQ("precious", ReadWholeFile(Path("write-only")));
}

TEST_F(LocalFileSystemTest, ReadsAtTheEnd)
{
    WriteTextFile(Path("data"), "abc");
    VfsEntry entry(Path("data").c_str());
    char buffer[8];
    // The value 99 shows whether a call wrote the count: a read with nothing open leaves it alone.
    uint64_t count = 99;
    EXPECT_FALSE(Local().Read(entry, 1, buffer, &count)) << "nothing is open";
    EXPECT_EQ(99u, count);
    ASSERT_TRUE(Local().Open(entry, kReadPermission, 0));
    EXPECT_TRUE(Local().Read(entry, 8, buffer, &count));
    EXPECT_EQ(3u, count);
    // A plain read at the end answers false with a count of 0. The error stays none, which tells
    // the end of the file from a real failure.
    EXPECT_FALSE(Local().Read(entry, 8, buffer, &count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(kFileSystemErrorNone, entry.m_Error);
    // Exactly at the end, one past it and far beyond. Unlike a plain read, a positioned read
    // answers true in these cases and reports 0 bytes.
    const uint64_t offsets[] = {3, 4, 1000};
    for (uint64_t offset : offsets)
    {
        // Set again so that a 0 afterwards must have been written by the call.
        count = 99;
        EXPECT_TRUE(Local().ReadAt(entry, offset, 8, buffer, &count)) << offset;
        EXPECT_EQ(0u, count) << offset;
        EXPECT_EQ(kFileSystemErrorNone, entry.m_Error);
    }
    EXPECT_TRUE(Local().ReadAt(entry, 1, 8, buffer, &count));
    EXPECT_EQ("bc", std::string(buffer, count));
    // Counted while the entry already has a stream open. Opening again has to close that stream
    // first, or the number would grow by one.
    int descriptors = CountOpenDescriptors();
    ASSERT_TRUE(Local().Open(entry, kReadPermission, 0)) << "opened again over its own stream";
    EXPECT_EQ(descriptors, CountOpenDescriptors());
    EXPECT_TRUE(Local().Close(entry));
    // A second close has nothing left to do and still succeeds.
    EXPECT_TRUE(Local().Close(entry));
}

TEST_F(LocalFileSystemTest, ReadAtSeesUnflushedWritesAndLeavesThePositionPastWhatItRead)
{
    WriteTextFile(Path("data"), "0123456789");
    VfsEntry entry(Path("data").c_str());
    ASSERT_TRUE(Local().Open(entry, kReadWritePermission, 0));
    uint64_t count = 0;
    // Still in the stream's buffer when the positional read comes.
    ASSERT_TRUE(Local().WriteAt(entry, 2, 3, "abc", &count));
    char buffer[16];
    // With "abc" written at offset 2, the file reads "01abc56789". Asking for 8 bytes at offset 7
    // yields "789" and position 10; offset 12 lies past the end, yields nothing and leaves the
    // position at 12.
    const struct { uint64_t offset; uint64_t size; const char* bytes; uint64_t after; } cases[] = {
        {0, 6, "01abc5", 6}, {7, 8, "789", 10}, {4, 1, "c", 5}, {12, 4, "", 12},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(Local().ReadAt(entry, c.offset, c.size, buffer, &count)) << c.offset;
        EXPECT_EQ(c.bytes, std::string(buffer, count)) << c.offset;
        EXPECT_EQ(c.after, Local().GetPosition(entry)) << c.offset;
    }
    // A plain read and a plain write go on from there.
    ASSERT_TRUE(Local().ReadAt(entry, 3, 2, buffer, &count));
    // The positioned read ended at 3 + 2 = 5, so this one gets "56" and stops at 7. The "Z"
    // written next replaces the byte at offset 7.
    ASSERT_TRUE(Local().Read(entry, 2, buffer, &count));
    EXPECT_EQ("56", std::string(buffer, count));
    ASSERT_TRUE(Local().Write(entry, 1, "Z", &count));
    EXPECT_TRUE(Local().Close(entry));
    EXPECT_EQ("01abc56Z89", ReadWholeFile(Path("data")));
}

// After a positioned read the stream counts as standing past what it read:
// a relative seek goes on from there, a positioned write lands where it says,
// and a plain write after it follows the written bytes.
TEST_F(LocalFileSystemTest, SeeksAndWritesAfterAPositionedReadStartWhereTheyShould)
{
    WriteTextFile(Path("data"), "0123456789");
    VfsEntry entry(Path("data").c_str());
    ASSERT_TRUE(Local().Open(entry, kReadWritePermission, 0));
    char buffer[4];
    uint64_t count = 0;
    ASSERT_TRUE(Local().ReadAt(entry, 1, 2, buffer, &count));
    // The read covered offsets 1 and 2 and left the position at 3, so moving on by 2 gives 5.
    ASSERT_TRUE(Local().Seek(entry, 2, kSeekCurrent));
    EXPECT_EQ(5u, Local().GetPosition(entry));
    ASSERT_TRUE(Local().Read(entry, 1, buffer, &count));
    EXPECT_EQ('5', buffer[0]);
    ASSERT_TRUE(Local().ReadAt(entry, 7, 2, buffer, &count));
    // The position was 9 after the read before. Writing "A" at 0 moves it to 1, so the plain write
    // puts "B" at offset 1 and ends at 2.
    ASSERT_TRUE(Local().WriteAt(entry, 0, 1, "A", &count));
    ASSERT_TRUE(Local().Write(entry, 1, "B", &count));
    EXPECT_EQ(2u, Local().GetPosition(entry));
    ASSERT_TRUE(Local().ReadAt(entry, 3, 1, buffer, &count));
    // One back from the end of 10 bytes is offset 9, so "C" replaces the last byte, wherever the
    // read before had stopped.
    ASSERT_TRUE(Local().Seek(entry, -1, kSeekEnd));
    ASSERT_TRUE(Local().Write(entry, 1, "C", &count));
    EXPECT_TRUE(Local().Close(entry));
    EXPECT_EQ("AB2345678C", ReadWholeFile(Path("data")));
}

TEST_F(LocalFileSystemTest, SeekOrigins)
{
    WriteTextFile(Path("data"), "0123456789");
    VfsEntry entry(Path("data").c_str());
    // Without an open stream a seek fails and the position reads as 0.
    EXPECT_FALSE(Local().Seek(entry, 0, kSeekBegin));
    EXPECT_EQ(0u, Local().GetPosition(entry));
    ASSERT_TRUE(Local().Open(entry, kReadPermission, 0));
    // The rows share one stream, so each starts where the previous one stopped: 4, then 4 + 2 = 6,
    // then 10 - 3 = 7. The origins given as 0, 4 and -1 count from the start of the file.
    const struct { int64_t offset; int origin; uint64_t position; } cases[] = {
        {4, kSeekBegin, 4},
        {2, kSeekCurrent, 6},
        {-3, kSeekEnd, 7},
        {5, 0, 5},
        {1, 4, 1},
        {3, -1, 3},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(Local().Seek(entry, c.offset, c.origin)) << c.origin;
        EXPECT_EQ(c.position, Local().GetPosition(entry)) << c.origin;
    }
    // A target before the start of the file is refused.
    EXPECT_FALSE(Local().Seek(entry, -20, kSeekBegin));
    Local().Close(entry);
}

TEST_F(LocalFileSystemTest, ParentPaths)
{
    // Trailing separators go first, then the last component, and both kinds of slash count.
    // "/a/b/" becomes "/a/b" and then "/a", while "//a//" becomes "//a" and then "/". "/a" has an
    // empty parent and still answers true; without a parent the output keeps its old text.
    const struct { const char* path; bool found; const char* parent; } cases[] = {
        {"/a/b/", true, "/a"},
        {"/a/b", true, "/a"},
        {"/a", true, ""},
        {"/", false, "kept"},
        {"a", false, "kept"},
        {"", false, "kept"},
        {"a\\b\\\\", true, "a"},
        {"//a//", true, "/"},
    };
    for (const auto& c : cases)
    {
        EngineString parent("kept");
        EXPECT_EQ(c.found, Local().GetParentPath(c.path, parent)) << c.path;
        EXPECT_EQ(c.parent, parent) << c.path;
    }
}

TEST_F(LocalFileSystemTest, LastPathComponents)
{
    // A backslash separates components only when the path has no forward slash: "a\\b" gives "b",
    // but "a\\b/c\\d" is cut at the slash and gives "c\\d". A trailing slash gives an empty
    // component.
    const struct { const char* path; const char* component; } cases[] = {
        {"name", "name"},
        {"/a/b", "b"},
        {"a\\b", "b"},
        {"a\\b/c\\d", "c\\d"},
        {"/a/", ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.component, Local().GetLastPathComponent(c.path)) << c.path;
}

TEST_F(LocalFileSystemTest, AbsolutePaths)
{
    ScopedEnvironment home("HOME", "/home/player");
    // Built after HOME is set, so its first lookup finds this value and not one kept from an
    // earlier test.
    LocalFileSystemPosix local;
    // The previous directory is remembered and put back at the end. The folder is not created
    // here, as the test compares path text.
    EngineString previous = SetCurrentDirectory("/x/Data");
    // The tilde is replaced as plain text, so "~a" becomes "/home/playera" and not the home of
    // another user, as a shell would read it.
    const struct { const char* path; const char* absolute; } cases[] = {
        {"~", "/home/player"},
        {"~/a", "/home/player/a"},
        {"~a", "/home/playera"},
        {"name", "/x/Data/name"},
        {"/abs", "/abs"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.absolute, local.ToAbsolute(c.path)) << c.path;
    // With no current directory, a relative path has nothing to be joined to and comes back
    // unchanged.
    SetCurrentDirectory("");
    EXPECT_EQ("name", local.ToAbsolute("name"));
    SetCurrentDirectory(previous.c_str());
    EXPECT_TRUE(local.IsAbsolute("/a"));
    EXPECT_FALSE(local.IsAbsolute("a"));
    EXPECT_FALSE(local.IsAbsolute(nullptr));
}

TEST_F(LocalFileSystemTest, HomeComesFromThePasswordDatabaseWithoutHOME)
{
    ScopedEnvironment home("HOME", nullptr);
    LocalFileSystemPosix local;
    EngineString found = local.GetHomeDirectory();
    EXPECT_FALSE(found.empty());
    EXPECT_EQ('/', found[0]);
    // Declared after the first override, so it is undone before it and the original value of HOME
    // comes back last.
    ScopedEnvironment later("HOME", "/elsewhere");
    EXPECT_EQ(found, local.GetHomeDirectory()) << "kept once found";
}

TEST_F(LocalFileSystemTest, FirstHomeLookupsOnManyThreads)
{
    ScopedEnvironment home("HOME", "/home/threads");
    LocalFileSystemPosix local;
    // The threads wait for one another here so that their first lookups overlap, which makes a
    // race in filling the kept home directory likely to show.
    std::atomic<int> ready{0};
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
    {
        // The index is captured by value because the loop goes on changing it. The results already
        // have their full size, so each thread writes to its own element and none of them moves.
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < 4)
            {
            }
            results[i] = local.ToAbsolute("~/x").c_str();
        });
    }
    // Joining comes before the results are read, so that the writes of the threads are finished
    // and visible.
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& result : results)
        EXPECT_EQ("/home/threads/x", result);
}

TEST_F(LocalFileSystemTest, DeleteFolders)
{
    MakeFolder("tree");
    MakeFolder("tree/sub");
    WriteTextFile(Path("tree/sub/file"), "x");
    WriteTextFile(Path("tree/top"), "x");
    MakeFolder("outside");
    WriteTextFile(Path("outside/keep"), "keep");
    // A link inside the tree leads to a folder outside it. Deleting the tree has to remove the
    // link without entering it, or "outside/keep" would be lost.
    Link(Path("outside"), "tree/link");

    VfsEntry tree(Path("tree").c_str());
    // Without the recursive argument, a folder that is not empty stays as it is.
    EXPECT_FALSE(Local().Delete(tree, false));
    EXPECT_TRUE(IsDirectoryCreated(Path("tree").c_str()));
    EXPECT_TRUE(Local().Delete(tree, true));
    EXPECT_FALSE(Local().Exists(tree));
    EXPECT_EQ("keep", ReadWholeFile(Path("outside/keep")));

    // A trailing slash normally makes the system follow a link to its folder. The link itself has
    // to go here as well, and the folder behind it has to stay.
    for (const char* name : {"dirlink", "dirlink/", "dirlink//"})
    {
        // Made again for each spelling; this would fail if the round before had left its link
        // behind.
        Link(Path("outside"), "dirlink");
        VfsEntry link(Path(name).c_str());
        EXPECT_TRUE(Local().Delete(link, true)) << name;
        EXPECT_FALSE(Local().IsSymLink(link)) << name;
        EXPECT_EQ("keep", ReadWholeFile(Path("outside/keep"))) << name;
    }
    VfsEntry missing(Path("missing").c_str());
    // Delete fails on a missing path, while DeleteRecursive answers true, since nothing remains
    // there.
    EXPECT_FALSE(Local().Delete(missing, true));
    EXPECT_TRUE(Local().DeleteRecursive(missing));
}

TEST_F(LocalFileSystemTest, EnumerateFilters)
{
    for (const char* name : {"CVS", "a~", "b.tmp", "c.TMP", ".hidden", "plain"})
        WriteTextFile(Path(name), "");
    MakeFolder(".git");
    MakeFolder("d.tmp");
    MakeFolder(".hiddendir");
    // Skipping version control drops "CVS", "a~" and each name here that starts with a dot, not
    // just ".git". Skipping temporary files ignores case, so "c.TMP" goes too, but it keeps the
    // folder "d.tmp" and the file "a~". Skipping visible files leaves folders in the list, hidden
    // or not.
    const struct { uint32_t flags; std::vector<std::string> kept; } cases[] = {
        {0, {".git", ".hidden", ".hiddendir", "CVS", "a~", "b.tmp", "c.TMP", "d.tmp", "plain"}},
        {kEnumerateSkipVersionControl, {"b.tmp", "c.TMP", "d.tmp", "plain"}},
        {kEnumerateSkipTemporaryFiles, {".git", ".hidden", ".hiddendir", "CVS", "a~", "d.tmp", "plain"}},
        {kEnumerateSkipHiddenFiles | kEnumerateSkipHiddenDirectories,
            {"CVS", "a~", "b.tmp", "c.TMP", "d.tmp", "plain"}},
        {kEnumerateSkipVisibleFiles, {".git", ".hidden", ".hiddendir", "d.tmp"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.kept, List(m_Folder.Path(), false, c.flags)) << c.flags;

    std::vector<FileEntryInfo> records;
    List(m_Folder.Path(), false, 0, &records);
    for (const FileEntryInfo& record : records)
    {
        std::string name = std::string(record.m_Path).substr(m_Folder.Path().size() + 1);
        // Hidden means that the name starts with a dot, for files and folders alike.
        EXPECT_EQ(name[0] == '.', record.m_IsHidden) << name;
        EXPECT_EQ(name == ".git" || name == "d.tmp" || name == ".hiddendir", record.m_IsDirectory) << name;
        EXPECT_NE(FileDateTime{}, record.m_Modified) << name;
    }
    VfsEntry missing(Path("missing").c_str());
    FileEntryInfoArray listing;
    // The handler reports a missing folder as a failure, where the EnumerateDirectory helper
    // answers true.
    EXPECT_FALSE(Local().Enumerate(missing, listing, false, nullptr, 0));
}

TEST_F(LocalFileSystemTest, RecursiveEnumerateFollowsLinksButNotInCircles)
{
    MakeFolder("a");
    MakeFolder("a/b");
    WriteTextFile(Path("a/b/file"), "x");
    // This link leads back to a folder above it. It has to be listed but not entered, or the walk
    // would never end.
    Link(Path("a"), "a/b/up");
    MakeFolder("other");
    WriteTextFile(Path("other/inside"), "x");
    // This link leads to a folder that is not above it, so it is entered. "inside" therefore
    // appears twice, once through the link and once under "other": being seen before does not stop
    // a folder from being listed again.
    Link(Path("other"), "a/across");
    Link(Path("a/b/file"), "a/filelink");

    std::vector<FileEntryInfo> records;
    std::vector<std::string> names = List(m_Folder.Path(), true, 0, &records);
    EXPECT_EQ((std::vector<std::string>{"a", "a/across", "a/across/inside", "a/b", "a/b/file", "a/b/up", "a/filelink",
                  "other", "other/inside"}),
        names);
    for (const FileEntryInfo& record : records)
    {
        std::string name = std::string(record.m_Path).substr(m_Folder.Path().size() + 1);
        // "a/across/inside" is reached through a link but is not one itself, so it is not in this
        // list.
        bool link = name == "a/b/up" || name == "a/across" || name == "a/filelink";
        EXPECT_EQ(link, record.m_IsSymLink) << name;
        // A link to a folder is marked as both link and folder, even when it is not entered.
        if (name == "a/b/up")
        {
            EXPECT_TRUE(record.m_IsDirectory);
        }
    }
}

TEST_F(LocalFileSystemTest, LocksHeldByAnotherOpenOrProcess)
{
    std::string path = Path("locked");
    WriteTextFile(path, "x");
    VfsEntry holder(path.c_str());
    // Locking opens the file by itself; no Open is needed before it.
    ASSERT_TRUE(Local().Lock(holder, kFileLockExclusive));
    // The lock belongs to the stream that took it and not to the process, so another entry in the
    // same process sees the file as locked.
    VfsEntry probe(path.c_str());
    EXPECT_TRUE(Local().IsLocked(probe));
    VfsEntry second(path.c_str());
    EXPECT_FALSE(Local().Lock(second, kFileLockExclusive));
    // A refused lock leaves no stream open in the entry that asked for it.
    EXPECT_EQ(nullptr, second.m_OpenFile);
    EXPECT_TRUE(Local().Lock(holder, kFileLockUnlock));
    // Unlocking also closes the stream that Lock had opened, which is why a second unlock below
    // fails.
    EXPECT_EQ(nullptr, holder.m_OpenFile);
    EXPECT_FALSE(Local().IsLocked(probe));
    EXPECT_FALSE(Local().Lock(holder, kFileLockUnlock)) << "nothing left to unlock";

    // One pipe lets the child say that it holds the lock, the other lets the parent tell it to
    // stop. The test needs no sleeping to get the order right.
    int ready[2];
    int release[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(release));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        int fd = open(path.c_str(), O_RDONLY);
        char signal = flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        ssize_t ignored = write(ready[1], &signal, 1);
        // The child blocks here and keeps the lock until the parent writes.
        ignored = read(release[0], &signal, 1);
        (void)ignored;
        // Leaving closes the descriptor and so drops the lock. _exit skips the destructors, which
        // would act on the folder the parent is still using.
        _exit(0);
    }
    char answer = 0;
    // Waiting for this byte makes sure the child has tried for the lock before the parent checks
    // it.
    ASSERT_EQ(1, read(ready[0], &answer, 1));
    ASSERT_EQ('y', answer);
    EXPECT_TRUE(Local().IsLocked(probe));
    // Even a shared lock is refused while another process holds an exclusive one.
    EXPECT_FALSE(Local().Lock(second, kFileLockShared));
    ASSERT_EQ(1, write(release[1], "x", 1));
    int status = 0;
    // The child has to be gone before the last check, or its lock could still be in place.
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);
    EXPECT_FALSE(Local().IsLocked(probe));
    VfsEntry missing(Path("missing").c_str());
    EXPECT_FALSE(Local().IsLocked(missing));
}

TEST_F(LocalFileSystemTest, ALockDeepInsideLocksTheFolder)
{
    MakeFolder("root");
    MakeFolder("root/a");
    MakeFolder("root/a/b");
    WriteTextFile(Path("root/first"), "x");
    WriteTextFile(Path("root/a/b/deep"), "x");
    // The link leads back to the top, so a search for locks that followed it without a guard would
    // not end.
    Link(Path("root"), "root/a/loop");
    VfsEntry folder(Path("root").c_str());
    // With no lock to find, the search cannot stop early and has to get through the whole tree,
    // loop included.
    EXPECT_FALSE(Local().IsLocked(folder));
    VfsEntry deep(Path("root/a/b/deep").c_str());
    ASSERT_TRUE(Local().Lock(deep, kFileLockExclusive));
    // A folder counts as locked when a file at some depth below it is. The path helper gives the
    // same answer for a folder halfway down.
    EXPECT_TRUE(Local().IsLocked(folder));
    EXPECT_TRUE(IsFileLocked(Path("root/a").c_str()));
    EXPECT_TRUE(Local().Lock(deep, kFileLockUnlock));
    EXPECT_FALSE(Local().IsLocked(folder));
}

TEST_F(LocalFileSystemTest, AnUnreadableFileCountsAsLocked)
{
    std::string path = Path("unreadable");
    WriteTextFile(path, "x");
    ASSERT_EQ(0, chmod(path.c_str(), 0));
    if (!IsAccessRefused(path, O_RDONLY))
        GTEST_SKIP() << "read access is not refused here (running as root)";
    VfsEntry entry(path.c_str());
    // When the file exists but cannot be opened to test the lock, the answer is that it is locked.
    // A missing file, by contrast, counts as unlocked.
    EXPECT_TRUE(Local().IsLocked(entry));
}

TEST_F(LocalFileSystemTest, ALockLeftHeldGoesWithItsEntry)
{
    std::string path = Path("held");
    WriteTextFile(path, "x");
    // The descriptor count is the baseline for finding streams that outlive their owner.
    int before = CountOpenDescriptors();
    {
        VfsEntry forgotten(path.c_str());
        // Without an accessor to take it, the stream stays in the entry, so the end of the block
        // closes it and drops the lock.
        ASSERT_TRUE(forgotten.Lock(kFileLockExclusive, nullptr));
        EXPECT_EQ(before + 1, CountOpenDescriptors());
    }
    EXPECT_EQ(before, CountOpenDescriptors());
    VfsEntry probe(path.c_str());
    EXPECT_FALSE(Local().IsLocked(probe));

    {
        File file;
        ASSERT_TRUE(file.Open(path.c_str(), kReadPermission));
        // A File left open gives up its lock in the same way when it goes out of scope.
        ASSERT_TRUE(file.Lock(kFileLockExclusive));
        EXPECT_TRUE(Local().IsLocked(probe));
    }
    EXPECT_FALSE(Local().IsLocked(probe));
    EXPECT_EQ(before, CountOpenDescriptors());

    // Declared outside the block so that it outlives the entry whose stream it takes over.
    FileAccessor owner;
    {
        VfsEntry entry(path.c_str());
        ASSERT_TRUE(entry.Lock(kFileLockExclusive, &owner));
        EXPECT_EQ(nullptr, entry.m_OpenFile) << "the stream moved to the accessor";
    }
    // The entry is gone, but the lock lives on with the stream until the accessor closes it.
    EXPECT_TRUE(Local().IsLocked(probe));
    EXPECT_TRUE(owner.Close());
    EXPECT_FALSE(Local().IsLocked(probe));
    EXPECT_EQ(before, CountOpenDescriptors());
}

TEST_F(LocalFileSystemTest, CopiesInChunks)
{
    MakeFolder("counted");
    // Counts writes below "counted", where the copies go. The source lies outside that folder, so
    // preparing it does not add to the count.
    ForwardingHandler counter(Path("counted"));
    // Data moves in chunks of 65536 bytes, so one byte more needs a second write. An empty source
    // needs none but still has to produce an empty file. The size 3 comes last so that the longer
    // copy before it has to be cut.
    const struct { size_t size; int writes; } cases[] = {{0, 0}, {65536, 1}, {65537, 2}, {3, 1}};
    for (const auto& c : cases)
    {
        std::string bytes(c.size, '\0');
        // A changing pattern makes neighbouring bytes differ, so shifted data would show up in the
        // comparison.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 7);
        WriteTextFile(Path("source"), bytes);
        // Reset for each size, as the handler stays in place for the whole loop.
        counter.m_Writes = 0;
        VfsEntry source(Path("source").c_str());
        VfsEntry destination(Path("counted/copy").c_str());
        EXPECT_TRUE(Local().Copy(source, destination)) << c.size;
        EXPECT_EQ(c.writes, counter.m_Writes) << c.size;
        EXPECT_EQ(bytes, ReadWholeFile(Path("counted/copy"))) << c.size;
    }
}

TEST_F(LocalFileSystemTest, CopyTouchesNothingWhenItCannot)
{
    WriteTextFile(Path("file"), "contents");
    WriteTextFile(Path("destination"), "old");
    // A hard link is the same file under a second name, so comparing paths is not enough to notice
    // it. Opening it for writing would empty the source before it is read.
    ASSERT_EQ(0, link(Path("file").c_str(), Path("hardlink").c_str()));
    const struct { const char* source; const char* destination; uint32_t error; } cases[] = {
        {"file", "file", kFileSystemErrorOther},
        {"file", "hardlink", kFileSystemErrorOther},
        {"missing", "destination", kFileSystemErrorNotFound},
    };
    for (const auto& c : cases)
    {
        VfsEntry source(Path(c.source).c_str());
        VfsEntry destination(Path(c.destination).c_str());
        EXPECT_FALSE(Local().Copy(source, destination)) << c.source << " " << c.destination;
        // The error is left in the source entry, also when the two are the same file. With a
        // missing source the destination must not have been opened for writing, or "old" would be
        // gone.
        EXPECT_EQ(c.error, source.m_Error) << c.source << " " << c.destination;
    }
    EXPECT_EQ("contents", ReadWholeFile(Path("file")));
    EXPECT_EQ("old", ReadWholeFile(Path("destination")));
}

TEST_F(LocalFileSystemTest, MoveRenamesAndMapsErrors)
{
    WriteTextFile(Path("from"), "x");
    // The entries hold relative paths, which the move has to resolve against this directory. It is
    // put back at the end.
    EngineString previous = SetCurrentDirectory(m_Folder.Path().c_str());
    VfsEntry source("from");
    VfsEntry destination("to");
    EXPECT_TRUE(Local().Move(source, destination));
    EXPECT_EQ(kFileSystemErrorNone, source.m_Error);
    EXPECT_EQ("x", ReadWholeFile(Path("to")));
    // The first move took "from" away, so the second finds no source and says so in the source
    // entry.
    EXPECT_FALSE(Local().Move(source, destination));
    EXPECT_EQ(kFileSystemErrorNotFound, source.m_Error);
    SetCurrentDirectory(previous.c_str());
}

TEST_F(LocalFileSystemTest, ReadsPastTwoGibibytes)
{
    std::string path = Path("sparse");
    // 3 GiB is 3221225472, above the signed 32-bit limit of 2147483647, so an offset or size cut
    // to 32 bits would fail the checks below. The LL suffix keeps the multiplication itself from
    // overflowing.
    const off_t size = 3LL * 1024 * 1024 * 1024;
    {
        int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // Writing 4 bytes near the end leaves a hole before them, which on file systems that
        // support holes takes up hardly any space.
        ASSERT_EQ(4, pwrite(fd, "tail", 4, size - 4));
        close(fd);
    }
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(path.c_str(), kReadPermission));
    EXPECT_EQ(static_cast<uint64_t>(size), accessor.GetSize());
    char buffer[8] = {};
    uint64_t read = 0;
    // Asks for 8 bytes where 4 remain, so the count is 4 and the position ends exactly at the
    // size.
    EXPECT_TRUE(accessor.ReadAt(static_cast<uint64_t>(size) - 4, 8, buffer, &read));
    EXPECT_EQ("tail", std::string(buffer, read));
    EXPECT_EQ(static_cast<uint64_t>(size), accessor.GetPosition());
    EXPECT_TRUE(accessor.ReadAt(static_cast<uint64_t>(size), 8, buffer, &read));
    EXPECT_EQ(0u, read);
    EXPECT_TRUE(accessor.Seek(-2, kSeekEnd));
    EXPECT_EQ(static_cast<uint64_t>(size) - 2, accessor.GetPosition());
}

TEST_F(LocalFileSystemTest, QueriesOnPaths)
{
    WriteTextFile(Path("file"), "12345");
    MakeFolder("folder");
    Link(Path("folder"), "link");
    VfsEntry file(Path("file").c_str());
    VfsEntry folder(Path("folder").c_str());
    VfsEntry link(Path("link").c_str());
    VfsEntry missing(Path("missing").c_str());
    EXPECT_TRUE(Local().Exists(file));
    EXPECT_FALSE(Local().Exists(missing));
    EXPECT_TRUE(Local().ExistsWhenAllowed(file, 0));
    // The same existing file is reported as absent when the second argument is 1.
    EXPECT_FALSE(Local().ExistsWhenAllowed(file, 1));
    EXPECT_FALSE(Local().IsDir(file));
    EXPECT_TRUE(Local().IsDir(folder));
    // IsDir follows a link to its target, while IsSymLink looks at the link itself.
    EXPECT_TRUE(Local().IsDir(link));
    EXPECT_TRUE(Local().IsSymLink(link));
    EXPECT_FALSE(Local().IsSymLink(folder));
    EXPECT_EQ(5u, Local().GetSize(file));
    EXPECT_EQ(0u, Local().GetSize(missing));
    EXPECT_EQ(FileDateTime{}, Local().GetLastModified(missing));

    // UTIME_OMIT leaves the access time alone. The modification time of 0x123456789 seconds does
    // not fit in 32 bits and has to split into 0x1 for the high part and 0x23456789 for the low
    // one.
    struct timespec times[2] = {{0, UTIME_OMIT}, {0x123456789LL, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, Path("file").c_str(), times, 0));
    FileDateTime modified = Local().GetLastModified(file);
    EXPECT_EQ(0x1u, modified.highSeconds);
    EXPECT_EQ(0x23456789u, modified.lowSeconds);

    VfsEntry resolved;
    EXPECT_TRUE(Local().ResolveSymLink(link, resolved));
    EXPECT_EQ(Path("folder"), resolved.Path());
    // A path that is not a link resolves to itself and replaces the earlier result.
    EXPECT_TRUE(Local().ResolveSymLink(file, resolved));
    EXPECT_EQ(Path("file"), resolved.Path());

    EXPECT_TRUE(Local().SetLength(file, 2));
    EXPECT_EQ("12", ReadWholeFile(Path("file")));
    VfsEntry created(Path("created").c_str());
    EXPECT_TRUE(Local().CreateAsFile(created));
    EXPECT_TRUE(IsFileCreated(Path("created").c_str()));
    VfsEntry createdFolder(Path("made").c_str());
    EXPECT_TRUE(Local().CreateAsDir(createdFolder));
    // Creating a folder that exists fails here, unlike the CreateDirectory helper, which accepts
    // it.
    EXPECT_FALSE(Local().CreateAsDir(createdFolder));
    EXPECT_FALSE(Local().SyncEntry(file));
    EXPECT_EQ(kFileSystemErrorNotSupported, file.m_Error);
    EXPECT_TRUE(Local().SetFlags(file, 1, 1)) << "the plain POSIX handler has no flags";
    EXPECT_STREQ("Local", Local().GetName());
}

TEST_F(LocalFileSystemTest, FreeSpace)
{
    ConsoleCapture console;
    uint64_t bytes = 0;
    EXPECT_TRUE(GetVirtualFileSystem().GetFreeSpace(m_Folder.Path().c_str(), &bytes));
    EXPECT_GT(bytes, 0u);
    std::string missing = Path("missing");
    EXPECT_FALSE(Local().GetFreeSpace(missing.c_str(), &bytes));
    // The number is the system's code for a missing path, and the message names the path that was
    // asked for.
    EXPECT_EQ("statvfs failed with errno=2; path was " + missing + "\n", console.Get());
}

TEST_F(LocalFileSystemTest, UserConfigFolder)
{
    ConsoleCapture console;
    LocalFileSystemPosix local;
    {
        // Unlike GetHomeDirectory, the config path does not fall back to the password database:
        // without HOME, or with an empty one, it is empty and nothing is printed. The empty answer
        // is not kept, as the same handler finds the folder further down.
        ScopedEnvironment home("HOME", nullptr);
        EXPECT_EQ("", local.GetUserConfigPath());
        EXPECT_EQ("", local.GetCachesPath());
    }
    {
        ScopedEnvironment home("HOME", "");
        EXPECT_EQ("", local.GetUserConfigPathForward());
    }
    EXPECT_EQ("", console.Get());

    ScopedEnvironment home("HOME", m_Folder.Path().c_str());
    std::string config = Path(".config/kemra3d");
    EXPECT_EQ(config, local.GetUserConfigPath().c_str());
    // The message appears and the path is returned even though the folder could not be made,
    // because its parent ".config" does not exist yet.
    EXPECT_EQ("Creating user config folder: " + config + "\n", console.Get());
    EXPECT_FALSE(IsDirectoryCreated(config.c_str())) << "only the last level is made";

    MakeFolder(".config");
    console.Clear();
    EXPECT_EQ(config, local.GetUserConfigPath().c_str());
    EXPECT_TRUE(IsDirectoryCreated(config.c_str()));
    struct stat info;
    ASSERT_EQ(0, stat(config.c_str(), &info));
    // The config folder is open to its owner alone.
    EXPECT_EQ(0700u, info.st_mode & 0777);
    console.Clear();
    EXPECT_EQ(config + "/Caches", local.GetCachesPath().c_str());
    EXPECT_TRUE(IsDirectoryCreated((config + "/Caches").c_str()));
    // The config folder exists by now, so asking again prints nothing, and making "Caches" is
    // silent too.
    EXPECT_EQ("", console.Get());
    EXPECT_EQ("", local.GetTemporaryPath());
    EXPECT_FALSE(local.IsTemporaryPathWritable());
}

TEST_F(LocalFileSystemTest, ApplicationFolders)
{
    LocalFileSystemPosix local;
    SetLocalApplicationPath("/apps/Game.app/Game");
    // The contents folder is the application path without its last component, and the data and
    // managed folders are appended to that. None of them is created here; the results are plain
    // path text.
    EXPECT_EQ("/apps/Game.app/Game", local.GetApplicationPath());
    EXPECT_EQ("/apps/Game.app", local.GetApplicationContentsPath());
    EXPECT_EQ("/apps/Game.app/Data", local.GetDataPath());
    EXPECT_EQ("/apps/Game.app/Data/Managed", local.GetManagedPath());
    // Clears the process-wide path for later tests. Without it the data folder is the relative
    // "Data", with no slash in front.
    SetLocalApplicationPath("");
    EXPECT_EQ("Data", local.GetDataPath());
}
