/*
 * Checks which handler a path reaches and what that handler answers: mount order, prefixes, chains
 * of handlers, the accessor, the handler defaults and the listing flags. An entry looks for its
 * handler while it is constructed, so tests mount their doubles first and build entries
 * afterwards. The global file system does not own what is mounted, which is why a double has to
 * outlive its mount. The fixture further down replaces the global file system itself, in order to
 * install factories before it is created.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/HandlerChain.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Tests/Runtime/Files/FileSystemTestSupport.h"

namespace
{
// Records the paths it was asked to claim; claims those beginning with its prefix.
class ClaimRecorder : public MemoryDouble
{
public:
    explicit ClaimRecorder(std::string prefix) : MemoryDouble(std::move(prefix), "Recorder") {}
    bool IsHandled(const char* path) override
    {
        // Recorded before the base class decides, so refused paths are kept too, exactly as they
        // were passed in.
        m_Asked.push_back(path);
        return MemoryDouble::IsHandled(path);
    }
    std::vector<std::string> m_Asked;
};

// Mounts a handler for the length of a scope.
class ScopedMount
{
public:
    // Declared after its handler, this object is destroyed first, even when a failed ASSERT leaves
    // the test early. The global table is thus never left with a pointer to a dead local handler.
    explicit ScopedMount(FileSystemHandler* handler) : m_Handler(handler) { GetVirtualFileSystem().Mount(handler); }
    ~ScopedMount() { GetVirtualFileSystem().Unmount(m_Handler); }

private:
    FileSystemHandler* m_Handler;
};

// Sorted because callers compare sets of names, not the order in which handlers deliver them.
// Duplicates are kept.
std::vector<std::string> Paths(const FileEntryInfoArray& listing)
{
    std::vector<std::string> paths;
    for (const FileEntryInfo& record : listing)
        paths.push_back(record.m_Path);
    std::sort(paths.begin(), paths.end());
    return paths;
}
}

TEST(VfsEntryTests, LongPathsAreCutToTheEntry)
{
    std::string longPath(2000, 'p');
    VfsEntry cut(longPath.c_str());
    // The limit counts characters without the terminator, as strlen does: 2000 characters are cut
    // to 1039.
    EXPECT_EQ(VfsEntry::kMaxPathLength, strlen(cut.Path()));
    EXPECT_EQ(std::string(1039, 'p'), cut.Path());
    VfsEntry copy(cut);
    EXPECT_EQ(VfsEntry::kMaxPathLength, strlen(copy.Path()));
}

TEST(VfsEntryTests, BackslashesAreStoredAsSlashesButClaimedAsWritten)
{
    // The prefix has a backslash while the file is added with slashes. The claim therefore has to
    // be asked with the path as written; asked after the conversion, c:/ would not match.
    ClaimRecorder recorder("c:\\");
    recorder.Add("c:/data/file", "bytes");
    ScopedMount mount(&recorder);
    VfsEntry entry("c:\\data\\file");
    EXPECT_STREQ("c:/data/file", entry.Path());
    EXPECT_EQ(&recorder, entry.Handler());
    ASSERT_FALSE(recorder.m_Asked.empty());
    // Only the last question is compared, since the mount may have been asked about other paths
    // before.
    EXPECT_EQ("c:\\data\\file", recorder.m_Asked.back());
    EXPECT_TRUE(entry.Exists());

    VfsEntry other("d:\\x");
    EXPECT_STREQ("d:/x", other.Path());
    // Nobody claims d:, so the entry falls back to the front handler.
    EXPECT_EQ(GetVirtualFileSystem().GetFrontHandler(), other.Handler());
}

TEST(VfsEntryTests, ACopyHasNoOpenFileAndNoError)
{
    MemoryDouble memory("mem:", "Memory");
    memory.Add("mem:/a", "abc");
    ScopedMount mount(&memory);
    VfsEntry entry("mem:/a");
    ASSERT_TRUE(memory.Open(entry, kReadPermission, 0));
    // Set by hand after a successful open, so that the original has both an open file and an error
    // which the copy must not take over.
    entry.m_Error = kFileSystemErrorOther;
    VfsEntry copy(entry);
    EXPECT_STREQ("mem:/a", copy.Path());
    EXPECT_EQ(&memory, copy.Handler());
    EXPECT_EQ(&memory, copy.AccessorHandler());
    // The open file stays with the original, which alone has to close it. The copy keeps the path
    // and both handlers, enough to ask for the size of 3 while the original is still open.
    EXPECT_EQ(nullptr, copy.m_OpenFile);
    EXPECT_EQ(kFileSystemErrorNone, copy.m_Error);
    EXPECT_EQ(3u, copy.Size());
    memory.Close(entry);

    // An entry without a handler answers false or 0 to these calls, so callers need no null check
    // of their own before them.
    VfsEntry unbound;
    EXPECT_EQ(nullptr, unbound.Handler());
    EXPECT_FALSE(unbound.Exists());
    EXPECT_FALSE(unbound.IsDir());
    EXPECT_FALSE(unbound.CreateAsDir());
    EXPECT_EQ(0u, unbound.Size());
}

TEST(VirtualFileSystemTests, NewestMountAnswersAndUnmountRemovesEveryOccurrence)
{
    MemoryDouble older("x:", "Older");
    MemoryDouble newer("x:", "Newer");
    VirtualFileSystem& fileSystem = GetVirtualFileSystem();
    // A null handler is accepted and must not disturb the lookups that follow.
    fileSystem.Mount(nullptr);
    fileSystem.Mount(&older);
    fileSystem.Mount(&newer);
    // Mounted a second time, older is in front again: older, newer, older. If Unmount took away
    // only one occurrence, the other would surface once newer is gone, and the lookup after that
    // would not reach the front handler.
    fileSystem.Mount(&older);
    EXPECT_EQ(&older, fileSystem.FindHandler("x:/a"));
    fileSystem.Unmount(&older);
    EXPECT_EQ(&newer, fileSystem.FindHandler("x:/a"));
    fileSystem.Unmount(&newer);
    EXPECT_EQ(fileSystem.GetFrontHandler(), fileSystem.FindHandler("x:/a"));
    EXPECT_EQ(fileSystem.GetLocalHandler(), fileSystem.GetFrontHandler());
}

TEST(VirtualFileSystemTests, PrefixesClaimOnlyAtTheStart)
{
    MemoryDouble memory("mem:", "Memory");
    MemoryDouble resources("res:", "AssetCatalog");
    ScopedMount mountMemory(&memory);
    ScopedMount mountResources(&resources);
    LocalFileSystemPosix* local = GetVirtualFileSystem().GetLocalHandler();
    // A prefix has to match from the first character and in the same case. A leading space, a
    // capital letter or a directory in front leaves the path to the disk, while mem:x is claimed
    // without any slash.
    const struct { const char* path; FileSystemHandler* handler; } cases[] = {
        {"mem:/x", &memory},
        {"mem:x", &memory},
        {"res:data/level0", &resources},
        {"Data/mem:x", local},
        {"/a/res:b", local},
        {"Mem:/x", local},
        {" mem:/x", local},
    };
    for (const auto& c : cases)
    {
        VfsEntry entry(c.path);
        EXPECT_EQ(c.handler, entry.Handler()) << c.path;
    }
    // A path with a claimed prefix counts as absolute even without a slash, and mem:rel is
    // returned unchanged, not joined to the current directory.
    EXPECT_TRUE(GetVirtualFileSystem().IsAbsolute("res:a"));
    EXPECT_FALSE(GetVirtualFileSystem().IsAbsolute("a/res:b"));
    EXPECT_EQ("mem:rel", VirtualFileSystem::ToAbsolutePath("mem:rel"));
}

TEST(VirtualFileSystemTests, CurrentDirectoryAnswersThePreviousValueAsACopy)
{
    // Relies on the current directory being empty at the start, so a test that changes it has to
    // set it back, as the end of this one does.
    EXPECT_EQ("", SetCurrentDirectory("/first"));
    EXPECT_EQ("/first", SetCurrentDirectory("/second"));
    EXPECT_EQ("/second", GetCurrentDirectory());
    std::string longPath(2000, 'c');
    // The call returns the value it replaces. The new one is cut to 1039 characters like the path
    // of an entry.
    EXPECT_EQ("/second", SetCurrentDirectory(longPath.c_str()));
    EXPECT_EQ(std::string(1039, 'c'), GetCurrentDirectory().c_str());
    SetCurrentDirectory("");
    EXPECT_EQ("", GetCurrentDirectory());
}

TEST(FileAccessorTests, ClosingWhatWasNeverOpenedIsTrue)
{
    FileAccessor accessor;
    EXPECT_TRUE(accessor.Close());
    // With nothing open, Read answers false and must not touch the null buffer or the null
    // counter.
    EXPECT_FALSE(accessor.Read(1, nullptr, nullptr));
    EXPECT_EQ(0u, accessor.GetSize());
    EXPECT_EQ(0u, accessor.GetPosition());
}

TEST(FileAccessorTests, CloseTwiceFindsNothingOpenTheSecondTime)
{
    MemoryDouble memory("mem:", "Memory");
    memory.Add("mem:/a", "abcdef");
    ScopedMount mount(&memory);
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open("mem:/a", kReadPermission));
    char buffer[4] = {};
    uint64_t read = 0;
    EXPECT_TRUE(accessor.ReadAt(2, 3, buffer, &read));
    EXPECT_EQ(3u, read);
    EXPECT_EQ("cde", std::string(buffer, 3));
    EXPECT_EQ(6u, accessor.GetSize());
    EXPECT_TRUE(accessor.Close());
    // Closing is harmless to repeat: the second call finds nothing open and still answers true.
    // Reading afterwards fails, because the accessor has let go of the file.
    EXPECT_TRUE(accessor.Close());
    EXPECT_FALSE(accessor.Read(1, buffer, &read));
}

TEST(HandlerChainTests, NewestOpensOthersFallThroughAndListingsMerge)
{
    MemoryDouble first("chain:", "First");
    MemoryDouble second("chain:", "Second");
    // The shared path has a different length in each double, 10 bytes here and 11 in the second,
    // so the size alone tells which one answered.
    first.Add("chain:/dir/shared", "from first");
    first.Add("chain:/dir/only-first", "1");
    second.Add("chain:/dir/shared", "from second");
    second.Add("chain:/dir/only-second", "2");
    HandlerChain chain;
    chain.AddHandler(&first);
    chain.AddHandler(&second);
    chain.AddHandler(nullptr);
    ScopedMount mount(&chain);

    VfsEntry shared("chain:/dir/shared");
    EXPECT_EQ(&chain, shared.Handler());
    EXPECT_STREQ("Chain", chain.GetName());
    EXPECT_TRUE(shared.Exists());
    EXPECT_EQ(11u, chain.GetSize(shared));

    FileAccessor newest;
    ASSERT_TRUE(newest.Open(shared, kReadPermission));
    // Opening through the chain binds the accessor's entry to the handler that opened the file.
    // Reads then go there directly, which matters because the chain's own Read does nothing.
    EXPECT_EQ(&second, newest.Entry().Handler());
    char buffer[16] = {};
    uint64_t read = 0;
    EXPECT_TRUE(newest.Read(sizeof(buffer), buffer, &read));
    EXPECT_EQ("from second", std::string(buffer, read));
    EXPECT_EQ(1, second.m_Opens);
    // The handler added last is tried first, and since it succeeds the older one is not asked at
    // all.
    EXPECT_EQ(0, first.m_Opens);

    FileAccessor fallThrough;
    ASSERT_TRUE(fallThrough.Open("chain:/dir/only-first", kReadPermission));
    EXPECT_EQ(&first, fallThrough.Entry().Handler());
    // The count covers attempts, not successes: the second double was asked for a file it does not
    // have, which raises it from 1 to 2 before the first double opens it.
    EXPECT_EQ(2, second.m_Opens);

    FileAccessor missing;
    EXPECT_FALSE(missing.Open("chain:/dir/none", kReadPermission));

    // The chain's own per-file calls do nothing.
    VfsEntry plain("chain:/dir/shared");
    EXPECT_FALSE(chain.Read(plain, 1, buffer, &read));
    EXPECT_FALSE(chain.Seek(plain, 0, kSeekBegin));
    EXPECT_EQ(0u, chain.GetPosition(plain));
    EXPECT_TRUE(chain.Close(plain));

    FileEntryInfoArray listing;
    EXPECT_TRUE(GetVirtualFileSystem().Enumerate("chain:/dir", listing, false, 0));
    // Both listings are simply put together, so a name present in both handlers appears twice.
    // Callers that need unique names have to remove the doubles themselves.
    EXPECT_EQ((std::vector<std::string>{"chain:/dir/only-first", "chain:/dir/only-second", "chain:/dir/shared",
                  "chain:/dir/shared"}),
        Paths(listing));
    // Neither handler has this directory, and the merged result is false.
    EXPECT_FALSE(GetVirtualFileSystem().Enumerate("chain:/nothing", listing, false, 0));
}

TEST(HandlerChainTests, QueriesGoToTheFirstHandlerThatHasThePath)
{
    TemporaryFolder folder;
    WriteTextFile(folder / "disk", "12345");
    // The folder's own path is the prefix, so the double claims the same paths as the disk handler
    // and each query has to find out which of the two has the file.
    MemoryDouble memory(folder.Path(), "Memory");
    memory.Add(folder / "memory", "12");
    HandlerChain chain;
    chain.AddHandler(GetVirtualFileSystem().GetLocalHandler());
    chain.AddHandler(&memory);
    VfsEntry disk((folder / "disk").c_str());
    VfsEntry inMemory((folder / "memory").c_str());
    // The double was added last and is asked first, but it lacks this file, so the 5 bytes come
    // from the disk.
    EXPECT_EQ(5u, chain.GetSize(disk));
    EXPECT_EQ(2u, chain.GetSize(inMemory));
    EXPECT_TRUE(chain.Exists(inMemory));
    EXPECT_FALSE(chain.IsDir(inMemory));
    VfsEntry folderEntry(folder.Path().c_str());
    EXPECT_TRUE(chain.IsDir(folderEntry));
    VfsEntry none((folder / "none").c_str());
    EXPECT_EQ(0u, chain.GetSize(none));
    // A default-constructed time stands for "no time known", here because no handler has the path.
    EXPECT_EQ(FileDateTime{}, chain.GetLastModified(none));
    EXPECT_NE(FileDateTime{}, chain.GetLastModified(disk));
    // The double leaves this call and GetParentPath at their defaults, null and false, as the
    // defaults test below shows. The chain has to go on to the disk handler to get an answer.
    EXPECT_STREQ("disk", chain.GetLastPathComponent((folder / "disk").c_str()));
    EngineString parent;
    EXPECT_TRUE(chain.GetParentPath("/a/b", parent));
    EXPECT_EQ("/a", parent);
    EXPECT_EQ("/abs", chain.ToAbsolute("/abs"));
    // Deleting a path nobody has is false through the chain, unlike the handler default, which
    // answers true.
    EXPECT_TRUE(chain.DeleteRecursive(none) == false);
    EXPECT_FALSE(chain.SyncEntry(none));
}

TEST(FileSystemHandlerTests, DefaultsAnswerNotSupported)
{
    MemoryDouble memory("d:", "Defaults");
    VfsEntry entry;
    // Bound by hand, without a mount, so the global table plays no part in this test.
    entry.SetHandlers(&memory, &memory);
    VfsEntry other;
    FileSystemHandler& handler = memory;
    // The third parameter serves the calls that take two entries, and the others ignore it.
    // Lambdas without captures convert to function pointers, which gives every row the same type.
    const struct { const char* name; bool (*call)(FileSystemHandler&, VfsEntry&, VfsEntry&); } cases[] = {
        {"IsPathAttributeSet", [](FileSystemHandler& h, VfsEntry& e, VfsEntry&) { return h.IsPathAttributeSet(e); }},
        {"IsSymLink", [](FileSystemHandler& h, VfsEntry& e, VfsEntry&) { return h.IsSymLink(e); }},
        {"IsLocked", [](FileSystemHandler& h, VfsEntry& e, VfsEntry&) { return h.IsLocked(e); }},
        {"ResolveSymLink", [](FileSystemHandler& h, VfsEntry& e, VfsEntry& o) { return h.ResolveSymLink(e, o); }},
        {"Copy", [](FileSystemHandler& h, VfsEntry& e, VfsEntry& o) { return h.Copy(e, o); }},
        {"Move", [](FileSystemHandler& h, VfsEntry& e, VfsEntry& o) { return h.Move(e, o); }},
        {"Lock", [](FileSystemHandler& h, VfsEntry& e, VfsEntry&) { return h.Lock(e, kFileLockExclusive); }},
        {"ExistsWhenAllowed", [](FileSystemHandler& h, VfsEntry& e, VfsEntry&) { return h.ExistsWhenAllowed(e, 0); }},
        {"SyncEntry", [](FileSystemHandler& h, VfsEntry& e, VfsEntry&) { return h.SyncEntry(e); }},
    };
    for (const auto& c : cases)
    {
        // Cleared in each round, otherwise the error left by one row would satisfy the check of
        // the next.
        entry.m_Error = kFileSystemErrorNone;
        EXPECT_FALSE(c.call(handler, entry, other)) << c.name;
        EXPECT_EQ(kFileSystemErrorNotSupported, entry.m_Error) << c.name;
    }
    entry.m_Error = kFileSystemErrorNone;
    EXPECT_EQ(FileDateTime{}, handler.GetLastModified(entry));
    EXPECT_EQ(kFileSystemErrorNotSupported, entry.m_Error);
    // Starts with a text of its own to show that a failing call leaves the output untouched.
    EngineString parent("kept");
    EXPECT_FALSE(handler.GetParentPath("/a/b", parent));
    EXPECT_EQ("kept", parent);
    EXPECT_EQ(nullptr, handler.GetLastPathComponent("/a/b"));
    EXPECT_FALSE(handler.IsPathOptionSet(entry, 1));
    EXPECT_FALSE(handler.SetFlags(entry, 1, 1));
    EXPECT_FALSE(handler.CreateAsFile(entry));
    FilePathExtendedInfo info = handler.GetPathExtendedInfo(entry);
    EXPECT_EQ(std::vector<uint8_t>(16, 0), std::vector<uint8_t>(info.m_Bytes, info.m_Bytes + 16));
    // Delete finds nothing, yet the recursive form answers true.
    EXPECT_TRUE(handler.DeleteRecursive(entry));
    entry.SetHandlers(nullptr, nullptr);
}

TEST(FileSystemHandlerTests, ListingFiltersByFlag)
{
    // Hidden means a leading dot, with separate flags for files and directories. Version control
    // names are compared whole and without case: CVS and cvs match, cvsx does not. A trailing ~
    // falls under version control but not under temporary files, and .tmp the other way round,
    // where it needs the dot and a file: neither tmp nor the directory d.tmp is dropped.
    const struct { const char* name; bool directory; uint32_t flags; bool excluded; } cases[] = {
        {"file", false, 0, false},
        {".hidden", false, 0, false},
        {".hidden", false, kEnumerateSkipHiddenFiles, true},
        {".hidden", true, kEnumerateSkipHiddenFiles, false},
        {".hidden", true, kEnumerateSkipHiddenDirectories, true},
        {"file", false, kEnumerateSkipVisibleFiles, true},
        {"dir", true, kEnumerateSkipVisibleFiles, false},
        {"dir", true, kEnumerateSkipVisibleDirectories, true},
        {".git", true, kEnumerateSkipVersionControl, true},
        {"CVS", false, kEnumerateSkipVersionControl, true},
        {"cvs", true, kEnumerateSkipVersionControl, true},
        {"cvsx", true, kEnumerateSkipVersionControl, false},
        {"a~", false, kEnumerateSkipVersionControl, true},
        {"b.tmp", false, kEnumerateSkipVersionControl, false},
        {"b.tmp", false, kEnumerateSkipTemporaryFiles, true},
        {"c.TMP", false, kEnumerateSkipTemporaryFiles, true},
        {"d.tmp", true, kEnumerateSkipTemporaryFiles, false},
        {"tmp", false, kEnumerateSkipTemporaryFiles, false},
        {"a~", false, kEnumerateSkipTemporaryFiles, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.excluded, IsExcludedFromListing(c.name, c.directory, c.flags)) << c.name << " " << c.flags;
}

namespace
{
// The factories are bare function pointers without a context argument, so the tests reach the
// created objects and the counts through these variables.
MemoryDouble* s_CreatedMemory = nullptr;
int s_MemoryDestroyed = 0;
FileSystemHandler* CreateMemory()
{
    s_CreatedMemory = new MemoryDouble("mem:", "Memory");
    return s_CreatedMemory;
}
void DestroyMemory(FileSystemHandler* handler)
{
    ++s_MemoryDestroyed;
    delete static_cast<MemoryDouble*>(handler);
}
// Passed by address to the setter, so it needs static storage to outlive the file system that uses
// it.
const MemoryFileSystemFactory kMemoryFactory = {CreateMemory, DestroyMemory};

MemoryDouble* s_Archive = nullptr;
// Switched on around a single call and off again right after it, since the value would otherwise
// carry over into later tests.
bool s_ArchiveMountFails = false;
FileSystemHandler* CreateArchive(const char* prefix)
{
    s_Archive = new MemoryDouble(prefix, "Archive");
    return s_Archive;
}
bool MountArchive(FileSystemHandler* handler, const char*)
{
    if (s_ArchiveMountFails)
        return false;
    // The added path begins with the prefix the tests pass at creation, so the double claims it.
    // The archive file on disk only has to exist; its bytes are not read here.
    static_cast<MemoryDouble*>(handler)->Add("/game/Data/level0", "archived");
    return true;
}
void DestroyArchive(FileSystemHandler* handler)
{
    // Clearing the pointer lets a test see that the handler was destroyed, without touching the
    // freed object.
    if (handler == s_Archive)
        s_Archive = nullptr;
    delete static_cast<MemoryDouble*>(handler);
}
const ArchiveFileSystemFactory kArchiveFactory = {CreateArchive, MountArchive, DestroyArchive};

// Each test gets a file system of its own and leaves a fresh one behind.
class FreshFileSystemTest : public testing::Test
{
protected:
    // Other suites of the program install the factories (SetupVirtualFileSystem
    // does): each test here starts without them, whatever ran before.
    void SetUp() override
    {
        // The file system goes first, while the factories that made its handlers are still
        // installed. No new one is created here: each test does that itself, after choosing its
        // factories.
        DestroyVirtualFileSystem();
        SetMemoryFileSystemFactory(nullptr);
        SetArchiveFileSystemFactory(nullptr);
    }
    void TearDown() override
    {
        DestroyVirtualFileSystem();
        SetMemoryFileSystemFactory(nullptr);
        SetArchiveFileSystemFactory(nullptr);
        // Tests outside this fixture call GetVirtualFileSystem without creating it, so one has to
        // exist again.
        CreateVirtualFileSystem();
    }
    TemporaryFolder m_Folder;
    ConsoleCapture m_Console;
};
}

TEST_F(FreshFileSystemTest, MemoryFileSystemIsNullWithoutAFactory)
{
    CreateVirtualFileSystem();
    EXPECT_EQ(nullptr, GetVirtualFileSystem().GetMemoryFileSystem());
    // The request is counted even though it could only be answered with null.
    EXPECT_EQ(1, GetVirtualFileSystem().GetMemoryFileSystemRequestCount());
}

TEST_F(FreshFileSystemTest, MemoryFileSystemMountsOnTheFirstRequest)
{
    // The counter is shared by the whole program, so it is reset before the destructions of this
    // test are counted.
    s_MemoryDestroyed = 0;
    SetMemoryFileSystemFactory(&kMemoryFactory);
    CreateVirtualFileSystem();
    VirtualFileSystem& fileSystem = GetVirtualFileSystem();
    // The handler is made together with the file system but not mounted yet: mem:/x still goes to
    // the disk until GetMemoryFileSystem is first called.
    ASSERT_NE(nullptr, s_CreatedMemory);
    EXPECT_EQ(fileSystem.GetLocalHandler(), fileSystem.FindHandler("mem:/x"));
    FileSystemHandler* memory = fileSystem.GetMemoryFileSystem();
    EXPECT_EQ(s_CreatedMemory, memory);
    EXPECT_EQ(memory, fileSystem.FindHandler("mem:/x"));
    EXPECT_EQ(memory, fileSystem.GetMemoryFileSystem());
    EXPECT_EQ(2, fileSystem.GetMemoryFileSystemRequestCount());
    // Mounted once, however often it is asked for.
    fileSystem.Unmount(memory);
    EXPECT_EQ(fileSystem.GetLocalHandler(), fileSystem.FindHandler("mem:/x"));
    fileSystem.Mount(memory);
    // Called here so that the count can be checked inside the test. TearDown calls it again, so
    // destroying has to tolerate that nothing is left.
    DestroyVirtualFileSystem();
    EXPECT_EQ(1, s_MemoryDestroyed);
}

TEST_F(FreshFileSystemTest, PlayerDataArchiveGoesInFrontOfTheDisk)
{
    SetArchiveFileSystemFactory(&kArchiveFactory);
    CreateVirtualFileSystem();
    VirtualFileSystem& fileSystem = GetVirtualFileSystem();
    std::string archive = m_Folder / "data.kemra3d";
    WriteTextFile(m_Folder / "loose", "on disk");

    // An archive file that does not exist is no error: the disk stays in front and nothing is
    // printed.
    fileSystem.MountPlayerDataArchive("/game/Data/", (m_Folder / "absent.kemra3d").c_str());
    EXPECT_EQ(fileSystem.GetLocalHandler(), fileSystem.GetFrontHandler());
    EXPECT_EQ("", m_Console.Get());

    WriteTextFile(archive, "archive bytes");
    fileSystem.MountPlayerDataArchive("/game/Data/", archive.c_str());
    // A successful mount puts a chain in front, with the archive ahead of the disk.
    EXPECT_STREQ("Chain", fileSystem.GetFrontHandler()->GetName());
    EXPECT_EQ("", m_Console.Get());

    FileAccessor fromArchive;
    ASSERT_TRUE(fromArchive.Open("/game/Data/level0", kReadPermission));
    EXPECT_EQ(s_Archive, fromArchive.Entry().Handler());
    FileAccessor fromDisk;
    ASSERT_TRUE(fromDisk.Open((m_Folder / "loose").c_str(), kReadPermission));
    // The archive does not claim this path, so the open falls through to the disk handler.
    EXPECT_EQ(fileSystem.GetLocalHandler(), fromDisk.Entry().Handler());

    // A second call leaves the mounted archive alone and only prints the message.
    fileSystem.MountPlayerDataArchive("/game/Data/", archive.c_str());
    EXPECT_EQ("Player data archive is already mounted!\n", m_Console.Get());
}

TEST_F(FreshFileSystemTest, PlayerDataArchiveThatCannotMountIsReported)
{
    std::string archive = m_Folder / "data.kemra3d";
    WriteTextFile(archive, "archive bytes");
    CreateVirtualFileSystem();
    // The file exists this time, but no factory is installed. That gives the same message as a
    // mount that fails below.
    GetVirtualFileSystem().MountPlayerDataArchive("/game/Data/", archive.c_str());
    EXPECT_EQ("Failed to install Player data archive: " + archive + "!\n", m_Console.Get());
    EXPECT_EQ(GetVirtualFileSystem().GetLocalHandler(), GetVirtualFileSystem().GetFrontHandler());

    // Without this the first message would still be captured, and the exact comparison below would
    // fail.
    m_Console.Clear();
    SetArchiveFileSystemFactory(&kArchiveFactory);
    s_ArchiveMountFails = true;
    GetVirtualFileSystem().MountPlayerDataArchive("/game/Data/", archive.c_str());
    s_ArchiveMountFails = false;
    EXPECT_EQ("Failed to install Player data archive: " + archive + "!\n", m_Console.Get());
    // The archive handler had already been created when its mount failed; the null pointer proves
    // that it was destroyed and not leaked.
    EXPECT_EQ(nullptr, s_Archive);
    EXPECT_EQ(GetVirtualFileSystem().GetLocalHandler(), GetVirtualFileSystem().GetFrontHandler());
}
