/*
 * Runs the disk cache against real folders below a temporary root. Tests write entry folders by
 * hand, each with a __info text file and mostly a __data file, and only then open the cache, whose
 * index thread scans them. Results are compared after that thread has finished, except in the last
 * test, which evicts while it may still be working. Other tests call the static helpers directly
 * for folder names, info files, temporary folders and moves.
 */
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Classes/Kemra/KemraPaths.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Player/Managers/CachingManager.h"
#include "Tests/Support/LogCapture.h"

namespace
{
constexpr int32_t kDay = 24 * 60 * 60;

// A cache below a fresh application root per test; the manager is made
// anew on first use and destroyed (joining its index thread) after.
class CachingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/kemra_caching_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Root = pattern;
        // The new root is in place before the directories are reset and the old manager is
        // dropped, so the manager made on next use belongs to this test's folder.
        setenv("KEMRA_APP_ROOT", m_Root.c_str(), 1);
        KemraResetDirectories();
        DestroyCachingManager();
    }
    void TearDown() override
    {
        // Goes before the removal: destroying the manager joins the index thread, which could
        // otherwise still be working in the folder being deleted.
        DestroyCachingManager();
        std::filesystem::remove_all(m_Root);
    }

    std::string Shared() const { return std::string(GetCacheRootPath().c_str()) + "/Shared"; }
    // An entry folder with a data file of `size` bytes written `age` seconds ago.
    std::string MakeEntry(const std::string& name, int32_t age, size_t size)
    {
        const std::string folder = Shared() + "/" + name;
        std::filesystem::create_directories(folder);
        // The unnamed stream closes at the end of the statement, so the data is on disk before the
        // info file is written.
        std::ofstream(folder + "/__data") << std::string(size, 'd');
        // Age lives in the time stored in __info, which lets a test back-date an entry without
        // touching file times. A return of 0 bytes means the write failed.
        EXPECT_NE(0u, CachingManager::WriteInfoFile(folder.c_str(), {EngineString("__data")}, CurrentUnixTime() - age));
        return folder;
    }
    static void WriteInfo(const std::string& folder, const std::string& text)
    {
        // Bypasses WriteInfoFile so that a test can store damaged text.
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/__info") << text;
    }
    Cache& OpenCache()
    {
        // The first call creates the manager, so entries have to be made before it for the index
        // to find them.
        Cache& cache = GetCachingManager().GetCurrentCache();
        cache.WaitForIndex();
        return cache;
    }

    std::string m_Root;
};
}

TEST_F(CachingTest, EntryNamesAreTheSHA1OfTheLastURLComponentAndTheVersion)
{
    Cache& cache = OpenCache();
    const uint32_t zero[4] = {0, 0, 0, 0};
    // In little-endian memory these words are the bytes 0x00 to 0x0f in order.
    const uint32_t counting[4] = {0x03020100u, 0x07060504u, 0x0b0a0908u, 0x0f0e0d0cu};
    const struct
    {
        const char* url;
        const uint32_t* hash;
        const char* name;
    } cases[] = {
        {"a/b/bundle.dat?x=1", zero, "46d5487803d16c8afac04f56c6ee17280cdb0c82"},
        {"c/bundle.dat", zero, "46d5487803d16c8afac04f56c6ee17280cdb0c82"},
        {"c/bundle.dat", counting, "3e7d1d9b504cb79464fad029626be10c781dc151"},
    };
    // The first two rows share one name because the leading path and the query are left out; the
    // third differs from the second by its hash alone.
    for (const auto& c : cases)
        EXPECT_STREQ(c.name, CachingManager::BuildCacheFolderName(cache, c.url, c.hash).c_str()) << c.url;
}

TEST_F(CachingTest, InfoFilesAreWrittenInTheirTextFormAndReadBackWithTheirChecks)
{
    const std::string folder = m_Root + "/entry";
    std::filesystem::create_directories(folder);
    const uint64_t written = CachingManager::WriteInfoFile(folder.c_str(), {EngineString("__data")}, 1234);
    // 3 + 5 + 2 + 7 = 17 bytes, counting each line's newline.
    EXPECT_EQ(std::string("-1\n1234\n1\n__data\n").size(), written);
    EngineString text;
    ASSERT_TRUE(ReadTextFile(text, (folder + "/__info").c_str()));
    EXPECT_STREQ("-1\n1234\n1\n__data\n", text.c_str());

    // The lines are a leading -1, a time, a count and that many names. A count of -1 or 0 succeeds
    // with no names, surplus names are left unread, and too few names or another first line fail.
    const struct
    {
        const char* text;
        bool ok;
        std::vector<std::string> names;
    } cases[] = {
        {"-1\n5\n-1\n__data\n", true, {}},
        {"-1\n5\n0\n__data\n", true, {}},
        // A damaged count asks for nothing before the names are there.
        {"-1\n5\n2147483647\n__data\n", false, {"__data"}},
        {"-1\n5\n18446744073709551615\n__data\n", false, {"__data"}},
        {"-1\n5\n2\na\nb\nc\n", true, {"a", "b"}},
        {"-1\n5\n2\na\n", false, {"a"}},
        {"-1\n5\n1\n", false, {}},
        {"1\n5\n1\n__data\n", false, {}},
        {"-1\n", false, {}},
    };
    for (const auto& c : cases)
    {
        WriteInfo(folder, c.text);
        int32_t time = 0;
        std::vector<EngineString> files;
        EXPECT_EQ(c.ok, CachingManager::ReadInfoFile(folder.c_str(), &time, &files)) << c.text;
        // After a failed read neither the time nor the names are compared, so the names in those
        // rows are not checked.
        if (!c.ok)
            continue;
        EXPECT_EQ(5, time) << c.text;
        ASSERT_EQ(c.names.size(), files.size()) << c.text;
        for (size_t i = 0; i < files.size(); ++i)
            EXPECT_STREQ(c.names[i].c_str(), files[i].c_str()) << c.text;
    }
}

TEST_F(CachingTest, TheIndexDropsExpiredEntriesAndKeepsInvalidOnesFirst)
{
    // 151 days is dropped and 149 kept, so the two ages enclose the expiry limit.
    const std::string expired = MakeEntry("expired", 151 * kDay, 10);
    const std::string kept = MakeEntry("kept", 149 * kDay, 20);
    const std::string invalid = Shared() + "/invalid";
    // A first line of 1 makes the info file unreadable, yet the entry stays listed, ahead of the
    // valid one.
    WriteInfo(invalid, "1\n5\n1\n__data\n");
    Cache& cache = OpenCache();
    EXPECT_FALSE(std::filesystem::exists(expired));
    const std::vector<EngineString> paths = cache.GetEntryPaths();
    ASSERT_EQ(2u, paths.size());
    EXPECT_STREQ(invalid.c_str(), paths[0].c_str());
    EXPECT_STREQ(kept.c_str(), paths[1].c_str());
    // The sum covers the 20 data bytes and both entries' info files; the __info directly in Shared
    // is not counted.
    EXPECT_EQ(20u + GetFileLength((kept + "/__info").c_str()) + GetFileLength((invalid + "/__info").c_str()),
        cache.GetUsedBytes());
    EngineString info;
    ASSERT_TRUE(ReadTextFile(info, (Shared() + "/__info").c_str()));
    EXPECT_EQ(3u, SplitString(info.c_str(), info.size(), '\n').size());
}

TEST_F(CachingTest, EvictionPassesOverAnEntryInUseAndDeletesTheNextOlder)
{
    const std::string oldest = MakeEntry("oldest", 30 * kDay, 100);
    const std::string older = MakeEntry("older", 20 * kDay, 100);
    const std::string newest = MakeEntry("newest", 10 * kDay, 100);
    OpenCache();
    // A first pass measures the three entries. The cache is then created again with exactly that
    // capacity, so it starts out full.
    const uint64_t used = GetCachingManager().GetCurrentCache().GetUsedBytes();
    GetCachingManager().CreateCache("Shared", used, false);
    Cache& cache = OpenCache();
    CachingManager::MarkEntryInUse(cache, oldest.c_str());
    // The oldest entry would go first but is marked in use, so deleting the next one frees its 100
    // data bytes and more, enough for the 50 asked for.
    EXPECT_TRUE(CachingManager::FreeSpace(cache, 50));
    EXPECT_TRUE(std::filesystem::exists(oldest));
    EXPECT_FALSE(std::filesystem::exists(older));
    EXPECT_TRUE(std::filesystem::exists(newest));
    EXPECT_TRUE(CachingManager::EnsureSpace(cache, 50));
    // Only the entry in use is left besides the newest; it cannot make room.
    EXPECT_FALSE(CachingManager::FreeSpace(cache, used));
    EXPECT_TRUE(std::filesystem::exists(oldest));
    // One release undoes the single mark made above.
    GetCachingManager().ReleaseEntry(oldest.c_str());
    EXPECT_FALSE(cache.IsInUse(oldest.c_str()));
}

TEST_F(CachingTest, TheStartUpSweepKeepsOnlyTemporaryFoldersWhoseLockIsHeld)
{
    const std::string temp = std::string(GetCacheRootPath().c_str()) + "/Temp";
    for (const char* name : {"held", "released", "unlocked"})
        std::filesystem::create_directories(temp + "/" + name);
    // This folder has a lock file that nobody holds, while "unlocked" has none at all; the sweep
    // treats both as abandoned.
    std::ofstream(temp + "/released/__lock") << "";
    File held;
    // The File has to stay open across the sweep, since closing it would give up the lock.
    ASSERT_TRUE(held.Open((temp + "/held/__lock").c_str(), kWritePermission));
    ASSERT_TRUE(held.Lock(kFileLockExclusive));
    CachingManager::CleanTemporaryFolders();
    EXPECT_TRUE(std::filesystem::exists(temp + "/held"));
    EXPECT_FALSE(std::filesystem::exists(temp + "/released"));
    EXPECT_FALSE(std::filesystem::exists(temp + "/unlocked"));
    const EngineString fresh = GetCachingTempFolder();
    // The length is the Temp path, a slash and a 32-character name.
    EXPECT_EQ(temp.size() + 1 + 32, fresh.size()) << fresh.c_str();
    EXPECT_TRUE(IsDirectoryCreated(fresh.c_str()));
}

TEST_F(CachingTest, MovingACacheFolderOntoAnExistingOneFails)
{
    const std::string from = m_Root + "/from";
    const std::string to = m_Root + "/to";
    std::filesystem::create_directories(from);
    std::filesystem::create_directories(to);
    LogCapture log;
    EXPECT_FALSE(MoveCacheFolder(from.c_str(), to.c_str()));
    EXPECT_TRUE(log.Contains("': destination exists"));
    // The second move uses the same source, so the refused one must have left it in place.
    std::filesystem::remove_all(to);
    EXPECT_TRUE(MoveCacheFolder(from.c_str(), to.c_str()));
    EXPECT_TRUE(std::filesystem::exists(to));
    EXPECT_FALSE(std::filesystem::exists(from));
}

TEST_F(CachingTest, TheIndexThreadRunsWhileEvictionDeletes)
{
    // Ages run from 40 days down to 1, well below the expiry limit, so expiry removes none of
    // these entries.
    for (int i = 0; i < 40; ++i)
        MakeEntry(FormatString("entry%02d", i).c_str(), (40 - i) * kDay, 64);
    // 2560 bytes covers the data files alone; with the info files the entries exceed it from the
    // start.
    GetCachingManager().CreateCache("Shared", 64 * 40, false);
    Cache& cache = GetCachingManager().GetCurrentCache();
    // At least one eviction, even when a loaded machine lets the index
    // thread finish before this thread gets to run.
    do
        CachingManager::EnsureSpace(cache, 4096);
    while (!cache.IsIndexReady());
    cache.WaitForIndex();
    EXPECT_TRUE(CachingManager::EnsureSpace(cache, 64 * 20));
    uint64_t onDisk = 0;
    for (const EngineString& path : cache.GetEntryPaths())
        onDisk += GetDirectorySizeRecursive(path.c_str());
    // Both threads change the byte count, so it must still match what is really on disk once they
    // are done.
    EXPECT_EQ(onDisk, cache.GetUsedBytes());
}
