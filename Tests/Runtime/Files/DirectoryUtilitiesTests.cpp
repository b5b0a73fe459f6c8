/*
 * Tests recursive directory creation, unique temporary directories, the persistent data path and
 * boolean settings. The fixture silences the console with a print hook, then removes that hook and
 * any GUID generator a test has installed, since both outlive the fixture object. The unique-name
 * test installs generators with known output, so that clashes happen at chosen calls and exact
 * paths can be compared.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Platform/Foundation/PlayerPrefs.h"
#include "Runtime/Core/GUID.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Settings.h"
#include "Runtime/Files/DirectoryUtilities.h"
#include "Runtime/Files/FileUtilities.h"
#include "Tests/Runtime/Files/FileSystemTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
int DiscardConsole(int, const char*, va_list)
{
    return 0;
}

class DirectoryUtilitiesTest : public testing::Test
{
protected:
    void SetUp() override { SetConsolePrintHook(DiscardConsole); }
    void TearDown() override
    {
        SetConsolePrintHook(nullptr);
        SetGUIDGenerator(nullptr);
    }
    TemporaryFolder m_Folder;
};
}

TEST_F(DirectoryUtilitiesTest, CreateDirectoryRecursiveMakesEveryLevel)
{
    std::string nested = m_Folder / "a/b/c";
    EXPECT_TRUE(CreateDirectoryRecursive(nested.c_str()));
    EXPECT_TRUE(IsDirectoryCreated(nested.c_str()));
    // A directory that already exists counts as success, with or without a trailing slash, and so
    // does an empty path.
    EXPECT_TRUE(CreateDirectoryRecursive(nested.c_str()));
    EXPECT_TRUE(CreateDirectoryRecursive((nested + "/").c_str()));
    EXPECT_TRUE(CreateDirectoryRecursive(""));

    WriteTextFile(m_Folder / "file", "x");
    // An existing file can't serve as a directory, neither as the last component nor as a parent.
    EXPECT_FALSE(CreateDirectoryRecursive((m_Folder / "file").c_str()));
    EXPECT_FALSE(CreateDirectoryRecursive((m_Folder / "file/sub/deeper").c_str()));
    EXPECT_FALSE(IsDirectoryCreated((m_Folder / "file/sub").c_str()));
}

TEST_F(DirectoryUtilitiesTest, OneComponentRelativePathIsCreatedHere)
{
    char previous[4096];
    ASSERT_NE(nullptr, getcwd(previous, sizeof(previous)));
    // The working directory belongs to the whole process, so it is saved first and restored at the
    // end; otherwise later tests would start in a deleted folder. The checks in between use
    // EXPECT, which lets the restore run even if one fails.
    ASSERT_EQ(0, chdir(m_Folder.Path().c_str()));
    EXPECT_TRUE(CreateDirectoryRecursive("x"));
    EXPECT_TRUE(IsDirectoryCreated((m_Folder / "x").c_str()));
    EXPECT_TRUE(CreateDirectoryRecursive("y/z"));
    EXPECT_TRUE(IsDirectoryCreated((m_Folder / "y/z").c_str()));
    ASSERT_EQ(0, chdir(previous));
}

namespace
{
int s_GUIDCalls = 0;
// Repeats its first GUID once, then counts on.
GUID RepeatingGUID()
{
    // The index wraps after four calls, and the test resets s_GUIDCalls to begin at the first
    // entry.
    static const uint32_t sequence[] = {1, 1, 2, 3};
    GUID guid = {{0xABC, 0, 0, sequence[s_GUIDCalls++ % 4]}};
    return guid;
}
GUID ConstantGUID()
{
    return GUID{{7, 7, 7, 7}};
}
}

TEST_F(DirectoryUtilitiesTest, UniqueTemporaryDirectoriesSkipExistingNames)
{
    s_GUIDCalls = 0;
    SetGUIDGenerator(RepeatingGUID);
    std::string base = m_Folder / "cache-";
    EngineString first = CreateUniqueTemporaryDirectory(base.c_str(), 3);
    // Each 32-bit word becomes eight hex digits with the lowest digit first: 0xABC is written
    // "cba00000" and 1 is written "10000000".
    EXPECT_EQ(base + "cba00000000000000000000010000000", first.c_str());
    EXPECT_TRUE(IsDirectoryCreated(first.c_str()));

    LogCapture log;
    // Draws 1 again, finds that directory, logs the warning and succeeds with 2 on its second
    // attempt.
    EngineString second = CreateUniqueTemporaryDirectory(base.c_str(), 3);
    EXPECT_EQ(base + "cba00000000000000000000020000000", second.c_str());
    EXPECT_EQ(base.size() + 32, second.size());
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("Temporary cache directory '" + std::string(first.c_str()) + "' exists", log.Entries()[0].message);
    EXPECT_EQ(kLogModeWarning, log.Entries()[0].mode);

    log.Clear();
    SetGUIDGenerator(ConstantGUID);
    EXPECT_NE("", CreateUniqueTemporaryDirectory(base.c_str(), 1));
    // Each attempt proposes the name the call above has just created, so both attempts are used
    // up, giving two warnings and an empty result.
    EXPECT_EQ("", CreateUniqueTemporaryDirectory(base.c_str(), 2));
    EXPECT_EQ(2u, log.CountContaining("exists"));

    log.Clear();
    WriteTextFile(m_Folder / "file", "x");
    std::string underFile = m_Folder / "file/";
    // The parent is a file, so the name isn't taken but can't be created either. That is logged as
    // a failure, not as an "exists" warning.
    EXPECT_EQ("", CreateUniqueTemporaryDirectory(underFile.c_str(), 1));
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("Failed to create temporary cache directory '" + underFile + "70000000700000007000000070000000'",
        log.Entries()[0].message);
}

TEST_F(DirectoryUtilitiesTest, PersistentDataPathIsCreatedUnderTheAppRoot)
{
    setenv("KEMRA_APP_ROOT", m_Folder.Path().c_str(), 1);
    EngineString path = GetPersistentDataPath();
    EXPECT_EQ(m_Folder / "Documents", path.c_str());
    EXPECT_TRUE(IsDirectoryCreated(path.c_str()));
    EXPECT_EQ(path, GetPersistentDataPath());
    WriteTextFile(m_Folder / "blocked", "x");
    // With a file as the root, Documents can't be created, and the result is an empty path instead
    // of one that can't be used.
    setenv("KEMRA_APP_ROOT", (m_Folder / "blocked").c_str(), 1);
    EXPECT_EQ("", GetPersistentDataPath());
    unsetenv("KEMRA_APP_ROOT");
    EXPECT_EQ("Shared", GetSharedCacheFolderName());
}

TEST(SettingsTests, BooleansAreExactlyYesOrNo)
{
    SetSettingBool("flag.on", true);
    SetSettingBool("flag.off", false);
    SetSettingString("flag.capital", "Yes");
    PlayerPrefsSetInt("flag.integer", 1);
    // True is stored as "yes"; "Yes", an integer and an absent key all give the default. The
    // capital and integer keys are asked with both defaults, which shows that the default decides
    // and not the stored value.
    const struct { const char* key; bool defaultValue; bool expected; } cases[] = {
        {"flag.on", false, true},
        {"flag.off", true, false},
        {"flag.capital", false, false},
        {"flag.capital", true, true},
        {"flag.absent", true, true},
        {"flag.integer", false, false},
        {"flag.integer", true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, GetSettingBool(c.key, c.defaultValue)) << c.key;
    EXPECT_EQ("yes", GetSettingString("flag.on"));
    EXPECT_EQ("", GetSettingString("flag.integer"));
    EXPECT_EQ("", GetSettingString("flag.absent"));
}
