/*
 * Exercises the preference store: typed values in memory, use from several threads, and saving to
 * and loading from a property list file. The free functions share one process-wide store, so the
 * memory tests clear it first and the fixture ties it to a file in a folder of its own. Changes
 * stay in memory until PlayerPrefsSync writes them, and PlayerPrefsOpenFile reads a file back and
 * tells whether it was loaded, missing or corrupt. A corrupt file is moved to a numbered name
 * beside the original path, and the store goes on with no values from it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "Platform/Foundation/KeptAside.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/PlayerPrefs.h"

TEST(PlayerPrefsTests, ValuesKeepTheirKind)
{
    PlayerPrefsDeleteAll();
    EXPECT_TRUE(PlayerPrefsSetString("name", "runner"));
    PlayerPrefsSetInt("score", 12);
    PlayerPrefsSetFloat("volume", 0.5f);
    EXPECT_EQ("runner", PlayerPrefsGetString("name", "default"));
    // A getter answers the caller's default when the stored kind differs, just as for an absent
    // key: the integer 12 does not become the text "12".
    EXPECT_EQ("default", PlayerPrefsGetString("score", "default"));
    EXPECT_EQ("default", PlayerPrefsGetString("volume", "default"));
    EXPECT_EQ("default", PlayerPrefsGetString("absent", "default"));
    EXPECT_EQ(12, PlayerPrefsGetInt("score", -1));
    EXPECT_EQ(-1, PlayerPrefsGetInt("name", -1));
    EXPECT_FLOAT_EQ(0.5f, PlayerPrefsGetFloat("volume", 2.0f));
    // Numbers are not converted between kinds either, so the stored 12 yields the default 2.0 and
    // not 12.0.
    EXPECT_FLOAT_EQ(2.0f, PlayerPrefsGetFloat("score", 2.0f));
    // Storing another kind under a key replaces the value and its kind.
    PlayerPrefsSetInt("name", 3);
    EXPECT_EQ("", PlayerPrefsGetString("name"));
    EXPECT_EQ(3, PlayerPrefsGetInt("name"));
    EXPECT_TRUE(PlayerPrefsHasKey("name"));
    PlayerPrefsDeleteKey("name");
    EXPECT_FALSE(PlayerPrefsHasKey("name"));
}

TEST(PlayerPrefsTests, ThreadsShareOneStore)
{
    PlayerPrefsDeleteAll();
    std::vector<std::thread> threads;
    // Each thread writes its own 200 keys, from k0.0 to k3.199. No key is contested, so what is
    // put under strain is the store that holds them all.
    for (int t = 0; t < 4; ++t)
    {
        // The thread number is captured by value because the loop changes it while the threads are
        // already running.
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
            {
                std::string key = "k" + std::to_string(t) + "." + std::to_string(i);
                PlayerPrefsSetString(key, std::to_string(i));
                PlayerPrefsGetString(key);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // The last key of the last thread holds its own index as text, which shows that the writes
    // outlived the threads that made them.
    EXPECT_EQ("199", PlayerPrefsGetString("k3.199"));
}

namespace
{
// A store opened on a file in a fresh temporary folder, closed again (back
// to memory only) when the test ends.
class PlayerPrefsFileTest : public testing::Test
{
protected:
    // A missing file is a normal start: the store is tied to the path all the same, and the first
    // sync after a change creates the file.
    void SetUp() override
    {
        // mkdtemp fills in the X characters inside this string's own buffer, so the string must
        // not be const.
        std::string pattern = (std::filesystem::temp_directory_path() / "kemra-prefs-XXXXXX").string();
        m_Folder = mkdtemp(pattern.data());
        m_Path = m_Folder + "/com.Company.ProductName.plist";
        ASSERT_EQ(kPlayerPrefsFileMissing, PlayerPrefsOpenFile(m_Path));
    }
    void TearDown() override
    {
        // The store lets go of the path before the folder is removed, so nothing later is saved
        // into a deleted folder.
        PlayerPrefsOpenFile(std::string());
        std::error_code ignored;
        // A test that stops early may leave the folder without write permission, and then its
        // contents could not be deleted. The error code keeps a failed clean-up from throwing.
        std::filesystem::permissions(m_Folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
            ignored);
        std::filesystem::remove_all(m_Folder, ignored);
    }
    // Reads the raw bytes with no newline conversion, so a comparison is exact. A file that cannot
    // be opened yields no bytes and reports no error.
    static std::string ReadText(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string m_Folder;
    std::string m_Path;
};

// The type rules and the key escaping, checked in memory, after a sync and
// after the file was read again.
void ExpectTheEdgeCases(const char* stage)
{
    // The same checks run three times, so the stage is added to each failure message to tell the
    // runs apart.
    SCOPED_TRACE(stage);
    // A stored 1.5 read as an integer gives the default -5, not a truncated 1.
    EXPECT_EQ(-5, PlayerPrefsGetInt("ratio", -5));
    EXPECT_FLOAT_EQ(1.5f, PlayerPrefsGetFloat("ratio", 0.0f));
    EXPECT_FLOAT_EQ(-2.0f, PlayerPrefsGetFloat("lives", -2.0f));
    EXPECT_EQ(3, PlayerPrefsGetInt("lives", 0));
    EXPECT_EQ(-9, PlayerPrefsGetInt("name", -9));
    EXPECT_TRUE(PlayerPrefsHasKey("name"));
    EXPECT_EQ("runner", PlayerPrefsGetString("name", ""));
    // The @ is replaced by _ in the stored key, and lookups are escaped the same way, so both
    // spellings reach one entry. Two keys that differ only there would share a value.
    EXPECT_EQ(7, PlayerPrefsGetInt("player@best", 0));
    EXPECT_EQ(7, PlayerPrefsGetInt("player_best", 0));
    EXPECT_EQ("fallback", PlayerPrefsGetString("missing", "fallback"));
    EXPECT_EQ("", PlayerPrefsGetString("missing", ""));
    EXPECT_FALSE(PlayerPrefsHasKey("missing"));
    // The angle brackets and the ampersand have meaning in XML, and an XML reader turns a plain
    // carriage return and line feed into one line feed. The text survives the file only if the
    // writer escapes these.
    EXPECT_EQ("\xE6\x97\xA5\xE6\x9C\xAC <&> line\r\nend", PlayerPrefsGetString("utf8", ""));
}
}

TEST_F(PlayerPrefsFileTest, TheTypeRulesHoldInMemoryAfterASyncAndAfterAReload)
{
    PlayerPrefsSetFloat("ratio", 1.5f);
    PlayerPrefsSetInt("lives", 3);
    PlayerPrefsSetString("name", "runner");
    PlayerPrefsSetInt("player@best", 7);
    PlayerPrefsSetString("utf8", "\xE6\x97\xA5\xE6\x9C\xAC <&> line\r\nend");
    ExpectTheEdgeCases("in memory");
    ASSERT_TRUE(PlayerPrefsSync());
    ExpectTheEdgeCases("after the sync");
    const std::string text = ReadText(m_Path);
    EXPECT_NE(std::string::npos, text.find("<key>player_best</key>"));
    EXPECT_NE(std::string::npos, text.find("<integer>3</integer>"));
    EXPECT_NE(std::string::npos, text.find("<real>1.5</real>"));
    // Opening the same path again fills the store from the file, so the last round of checks shows
    // that the kinds were saved along with the values.
    ASSERT_EQ(kPlayerPrefsFileLoaded, PlayerPrefsOpenFile(m_Path));
    ExpectTheEdgeCases("after a reload");
}

TEST_F(PlayerPrefsFileTest, SyncWritesOnlyAfterAChange)
{
    // With nothing pending a sync counts as a success and does not even create the file.
    EXPECT_TRUE(PlayerPrefsSync());
    EXPECT_FALSE(std::filesystem::exists(m_Path));
    PlayerPrefsSetInt("a", 1);
    EXPECT_TRUE(PlayerPrefsSync());
    ASSERT_TRUE(std::filesystem::exists(m_Path));
    // The file is deleted behind the store's back, so whether it reappears tells whether a sync
    // really wrote.
    std::filesystem::remove(m_Path);
    EXPECT_TRUE(PlayerPrefsSync());
    EXPECT_FALSE(std::filesystem::exists(m_Path));
    // Deleting a key that is not there changes nothing and so leaves nothing to write.
    PlayerPrefsDeleteKey("absent");
    EXPECT_TRUE(PlayerPrefsSync());
    EXPECT_FALSE(std::filesystem::exists(m_Path));
    // Removing the last key is a change like another: a file is written although the store now
    // holds no values.
    PlayerPrefsDeleteKey("a");
    EXPECT_TRUE(PlayerPrefsSync());
    EXPECT_TRUE(std::filesystem::exists(m_Path));
    // Nothing but the file is left behind.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(m_Folder), std::filesystem::directory_iterator()));
}

TEST_F(PlayerPrefsFileTest, AFileThatDoesNotParseIsMovedAside)
{
    // Counts the copies moved aside so far. The earlier ones stay in the folder, so the four texts
    // end up under numbers 0 to 3.
    unsigned long kept = 0;
    // In order: a key without a value, text that is no XML, a root that is not a dictionary, and
    // an integer with a letter after its digits.
    for (const char* text : {"<plist><dict><key>a</key></dict></plist>", "not a property list",
             "<plist version=\"1.0\"><array/></plist>", "<plist><dict><key>n</key><integer>12x</integer></dict></plist>"})
    {
        std::ofstream(m_Path, std::ios::binary) << text;
        EXPECT_EQ(kPlayerPrefsFileCorrupt, PlayerPrefsOpenFile(m_Path)) << text;
        EXPECT_FALSE(std::filesystem::exists(m_Path)) << text;
        EXPECT_EQ(text, ReadText(KeptAsideName(m_Path, ".corrupt", kept++)));
        // Nothing of a refused file reaches the store, not even from the first text, which names
        // this key.
        EXPECT_FALSE(PlayerPrefsHasKey("a"));
    }
    // A corrupt file does not block saving: the path is free again after the move, and the next
    // sync writes a new file there.
    PlayerPrefsSetString("a", "fresh");
    EXPECT_TRUE(PlayerPrefsSync());
    ASSERT_EQ(kPlayerPrefsFileLoaded, PlayerPrefsOpenFile(m_Path));
    EXPECT_EQ("fresh", PlayerPrefsGetString("a"));
}

// A second corrupt file does not replace the first kept copy: each goes to
// the next free name, ten at most, the oldest removed first with a line each.
TEST_F(PlayerPrefsFileTest, EachCorruptFileIsKeptAsideUnderTheNextFreeName)
{
    std::vector<std::string> logged;
    // The observer refers to the local vector, so it is taken out below before the test can
    // return.
    NSLogSetObserver([&logged](const std::string& message) { logged.push_back(message); });
    const int kCorruptFiles = 13;
    for (int i = 0; i < kCorruptFiles; ++i)
    {
        std::ofstream(m_Path, std::ios::binary) << "broken " << i;
        EXPECT_EQ(kPlayerPrefsFileCorrupt, PlayerPrefsOpenFile(m_Path)) << i;
        EXPECT_FALSE(std::filesystem::exists(m_Path)) << i;
    }
    NSLogSetObserver(nullptr);
    for (int i = 0; i < kCorruptFiles; ++i)
    {
        const std::string kept = KeptAsideName(m_Path, ".corrupt", (unsigned long)i);
        // With 13 files and room for ten, 13 - 10 = 3: copies 0, 1 and 2 are gone, and copies 3 to
        // 12 still hold their own text. Numbers are not reused after a removal.
        if (i < kCorruptFiles - (int)kMaxKeptAside)
        {
            EXPECT_FALSE(std::filesystem::exists(kept)) << kept;
        }
        else
        {
            EXPECT_EQ("broken " + std::to_string(i), ReadText(kept)) << kept;
        }
    }
    ASSERT_EQ(3u, logged.size());
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(std::string::npos,
            logged[(size_t)i].find("Removed the oldest kept preferences file " + KeptAsideName(m_Path, ".corrupt", (unsigned long)i)))
            << logged[(size_t)i];
}

// Root writes into read-only folders: there a file-size limit makes the
// write fail instead.
TEST_F(PlayerPrefsFileTest, AFailedSyncKeepsTheOldFile)
{
    PlayerPrefsSetInt("level", 1);
    ASSERT_TRUE(PlayerPrefsSync());
    const std::string before = ReadText(m_Path);
    // Without write permission on the folder no file can be created or renamed in it, so an
    // ordinary user's sync fails here.
    std::filesystem::permissions(m_Folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // The mode bits alone do not settle it, as they do not bind root; access tells whether this
    // process is really kept out.
    const bool readOnly = access(m_Folder.c_str(), W_OK) != 0;
    rlimit oldLimit = {};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    // Writing past the file-size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write returns an error that the sync can report.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    if (!readOnly)
    {
        rlimit tiny = oldLimit;
        // Only the soft limit is lowered, so it can be raised again afterwards. A property list
        // with one key is longer than 16 bytes, so the write cannot complete.
        tiny.rlim_cur = 16;
        ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &tiny));
    }
    PlayerPrefsSetInt("level", 2);
    // The result is only stored here and is checked once the limit, the signal handler and the
    // folder's mode are back, so the checks run under normal conditions.
    const bool synced = PlayerPrefsSync();
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    signal(SIGXFSZ, oldHandler);
    std::filesystem::permissions(m_Folder, std::filesystem::perms::owner_all);
    EXPECT_FALSE(synced);
    EXPECT_EQ(before, ReadText(m_Path));
    // Nothing half-written is left beside it.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(m_Folder), std::filesystem::directory_iterator()));
    // The change stayed pending and goes out with the next sync.
    EXPECT_TRUE(PlayerPrefsSync());
    ASSERT_EQ(kPlayerPrefsFileLoaded, PlayerPrefsOpenFile(m_Path));
    // The value comes from the reopened file, so the 2 was really written by the second sync.
    EXPECT_EQ(2, PlayerPrefsGetInt("level"));
}
