/*
 * Exercises file and directory operations on a real file system, then the text that logging passes
 * to its observer and to stderr. Each file test works in its own temporary directory, which the
 * fixture's destructor deletes with all its contents.
 */
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Platform/Foundation/NSFileManager.h"
#include "Platform/Foundation/NSLog.h"

namespace
{
class NSFileManagerTests : public ::testing::Test
{
protected:
    NSFileManagerTests()
    {
        char pattern[] = "/tmp/kemra-files-XXXXXX";
        // mkdtemp replaces the X characters in place, which is why pattern is a writable array and
        // not a pointer to a literal.
        m_Root = mkdtemp(pattern);
    }
    ~NSFileManagerTests() override { std::filesystem::remove_all(m_Root); }
    std::string m_Root;
};

// Takes the place of the write step and fails like a full disk; the test expects this errno back
// through the error argument.
bool RefuseToWrite(int, const char*, size_t, void*)
{
    errno = ENOSPC;
    return false;
}
}

TEST_F(NSFileManagerTests, DirectoriesAreMadeWithTheirParentsPrivate)
{
    const std::string path = m_Root + "/a/b/c";
    std::string error;
    ASSERT_TRUE(NSFileManager::CreateDirectoryAtPath(path, &error)) << error;
    EXPECT_TRUE(NSFileManager::CreateDirectoryAtPath(path, &error)) << "an existing one is fine";
    struct stat info;
    ASSERT_EQ(0, stat((m_Root + "/a/b").c_str(), &info));
    // Looks at the parent "b", not the requested "c", to show that directories made on the way are
    // private too. The mask drops the file type bits from st_mode.
    EXPECT_EQ(0700u, info.st_mode & 0777);
    ASSERT_TRUE(NSFileManager::CreateFileAtPathNoReplace(m_Root + "/a/file", "x", ".tmp-", nullptr));
    // A regular file cannot be a parent, so this must fail and fill in the message.
    EXPECT_FALSE(NSFileManager::CreateDirectoryAtPath(m_Root + "/a/file/d", &error));
    EXPECT_FALSE(error.empty());
    // The listing is recursive: "b", "b/c" and "file".
    EXPECT_EQ(3u, NSFileManager::SubpathsOfDirectoryAtPath(m_Root + "/a").size());
    EXPECT_FALSE(NSFileManager::RemoveItemAtPath(m_Root + "/a/b")) << "not empty";
    EXPECT_TRUE(NSFileManager::RemoveItemAtPath(m_Root + "/a/b/c"));
}

TEST_F(NSFileManagerTests, AFileIsNeverReplacedAndFailuresLeaveNothing)
{
    const std::string path = m_Root + "/one";
    // Starts at -1 so that the 0 below proves the call stored its success.
    int error = -1;
    ASSERT_TRUE(NSFileManager::CreateFileAtPathNoReplace(path, "first", ".tmp-", &error));
    EXPECT_EQ(0, error);
    EXPECT_FALSE(NSFileManager::CreateFileAtPathNoReplace(path, "second", ".tmp-", &error));
    EXPECT_EQ(EEXIST, error);
    EXPECT_FALSE(NSFileManager::CreateFileAtPathNoReplace(m_Root + "/two", "never", ".tmp-", &error, &RefuseToWrite));
    EXPECT_EQ(ENOSPC, error);
    std::string bytes;
    ASSERT_TRUE(NSFileManager::ContentsAtPath(path, bytes));
    EXPECT_EQ("first", bytes);
    // Neither the refused name nor any temporary is left.
    EXPECT_EQ(std::vector<std::string>{"one"}, NSFileManager::ContentsOfDirectoryAtPath(m_Root));
}

TEST(NSLogTests, TheObserverSeesEachWholeMessage)
{
    std::string seen;
    NSLogSetObserver([&](const std::string& message) { seen += message + "|"; });
    NSLog("a %d\n", 1);
    NSLog("b");
    // The observer holds a reference to the local string, so it must be removed before the test
    // returns. It also shows that "c" is no longer observed.
    NSLogSetObserver(nullptr);
    NSLog("c");
    // The observer gets the text as formatted: "b" arrives with no newline added.
    EXPECT_EQ("a 1\n|b|", seen);
}

TEST(NSLogTests, EachMessageIsALineOfItsOwn)
{
    testing::internal::CaptureStderr();
    NSLog("first - [NSLocale currentLocale]");
    NSLog("second %s", "is null");
    NSLog("third\n");
    // On stderr a newline is added only where the message lacks one, so "third\n" does not leave a
    // blank line.
    EXPECT_EQ("first - [NSLocale currentLocale]\nsecond is null\nthird\n", testing::internal::GetCapturedStderr());
}
