/*
 * Checks where the shell finds its bundle, documents, library and caches folders, and how a file
 * is marked as left out of backups. The folders depend on environment variables and are kept after
 * the first question, so the tests alternate between setting variables and calling
 * KemraResetDirectories. The fixture saves and restores those variables around each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "Classes/Kemra/KemraPaths.h"
#include "Platform/Foundation/DocumentsDirectory.h"
#include "Tests/Runtime/Files/FileSystemTestSupport.h"

namespace
{
// Puts the variables the shell's folders read back as they were, and forgets
// the kept folders before and after.
class KemraPathsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : kNames)
        {
            const char* value = getenv(name);
            // An unset variable is kept as nullopt, apart from an empty one, so that TearDown can
            // unset it again.
            m_Saved.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        KemraResetDirectories();
    }
    void TearDown() override
    {
        // m_Saved was filled in the order of kNames, so one index pairs each value with its name.
        for (size_t i = 0; i < m_Saved.size(); ++i)
        {
            if (m_Saved[i])
                setenv(kNames[i], m_Saved[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
        KemraSetBundlePath(nullptr);
        KemraResetDirectories();
    }
    static void Set(const char* name, const char* value)
    {
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Answers 0 for a missing path and for anything that is not a folder, so a comparison with
    // 0700 also proves that the folder exists.
    static mode_t Mode(const std::string& path)
    {
        struct stat info;
        return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? info.st_mode & 0777 : 0;
    }
    // A variable changed by a test has to be listed here, or its value leaks into later tests.
    static constexpr const char* kNames[] = {"KEMRA_APP_ROOT", "KEMRA_BUNDLE_PATH", "XDG_DATA_HOME",
        "XDG_CACHE_HOME", "HOME"};
    std::vector<std::optional<std::string>> m_Saved;
    TemporaryFolder m_Folder;
};
}

TEST_F(KemraPathsTest, BundleFromTheVariableTheMainOrTheExecutable)
{
    char executable[4096] = {};
    // readlink writes no terminating zero; the byte held back in a zeroed array supplies it.
    ASSERT_GT(readlink("/proc/self/exe", executable, sizeof(executable) - 1), 0);
    std::string folder(executable);
    folder = folder.substr(0, folder.rfind('/'));

    // Goes from the weakest source to the strongest: the executable's folder, then the path given
    // by main, then the variable.
    Set("KEMRA_BUNDLE_PATH", nullptr);
    EXPECT_EQ(folder, KemraGetBundlePath());
    KemraResetDirectories();
    KemraSetBundlePath("/from/main");
    EXPECT_STREQ("/from/main", KemraGetBundlePath());
    KemraResetDirectories();
    Set("KEMRA_BUNDLE_PATH", "/from/variable");
    EXPECT_STREQ("/from/variable", KemraGetBundlePath());
    Set("KEMRA_BUNDLE_PATH", "/changed");
    EXPECT_STREQ("/from/variable", KemraGetBundlePath()) << "kept for the process";
}

TEST_F(KemraPathsTest, FoldersUnderTheAppRootAreCreatedPrivate)
{
    std::string root = m_Folder / "app";
    Set("KEMRA_APP_ROOT", root.c_str());
    // With an application root set, this variable must have no effect: the caches are expected
    // below the root.
    Set("XDG_CACHE_HOME", (m_Folder / "xdg-cache").c_str());
    EXPECT_EQ(root + "/Documents", KemraGetDocumentsDirectory());
    EXPECT_EQ(GetDocumentsDirectoryPath(), KemraGetDocumentsDirectory());
    EXPECT_EQ(root + "/Library", KemraGetLibraryDirectory());
    EXPECT_EQ(root + "/Library/Caches", KemraGetCachesDirectory());
    // The list includes the root and the intermediate Library folder, since each level has to be
    // created with access for the owner alone.
    for (const char* name : {"app", "app/Documents", "app/Library", "app/Library/Caches"})
        EXPECT_EQ(0700u, Mode(m_Folder / name)) << name;

    Set("KEMRA_APP_ROOT", (m_Folder / "other").c_str());
    EXPECT_EQ(root + "/Documents", KemraGetDocumentsDirectory()) << "kept for the process";
    KemraResetDirectories();
    EXPECT_EQ(m_Folder / "other/Documents", KemraGetDocumentsDirectory());
}

TEST_F(KemraPathsTest, CachesFollowTheXdgCacheHome)
{
    Set("KEMRA_APP_ROOT", nullptr);
    Set("XDG_DATA_HOME", (m_Folder / "data").c_str());
    Set("XDG_CACHE_HOME", (m_Folder / "cache").c_str());
    SetApplicationName("Runner");
    EXPECT_EQ(m_Folder / "cache/kemra3d/Runner", KemraGetCachesDirectory());
    EXPECT_EQ(m_Folder / "data/kemra3d/Runner/Library", KemraGetLibraryDirectory());
    EXPECT_EQ(0700u, Mode(m_Folder / "cache/kemra3d/Runner"));
    KemraResetDirectories();
    // A relative XDG_CACHE_HOME is ignored, so the path is built from HOME and .cache instead.
    Set("XDG_CACHE_HOME", "relative");
    Set("HOME", (m_Folder / "home").c_str());
    EXPECT_EQ(m_Folder / "home/.cache/kemra3d/Runner", KemraGetCachesDirectory());
    KemraResetDirectories();
    Set("HOME", nullptr);
    Set("XDG_CACHE_HOME", nullptr);
    // With neither variable set there is no place for the caches, and the answer is null instead
    // of a guessed path.
    EXPECT_EQ(nullptr, KemraGetCachesDirectory());
    // The fixture does not restore the application name, so the test does it here.
    SetApplicationName("Kemra");
}

TEST_F(KemraPathsTest, BackupExclusionIsAnExtendedAttribute)
{
    std::string path = m_Folder / "file";
    WriteTextFile(path, "x");
    // Probes whether the file system takes user attributes at all. Where it does not, the call has
    // to report failure and the rest cannot be checked.
    if (setxattr(path.c_str(), "user.kemra.probe", "1", 1, 0) != 0)
    {
        EXPECT_FALSE(KemraSetExcludeFromBackup(path.c_str(), true));
        GTEST_SKIP() << "this file system keeps no user attributes";
    }
    EXPECT_TRUE(KemraSetExcludeFromBackup(path.c_str(), true));
    unsigned char value = 0;
    EXPECT_EQ(1, getxattr(path.c_str(), "user.com.apple.MobileBackup", &value, 1));
    EXPECT_EQ(1, value);
    EXPECT_TRUE(KemraSetExcludeFromBackup(path.c_str(), false));
    // Including the file again removes the attribute instead of storing a 0, so reading it fails,
    // and so does a second removal.
    EXPECT_LT(getxattr(path.c_str(), "user.com.apple.MobileBackup", &value, 1), 0);
    EXPECT_FALSE(KemraSetExcludeFromBackup(path.c_str(), false)) << "nothing left to remove";
    EXPECT_FALSE(KemraSetExcludeFromBackup((m_Folder / "missing").c_str(), true));
    EXPECT_FALSE(KemraSetExcludeFromBackup(nullptr, true));
}
