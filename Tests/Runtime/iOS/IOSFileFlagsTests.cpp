#include <gtest/gtest.h>

#include <string>
#include <sys/xattr.h>

#include "Runtime/iOS/IOSFileFlags.h"
#include "Tests/Runtime/Files/FileSystemTestSupport.h"

namespace
{
const char kAttribute[] = "user.com.apple.MobileBackup";

// -1 when the attribute is missing, else its one byte.
int AttributeValue(const std::string& path)
{
    unsigned char value = 0;
    ssize_t size = getxattr(path.c_str(), kAttribute, &value, 1);
    return size == 1 ? value : -1;
}

class IOSFileFlagsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Path = m_Folder / "file";
        WriteTextFile(m_Path, "x");
        if (setxattr(m_Path.c_str(), "user.kemra.probe", "1", 1, 0) != 0)
            GTEST_SKIP() << "this file system keeps no user attributes";
    }
    TemporaryFolder m_Folder;
    std::string m_Path;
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
        removexattr(m_Path.c_str(), kAttribute);
        if (c.before)
        {
            const unsigned char one = 1;
            ASSERT_EQ(0, setxattr(m_Path.c_str(), kAttribute, &one, 1, 0));
        }
        EXPECT_EQ(c.result, ApplyIOSFileFlags(m_Path.c_str(), c.mask, c.values)) << c.mask << "," << c.values;
        EXPECT_EQ(c.after, AttributeValue(m_Path)) << c.mask << "," << c.values;
    }
}

TEST_F(IOSFileFlagsTest, AMissingPathIsFalse)
{
    std::string missing = m_Folder / "missing";
    EXPECT_FALSE(ApplyIOSFileFlags(missing.c_str(), 1, 1));
    EXPECT_FALSE(ApplyIOSFileFlags(missing.c_str(), 8, 0));
    EXPECT_TRUE(ApplyIOSFileFlags(missing.c_str(), 1, 0));
}
