/*
 * Tables of inputs and expected results pin down the path string helpers and the way a
 * FileDateTime splits a count of seconds. The loops print the failing input beside a mismatch, so
 * a new edge case usually needs just one more row. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/FileDateTime.h"
#include "Runtime/Core/PathNameUtility.h"

TEST(PathNameUtilityTests, AppendPathNamePutsOneSlashBetween)
{
    const struct { const char* directory; const char* name; const char* result; } cases[] = {
        {"a/", "/b", "a/b"}, {"a", "b", "a/b"}, {"", "b", "b"}, {"a", "", "a"}, {"a/", "b", "a/b"},
        {"a", "/b", "a/b"}, {"/", "b", "/b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, AppendPathName(c.directory, c.name)) << c.directory << " + " << c.name;
    EXPECT_EQ("a.txt", AppendPathNameExtension("a", "txt"));
    EXPECT_EQ("a", AppendPathNameExtension("a", ""));
}

TEST(PathNameUtilityTests, ExtensionsStopAtTheLastComponent)
{
    // The dot counts only after the last slash, so "dir.d/file" has no extension. Deleting removes
    // the dot as well, which leaves an empty string for ".hidden" and "trailing" for "trailing.".
    const struct { const char* path; const char* extension; const char* without; } cases[] = {
        {"a.tar.gz", "gz", "a.tar"},
        {"dir.d/file", "", "dir.d/file"},
        {".hidden", "hidden", ""},
        {"a.b/c.txt", "txt", "a.b/c"},
        {"plain", "", "plain"},
        {"trailing.", "", "trailing"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.extension, GetPathNameExtension(c.path)) << c.path;
        EXPECT_EQ(c.without, DeletePathNameExtension(c.path)) << c.path;
    }
}

TEST(PathNameUtilityTests, ComponentsComeOffBothEnds)
{
    // One trailing slash is dropped before the last component is cut, so "a/b/c/" gives "a/b" and
    // not "a/b/c". A root keeps its slash when a name follows it ("/a" gives "/"), but a lone "/"
    // becomes empty.
    const struct { const char* path; const char* parent; } cases[] = {
        {"a/b/c/", "a/b"}, {"/a", "/"}, {"a", ""}, {"a//b", "a"}, {"//a", "/"}, {"", ""}, {"/", ""},
        {"/a/b", "/a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.parent, DeleteLastPathNameComponent(c.path)) << c.path;
    EXPECT_EQ("a:b", DeleteLastPathNameComponent("a:b:c", ":"));
    EXPECT_EQ("c", GetLastPathNameComponent("a/b/c"));
    EXPECT_EQ("abc", GetLastPathNameComponent("abc"));
    EXPECT_EQ("", GetLastPathNameComponent("a/"));
    EXPECT_EQ("b/c", DeleteFirstPathNameComponent("a/b/c"));
    EXPECT_EQ("", DeleteFirstPathNameComponent("abc"));
}

TEST(PathNameUtilityTests, StripLeadingSlashKeepsRootsAndDoubleSlashes)
{
    EXPECT_EQ("/", StripLeadingSlash("/"));
    EXPECT_EQ("a/b", StripLeadingSlash("/a/b"));
    EXPECT_EQ("//server", StripLeadingSlash("//server"));
    EXPECT_EQ("a", StripLeadingSlash("a"));
    char path[] = "a\\b\\c";
    ConvertBackslashesToSlashes(path);
    EXPECT_STREQ("a/b/c", path);
}

TEST(PathNameUtilityTests, SkipPathPrefixByMode)
{
    const char* memPath = "mem://x";
    // Mode 1 accepts the prefix at the start only, while mode 0 also finds it further in. Slashes
    // after the prefix are skipped too: 4 characters of "mem:" and 2 slashes give the offset of 6.
    EXPECT_EQ(memPath + 6, SkipPathPrefix(memPath, "mem:", 4, 1));
    const char* other = "file.mem:/y";
    EXPECT_EQ(other, SkipPathPrefix(other, "mem:", 4, 1));
    EXPECT_STREQ("y", SkipPathPrefix(other, "mem:", 4, 0));
    EXPECT_STREQ("abc", SkipPathPrefix("//abc", "zz", 2, 0));
}

TEST(FileDateTimeTests, SecondsWidenWithoutWrapping)
{
    // The signed count is spread over 48 bits, 16 high and 32 low. 4102444800 is above the signed
    // 32-bit maximum but below 2^32, so its high part must stay 0, while -1 fills both parts with
    // ones.
    const struct { int64_t seconds; uint16_t high; uint32_t low; } cases[] = {
        {0, 0, 0},
        {1700000000, 0, 1700000000u},
        {-1, 0xFFFF, 0xFFFFFFFFu},
        {int64_t(1) << 32, 1, 0},
        {4102444800, 0, 4102444800u},
        {(int64_t(0x1234) << 32) | 5, 0x1234, 5},
    };
    for (const auto& c : cases)
    {
        FileDateTime time;
        time.SetFromSeconds(c.seconds);
        EXPECT_EQ(c.high, time.highSeconds) << c.seconds;
        EXPECT_EQ(c.low, time.lowSeconds) << c.seconds;
        EXPECT_EQ(0, time.fraction);
        time.Clear();
        EXPECT_EQ(FileDateTime{}, time);
    }
}
