/*
 * Checks how a mask and a values word turn into one extended attribute on a file, first by calling
 * the flag function directly, then through the device file system. The direct tests read the
 * attribute back after the call, so result and effect are checked apart. The device tests need
 * hooks installed in the process before they start and take them out afterwards. Folder paths come
 * from environment variables, which have to be set before the shell's directories are reset.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/xattr.h>

#include "Classes/Kemra/KemraPaths.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/LocalFileSystemHooks.h"
#include "Runtime/iOS/IOSFileFlags.h"
#include "Tests/Runtime/Files/FileSystemTestSupport.h"

namespace
{
// Linux lets ordinary programs keep attributes of their own only under the "user." prefix.
const char kAttribute[] = "user.com.apple.MobileBackup";

// -1 when the attribute is missing, else its one byte.
int AttributeValue(const std::string& path)
{
    unsigned char value = 0;
    ssize_t size = getxattr(path.c_str(), kAttribute, &value, 1);
    // The buffer holds one byte, so an empty attribute (size 0) and a longer one (getxattr fails)
    // read as -1 too.
    return size == 1 ? value : -1;
}

class IOSFileFlagsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Path = m_Folder / "file";
        WriteTextFile(m_Path, "x");
        // Skipping in SetUp keeps the test body from running, so a file system without user
        // attributes gives a skip instead of failures.
        if (setxattr(m_Path.c_str(), "user.kemra.probe", "1", 1, 0) != 0)
            GTEST_SKIP() << "this file system keeps no user attributes";
    }
    TemporaryFolder m_Folder;
    std::string m_Path;
};

// The device flavour of the local handler with the device's side installed,
// as the engine's entries install it at start-up.
class IOSLocalFileSystemTest : public testing::Test
{
protected:
    void SetUp() override { InstallIOSLocalFileSystemHooks(); }
    // The hooks outlive the fixture, so they are taken out here; gtest runs TearDown even after a
    // failed assertion in the body.
    void TearDown() override { SetLocalFileSystemHooks(nullptr); }
    std::string Path(const std::string& name) { return m_Folder / name; }

    TemporaryFolder m_Folder;
};
}

TEST_F(IOSFileFlagsTest, MaskAndValuesDecide)
{
    // -1: attribute absent before and after; 1: set after the call.
    const struct { uint32_t mask; uint32_t values; bool before; bool result; int after; } cases[] = {
        {0, 1, false, true, -1},
        {0, 1, true, true, 1},
        {1, 1, false, true, 1},
        {1, 8, false, true, 1},
        {8, 8, false, true, 1},
        {3, 3, false, true, 1},
        {1, 0, false, true, -1},
        {1, 0, true, true, 1},
        {8, 0, true, true, -1},
        {8, 0, false, false, -1},
        {2, 1, false, true, -1},
    };
    for (const auto& c : cases)
    {
        // Each row starts without the attribute whatever the row before left. The result is
        // ignored because removal fails when there is nothing to remove.
        removexattr(m_Path.c_str(), kAttribute);
        if (c.before)
        {
            const unsigned char one = 1;
            ASSERT_EQ(0, setxattr(m_Path.c_str(), kAttribute, &one, 1, 0));
        }
        // Mask 1 with values 8 sets the attribute, so the two need not share a bit. Only mask 8
        // with values 0 removes it: mask 1 with values 0 leaves an existing 1 in place and still
        // returns true.
        EXPECT_EQ(c.result, ApplyIOSFileFlags(m_Path.c_str(), c.mask, c.values)) << c.mask << "," << c.values;
        EXPECT_EQ(c.after, AttributeValue(m_Path)) << c.mask << "," << c.values;
    }
}

TEST_F(IOSFileFlagsTest, AMissingPathIsFalse)
{
    std::string missing = m_Folder / "missing";
    EXPECT_FALSE(ApplyIOSFileFlags(missing.c_str(), 1, 1));
    EXPECT_FALSE(ApplyIOSFileFlags(missing.c_str(), 8, 0));
    // True although the path is missing: mask 1 with values 0 neither sets nor removes, so no file
    // operation can fail.
    EXPECT_TRUE(ApplyIOSFileFlags(missing.c_str(), 1, 0));
}

TEST_F(IOSLocalFileSystemTest, DeviceFoldersAndFlagsComeFromTheShell)
{
    ScopedEnvironment bundle("KEMRA_BUNDLE_PATH", Path("Game.app").c_str());
    ScopedEnvironment root("KEMRA_APP_ROOT", Path("root").c_str());
    // The reset follows both variables, and the paths expected below lie under them, such as
    // root/Library/Caches.
    KemraResetDirectories();
    LocalFileSystemiPhone device;
    EXPECT_EQ(Path("Game.app"), device.GetApplicationPath().c_str());
    EXPECT_EQ(Path("Game.app"), device.GetApplicationContentsPath().c_str());
    EXPECT_EQ(Path("Game.app/Data"), device.GetDataPath().c_str());
    EXPECT_EQ(Path("Game.app/Data/Managed"), device.GetManagedPath().c_str());
    EXPECT_EQ(Path("root/Library/Caches"), device.GetCachesPath().c_str());
    EXPECT_EQ(KemraGetCachesDirectory(), device.GetCachesPath());

    WriteTextFile(Path("flagged"), "x");
    VfsEntry flagged(Path("flagged").c_str());
    EXPECT_FALSE(device.SetFlags(flagged, 8, 0)) << "nothing to remove yet";
    // This fixture has no attribute probe, so the checks that need a stored flag run only if
    // setting it works.
    if (KemraSetExcludeFromBackup(Path("flagged").c_str(), true))
    {
        EXPECT_TRUE(device.SetFlags(flagged, 8, 0));
        // The line above removed the flag, so it is set again here; otherwise clearing it through
        // the shell below would find nothing.
        EXPECT_TRUE(SetFileFlags(Path("flagged").c_str(), 1, 1)) << "through the file system's own local handler";
        EXPECT_TRUE(KemraSetExcludeFromBackup(Path("flagged").c_str(), false)) << "the flag was set";
    }
    VfsEntry missing(Path("missing").c_str());
    EXPECT_FALSE(device.SetFlags(missing, 1, 1));
    EXPECT_TRUE(device.SetFlags(missing, 0, 1));
    KemraResetDirectories();
}
