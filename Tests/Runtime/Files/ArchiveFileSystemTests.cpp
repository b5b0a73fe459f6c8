/*
 * Mounts small archives built in a temporary folder and reads their nodes back by name. The first
 * group of tests talks to one archive handler directly: an entry is bound to the handler, opened,
 * read and closed. The second group sets up the global virtual file system with its real factories
 * and reads through plain paths, so that the choice between archive, memory and disk is tested
 * too. Both groups compare the bytes that come back and the messages that were logged or printed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Files/ArchiveFileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Tests/Runtime/Files/ArchiveTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Lays the files end to end in one stream stored as a single block. A node's offset is the stream
// length before its bytes are added: two files of 10 bytes get offsets 0 and 10.
std::string ArchiveOf(const std::vector<std::pair<std::string, std::string>>& files, uint32_t flags = 4)
{
    FixtureArchive archive;
    std::string stream;
    for (const auto& file : files)
    {
        archive.nodes.push_back({file.first, stream.size(), file.second.size(), flags});
        stream += file.second;
    }
    archive.blocks = {{stream, 2, false}};
    return MakeCurrentArchive(archive);
}

class ArchiveFileSystemTest : public testing::Test
{
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        std::string path = m_Folder / name;
        WriteTextFile(path, bytes);
        return path;
    }
    std::string ReadNode(ArchiveFileSystem& handler, const char* path, bool* opened = nullptr)
    {
        VfsEntry entry;
        entry.SetPath("");
        FileAccessor accessor;
        VfsEntry bound(path);
        // Ties the entry to this handler, so that the open does not go through the global file
        // system.
        handler.InitEntry(bound);
        bool ok = accessor.Open(bound, kReadPermission);
        if (opened != nullptr)
            *opened = ok;
        if (!ok)
            return "<none>";
        std::string out(accessor.GetSize(), '\0');
        uint64_t read = 0;
        accessor.Read(out.size(), out.data(), &read);
        // Cuts the text to the count really read, so a short read shows up as a difference instead
        // of trailing zeros.
        out.resize(read);
        return out;
    }
    TemporaryFolder m_Folder;
    LogCapture m_Log;
};
}

TEST_F(ArchiveFileSystemTest, PrefixedAndBareNamesOpenTheNode)
{
    std::string path = Write("data.kemra3d", ArchiveOf({{"level0", "scene bytes"}}));
    // With or without the closing slash, the prefix must come out the same, and nodes must open
    // under the full path and the bare name alike.
    for (const char* prefix : {"/game/Data", "/game/Data/"})
    {
        ArchiveFileSystem handler(prefix);
        ASSERT_TRUE(handler.MountArchive(path.c_str(), nullptr));
        EXPECT_EQ("/game/Data", handler.GetPrefix());
        EXPECT_EQ("scene bytes", ReadNode(handler, "/game/Data/level0"));
        EXPECT_EQ("scene bytes", ReadNode(handler, "level0"));
        bool opened = true;
        ReadNode(handler, "/game/Data/level1", &opened);
        EXPECT_FALSE(opened);
        EXPECT_TRUE(handler.HasMounts());
        // Mounted by path once only; the first mount stays.
        EXPECT_FALSE(handler.MountArchive(path.c_str(), nullptr));
        EXPECT_EQ("scene bytes", ReadNode(handler, "level0"));
    }
}

TEST_F(ArchiveFileSystemTest, TheLaterMountWinsAndUnmountErasesItsKeys)
{
    std::string first = Write("a.kemra3d", ArchiveOf({{"x", "first"}, {"only-a", "a"}}));
    std::string second = Write("b.kemra3d", ArchiveOf({{"x", "second"}}));
    // The test makes these readers itself, so it also has to unmount, close and release them, in
    // that order, at the end.
    ArchiveStorageReader* readerA = KEMRA_NEW(ArchiveStorageReader, kMemFile)();
    ArchiveStorageReader* readerB = KEMRA_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(0, readerA->Initialize(first.c_str(), 0));
    ASSERT_EQ(0, readerB->Initialize(second.c_str(), 0));
    ArchiveFileSystem handler("");
    ASSERT_TRUE(handler.MountReader(readerA));
    ASSERT_TRUE(handler.MountReader(readerB));
    EXPECT_EQ("second", ReadNode(handler, "x"));
    // "x" belongs to the second reader since its mount replaced the key. Unmounting erases the key
    // and does not bring back the first reader's "x", while "only-a" is untouched.
    ASSERT_TRUE(handler.UnmountReader(readerB));
    bool opened = true;
    ReadNode(handler, "x", &opened);
    EXPECT_FALSE(opened);
    EXPECT_EQ("a", ReadNode(handler, "only-a"));
    ASSERT_TRUE(handler.UnmountReader(readerA));
    EXPECT_FALSE(handler.HasMounts());
    readerA->CloseFile();
    readerB->CloseFile();
    readerA->ReleaseReader();
    readerB->ReleaseReader();
}

TEST_F(ArchiveFileSystemTest, NodeFilesSeekAndReadWithinTheNode)
{
    std::string path = Write("a.kemra3d", ArchiveOf({{"pad", "0123456789"}, {"node", "abcdefghij"}}));
    ArchiveFileSystem handler("");
    // The second argument is put in front of the node names, so "node" is found as "m/node".
    ASSERT_TRUE(handler.MountArchive(path.c_str(), "m/"));
    VfsEntry entry("m/node");
    handler.InitEntry(entry);
    ASSERT_TRUE(handler.Open(entry, kReadPermission, 0));
    EXPECT_EQ(10u, handler.GetSize(entry));
    // The node has 10 bytes and a seek may land on 0 to 9. From the end the offset counts
    // backwards: 1 gives 10 - 1 = 9, and 11 would give -1. A refused seek leaves the position
    // alone, and each row starts where the one before it stopped, so the order of rows matters.
    const struct
    {
        int64_t offset;
        int origin;
        bool accepted;
        uint64_t position;
    } seeks[] = {{10, kSeekBegin, false, 0}, {9, kSeekBegin, true, 9}, {1, kSeekEnd, true, 9}, {-1, kSeekBegin, false, 9},
        {-10, kSeekCurrent, false, 9}, {-9, kSeekCurrent, true, 0}, {11, kSeekEnd, false, 0}};
    for (const auto& seek : seeks)
    {
        EXPECT_EQ(seek.accepted, handler.Seek(entry, seek.offset, seek.origin)) << seek.offset << " " << seek.origin;
        EXPECT_EQ(seek.position, handler.GetPosition(entry)) << seek.offset << " " << seek.origin;
    }
    char buffer[32];
    uint64_t read = 0;
    // Twenty bytes are asked for at 7, but the node ends after 10 - 7 = 3. Stopping there keeps
    // the read out of whatever follows in the archive.
    ASSERT_TRUE(handler.ReadAt(entry, 7, 20, buffer, &read));
    EXPECT_EQ("hij", std::string(buffer, read));
    // A read may leave the position at the very end, 10, which a seek refuses; a read starting at
    // 11 fails.
    EXPECT_EQ(10u, handler.GetPosition(entry));
    EXPECT_FALSE(handler.ReadAt(entry, 11, 1, buffer, &read));
    EXPECT_TRUE(handler.Close(entry));
    EXPECT_FALSE(handler.Close(entry));

    VfsEntry writing("m/node");
    handler.InitEntry(writing);
    // Cleared first, to show that refusing write access sets no error on the entry.
    writing.m_Error = 0;
    EXPECT_FALSE(handler.Open(writing, kWritePermission, 0));
    EXPECT_EQ(0u, writing.m_Error);
}

TEST_F(ArchiveFileSystemTest, EnumerateListsChildrenInKeyOrder)
{
    // The nodes are stored out of order, so the sorted lists below cannot come from the archive's
    // own order.
    std::string path = Write("a.kemra3d",
        ArchiveOf({{"b", "1"}, {"a", "2"}, {"dir/x", "3"}, {"dir/y/z", "4"}, {"dir", ""}}));
    ArchiveFileSystem handler("/pre");
    ASSERT_TRUE(handler.MountArchive(path.c_str(), nullptr));
    // Returns the listed paths, or the single word "<false>" when Enumerate reports failure, so
    // both outcomes fit in one comparison.
    auto list = [&](const char* at, bool recursive) {
        FileEntryInfoArray listing;
        VfsEntry entry(at);
        handler.InitEntry(entry);
        int counter = 0;
        std::vector<std::string> names;
        if (!handler.Enumerate(entry, listing, recursive, &counter, 0))
            names.push_back("<false>");
        for (const FileEntryInfo& info : listing)
            names.push_back(info.m_Path);
        return names;
    };
    // Without recursion the deeper nodes stay out; "dir" appears because the archive has a node of
    // that name.
    EXPECT_EQ((std::vector<std::string>{"a", "b", "dir"}), list("", false));
    // Results keep the form of the question: a path with the prefix lists prefixed names, a bare
    // one lists bare names.
    EXPECT_EQ((std::vector<std::string>{"/pre/dir/x"}), list("/pre/dir/", false));
    EXPECT_EQ((std::vector<std::string>{"dir/x", "dir/y/z"}), list("dir", true));
    EXPECT_EQ((std::vector<std::string>{"<false>"}), list("nothing", false));
}

TEST_F(ArchiveFileSystemTest, AnUnreadableArchiveDoesNotMount)
{
    // The explicit length of 17 keeps the zero byte and the text after it; without it the string
    // would stop after 12 characters.
    std::string path = Write("bad.kemra3d", std::string("NotAnArchive\0rest", 17));
    ArchiveFileSystem handler("");
    EXPECT_FALSE(handler.MountArchive(path.c_str(), nullptr));
    EXPECT_EQ(1u, m_Log.CountContaining("Unable to read header from archive file: " + path));
    EXPECT_FALSE(handler.HasMounts());
}

// ---- The real factories behind the player data archive and "mem:/" ----

namespace
{
// Replaces the global file system for the length of one test. Clearing both factories before the
// system is created again keeps the real handlers from leaking into later tests.
class InstalledFactoriesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        DestroyVirtualFileSystem();
        SetupVirtualFileSystem();
    }
    void TearDown() override
    {
        DestroyVirtualFileSystem();
        SetMemoryFileSystemFactory(nullptr);
        SetArchiveFileSystemFactory(nullptr);
        CreateVirtualFileSystem();
    }
    // Opens by path through the global file system, so the front handler decides where the bytes
    // come from.
    std::string ReadPath(const std::string& path)
    {
        FileAccessor accessor;
        if (!accessor.Open(path.c_str(), kReadPermission))
            return "<none>";
        std::string out(accessor.GetSize(), '\0');
        uint64_t read = 0;
        accessor.Read(out.size(), out.data(), &read);
        out.resize(read);
        return out;
    }
    TemporaryFolder m_Folder;
    ConsoleCapture m_Console;
};
}

TEST_F(InstalledFactoriesTest, MemoryFileSystemIsTheRealOne)
{
    FileSystemHandler* memory = GetVirtualFileSystem().GetMemoryFileSystem();
    ASSERT_NE(nullptr, memory);
    EXPECT_STREQ("Memory", memory->GetName());
    FileAccessor writer;
    ASSERT_TRUE(writer.Open("mem:/Bundles/A.dat", kWritePermission));
    uint64_t written = 0;
    ASSERT_TRUE(writer.Write(5, "hello", &written));
    writer.Close();
    // Written as "Bundles/A.dat" and read in lower case: names in memory ignore case. The writer
    // is closed first.
    EXPECT_EQ("hello", ReadPath("mem:/bundles/a.dat"));
}

TEST_F(InstalledFactoriesTest, AGoodPlayerDataArchiveServesByDataFolderPathAndBareName)
{
    std::string data = m_Folder.Path();
    WriteTextFile(m_Folder / "data.kemra3d", ArchiveOf({{"level0", "archived level"}}));
    WriteTextFile(m_Folder / "loose", "on disk");
    // The call's result is not looked at; success shows as an empty console and a chain as the
    // front handler.
    GetVirtualFileSystem().MountPlayerDataArchive(data.c_str(), (m_Folder / "data.kemra3d").c_str());
    EXPECT_EQ("", m_Console.Get());
    EXPECT_STREQ("Chain", GetVirtualFileSystem().GetFrontHandler()->GetName());
    EXPECT_EQ("archived level", ReadPath(m_Folder / "level0"));
    EXPECT_EQ("archived level", ReadPath("level0"));
    // "loose" is not in the archive, so the lookup has to fall through to the disk.
    EXPECT_EQ("on disk", ReadPath(m_Folder / "loose"));
}

TEST_F(InstalledFactoriesTest, ADamagedPlayerDataArchiveLeavesTheLooseFiles)
{
    std::string archive = m_Folder / "data.kemra3d";
    // The text begins like an archive, but no usable header follows.
    WriteTextFile(archive, "KemraFS but then nothing");
    WriteTextFile(m_Folder / "level0", "loose level");
    LogCapture log;
    GetVirtualFileSystem().MountPlayerDataArchive(m_Folder.Path().c_str(), archive.c_str());
    EXPECT_EQ("Failed to install Player data archive: " + archive + "!\n", m_Console.Get());
    // A failed mount must leave the local handler in front, with no chain around it, so that loose
    // files still open.
    EXPECT_EQ(GetVirtualFileSystem().GetLocalHandler(), GetVirtualFileSystem().GetFrontHandler());
    EXPECT_EQ("loose level", ReadPath(m_Folder / "level0"));
}
