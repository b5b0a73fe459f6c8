/*
 * Tests copying and moving of files and directory trees, on the local disk and between the disk
 * and the memory file system. The fixture sets up the virtual file system anew around each test
 * and provides a temporary folder. A test prepares its files, wraps both paths in VfsEntry
 * objects, runs CopyFileOrDirectory or MoveFileOrDirectory and then inspects both sides. The cases
 * cover replacement of old content, backup and restore, and refusal of a destination inside the
 * source.
 */
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Runtime/Files/CopyAndMove.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Tests/Runtime/Files/FileSystemTestSupport.h"

namespace
{
// The memory file system stands for "another handler": every copy between
// it and the disk goes through the generic path.
class CopyAndMoveTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Drops a file system that may already be set up in the process, so that each test begins
        // with a new one.
        DestroyVirtualFileSystem();
        SetupVirtualFileSystem();
        ASSERT_NE(nullptr, GetVirtualFileSystem().GetMemoryFileSystem());
    }
    void TearDown() override { DestroyVirtualFileSystem(); }

    // Goes through the engine's file functions, because std::ifstream can't open mem:/ paths. A
    // failed read gives "<missing>", which no test here uses as content, so it can't pass for a
    // real file.
    static std::string ReadAny(const std::string& path)
    {
        EngineString text;
        return ReadTextFile(text, path.c_str()) ? std::string(text.c_str(), text.size()) : std::string("<missing>");
    }
    static void WriteAny(const std::string& path, const std::string& text)
    {
        // ASSERT_TRUE returns from this helper only. After a failed write the test is marked as
        // failed but runs on.
        ASSERT_TRUE(WriteBytesToFile(text.data(), text.size(), path.c_str()));
    }

    TemporaryFolder m_Folder;
};

// Gives 0 when stat fails, so a file that isn't there doesn't match the inode of a real one.
ino_t InodeOf(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}
}

TEST_F(CopyAndMoveTest, CopyingATreeToAnotherHandlerCopiesEveryLevelAndReplacesWhatWasThere)
{
    std::filesystem::create_directories(m_Folder / "tree/inner");
    WriteTextFile(m_Folder / "tree/top.txt", "top");
    WriteTextFile(m_Folder / "tree/inner/deep.txt", "deep");
    CreateDirectory("mem:/copies");
    CreateDirectory("mem:/copies/tree");
    CreateDirectory("mem:/copies/tree/inner");
    // The source has no stale.txt, so it can vanish only by deletion, not by being overwritten.
    WriteAny("mem:/copies/tree/inner/stale.txt", "stale");

    VfsEntry source((m_Folder / "tree").c_str());
    VfsEntry destination("mem:/copies/tree");
    ASSERT_TRUE(CopyFileOrDirectory(source, destination, kCopyMoveDeleteDestination));
    EXPECT_EQ("top", ReadAny("mem:/copies/tree/top.txt"));
    EXPECT_EQ("deep", ReadAny("mem:/copies/tree/inner/deep.txt"));
    // Each level is copied with the destination deleted first.
    EXPECT_FALSE(IsFileCreated("mem:/copies/tree/inner/stale.txt"));
    EXPECT_EQ("top", ReadWholeFile(m_Folder / "tree/top.txt"));
}

TEST_F(CopyAndMoveTest, AnEmptyFileCopiesToAnEmptyDestination)
{
    WriteTextFile(m_Folder / "empty", "");
    CreateDirectory("mem:/copies");
    VfsEntry source((m_Folder / "empty").c_str());
    VfsEntry destination("mem:/copies/empty");
    EXPECT_TRUE(CopyFileOrDirectory(source, destination, 0));
    EXPECT_TRUE(IsFileCreated("mem:/copies/empty"));
    EXPECT_EQ(0u, GetFileLength("mem:/copies/empty"));
}

TEST_F(CopyAndMoveTest, AMoveOnTheLocalDiskIsARename)
{
    WriteTextFile(m_Folder / "from", "bytes");
    // A rename keeps the inode, whereas a copy made while the source still exists gets a new one,
    // so equal numbers show that no bytes were copied. The number has to be read before the move
    // takes "from" away.
    const ino_t before = InodeOf(m_Folder / "from");
    VfsEntry source((m_Folder / "from").c_str());
    VfsEntry destination((m_Folder / "to").c_str());
    ASSERT_TRUE(MoveFileOrDirectory(source, destination, kCopyMoveKeepBackup));
    EXPECT_EQ(before, InodeOf(m_Folder / "to"));
    EXPECT_FALSE(std::filesystem::exists(m_Folder / "from"));
}

TEST_F(CopyAndMoveTest, AMoveAcrossHandlersReplacesTheDestinationAndDropsItsBackup)
{
    WriteTextFile(m_Folder / "new", "new");
    CreateDirectory("mem:/copies");
    WriteAny("mem:/copies/file", "old");
    VfsEntry source((m_Folder / "new").c_str());
    VfsEntry destination("mem:/copies/file");
    ASSERT_TRUE(MoveFileOrDirectory(source, destination, kCopyMoveKeepBackup));
    EXPECT_EQ("new", ReadAny("mem:/copies/file"));
    // Despite the flag's name no file.bak remains after a successful move; the old content is of
    // use only while the move can still fail.
    EXPECT_FALSE(IsFileCreated("mem:/copies/file.bak"));
    EXPECT_FALSE(std::filesystem::exists(m_Folder / "new"));
}

TEST_F(CopyAndMoveTest, AFailedMoveAcrossHandlersPutsTheBackupBack)
{
    CreateDirectory("mem:/copies");
    WriteAny("mem:/copies/file", "old");
    // The source doesn't exist, so the move can't succeed. Afterwards the old content must be back
    // under its own name, with no .bak beside it.
    VfsEntry source((m_Folder / "missing").c_str());
    VfsEntry destination("mem:/copies/file");
    EXPECT_FALSE(MoveFileOrDirectory(source, destination, kCopyMoveKeepBackup));
    EXPECT_EQ("old", ReadAny("mem:/copies/file"));
    EXPECT_FALSE(IsFileCreated("mem:/copies/file.bak"));
}

TEST_F(CopyAndMoveTest, CopyOrMoveIntoTheSourcesOwnSubtreeFailsBeforeWritingAnything)
{
    std::filesystem::create_directories(m_Folder / "a");
    WriteTextFile(m_Folder / "a/file", "x");
    // Copy and move share one signature, so a function pointer lets the same checks run for both.
    const struct
    {
        const char* name;
        bool (*operation)(VfsEntry&, VfsEntry&, uint32_t);
        const char* destination;
    } cases[] = {
        {"copy below", &CopyFileOrDirectory, "a/b"},
        {"move below", &MoveFileOrDirectory, "a/b"},
        {"copy onto itself", &CopyFileOrDirectory, "a"},
        {"move deeper", &MoveFileOrDirectory, "a/b/c"},
    };
    for (const auto& c : cases)
    {
        VfsEntry source((m_Folder / "a").c_str());
        VfsEntry destination((m_Folder / c.destination).c_str());
        // A directory copied into itself would keep meeting its own output, so the refusal has to
        // come before the first write, and a/b must not exist afterwards. The error is reported on
        // the source entry.
        EXPECT_FALSE(c.operation(source, destination, 0)) << c.name;
        EXPECT_EQ(kFileSystemErrorOther, source.m_Error) << c.name;
        EXPECT_FALSE(std::filesystem::exists(m_Folder / "a/b")) << c.name;
        EXPECT_EQ("x", ReadWholeFile(m_Folder / "a/file")) << c.name;
    }
}

// A sibling whose name starts with the source's is not inside it.
TEST_F(CopyAndMoveTest, CopyOrMoveIntoASiblingThatSharesTheNamesStartSucceeds)
{
    // As text, ".../ab" and ".../a.bak" both begin with ".../a", so a plain prefix comparison
    // would refuse them. Only the same path, or one that goes on with a slash, lies inside the
    // source.
    const struct
    {
        const char* name;
        bool (*operation)(VfsEntry&, VfsEntry&, uint32_t);
        const char* destination;
        bool moved;
    } rows[] = {
        {"copy to ab", &CopyFileOrDirectory, "ab", false},
        {"copy to a.bak", &CopyFileOrDirectory, "a.bak", false},
        {"move to ab", &MoveFileOrDirectory, "ab", true},
        {"move to a.bak", &MoveFileOrDirectory, "a.bak", true},
    };
    for (const auto& row : rows)
    {
        // Rows reuse the same names and a move takes its source away, so both sides are built
        // again for each row.
        std::filesystem::remove_all(m_Folder / "a");
        std::filesystem::remove_all(m_Folder / row.destination);
        std::filesystem::create_directories(m_Folder / "a/inner");
        WriteTextFile(m_Folder / "a/file", "x");
        WriteTextFile(m_Folder / "a/inner/deep", "y");
        VfsEntry source((m_Folder / "a").c_str());
        VfsEntry destination((m_Folder / row.destination).c_str());
        ASSERT_TRUE(row.operation(source, destination, 0)) << row.name;
        const std::string copied = m_Folder / row.destination;
        EXPECT_EQ("x", ReadWholeFile(copied + "/file")) << row.name;
        EXPECT_EQ("y", ReadWholeFile(copied + "/inner/deep")) << row.name;
        EXPECT_EQ(!row.moved, std::filesystem::exists(m_Folder / "a/file")) << row.name;
    }
    // Onto itself and below itself a move still fails with nothing written.
    std::filesystem::remove_all(m_Folder / "a");
    std::filesystem::create_directories(m_Folder / "a");
    WriteTextFile(m_Folder / "a/file", "x");
    for (const char* target : {"a", "a/b"})
    {
        VfsEntry source((m_Folder / "a").c_str());
        VfsEntry destination((m_Folder / target).c_str());
        EXPECT_FALSE(MoveFileOrDirectory(source, destination, 0)) << target;
        EXPECT_FALSE(std::filesystem::exists(m_Folder / "a/b")) << target;
        EXPECT_EQ("x", ReadWholeFile(m_Folder / "a/file")) << target;
        // Exactly one entry, the original file, means that no partial copy or backup was left
        // inside the source.
        EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(m_Folder / "a"),
                         std::filesystem::directory_iterator())) << target;
    }
}
