/*
 * Table-driven checks of AppendCheckedPathName, which joins a relative name to a directory or
 * refuses it. An accepted name replaces the output and logs nothing; a refused one leaves the
 * output as it was and logs exactly one error with the reason.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Files/CheckedPathName.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Tests/Support/LogCapture.h"

using namespace std::string_literals;

TEST(CheckedPathNameTests, AcceptedNamesStayBelowTheDirectory)
{
    // A slash is added only where one is lacking: "/cache" and "/cache/" both join with a single
    // slash, and an empty directory gives the bare name. Dots matter only as a whole "." or ".."
    // component, so "a..b" and "..." pass.
    const struct { const char* directory; std::string name; const char* joined; } cases[] = {
        {"/cache", "bundle", "/cache/bundle"},
        {"/cache/", "a/b.c", "/cache/a/b.c"},
        {"/cache", "a..b/...", "/cache/a..b/..."},
        {"/cache", "x~", "/cache/x~"},
        {"", "name", "name"},
        {"/cache", "a//b", "/cache/a//b"},
        {"/cache", "sub/dir/file.assets", "/cache/sub/dir/file.assets"},
        {"/cache", "a/b:c", "/cache/a/b:c"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        EngineString out("unchanged");
        EXPECT_TRUE(AppendCheckedPathName(c.directory, c.name, out)) << c.name;
        EXPECT_EQ(c.joined, out) << c.name;
        EXPECT_EQ(0u, log.Count()) << c.name;
    }
}

TEST(CheckedPathNameTests, UnsafeNamesAreRefusedWithAnError)
{
    // The name is a std::string so that "a\0b"s keeps its three bytes. The 1100-character name
    // breaks no naming rule and fails on the joined length alone.
    const struct { std::string name; const char* reason; } cases[] = {
        {"", "the name is empty"},
        {"/etc/passwd", "the name is absolute"},
        {"\\etc", "the name is absolute"},
        {"~", "the name begins with '~'"},
        {"~/secrets", "the name begins with '~'"},
        {"..", "the name has a '.' or '..' component"},
        {".", "the name has a '.' or '..' component"},
        {"a/../../b", "the name has a '.' or '..' component"},
        {"a\\..\\b", "the name has a '.' or '..' component"},
        {"a/./b", "the name has a '.' or '..' component"},
        {"a/..", "the name has a '.' or '..' component"},
        {"C:/x", "the name names a drive or scheme"},
        {"res:x", "the name names a drive or scheme"},
        {"../x", "the name has a '.' or '..' component"},
        {"a\0b"s, "the name holds a NUL byte"},
        {std::string(1100, 'n'), "the joined path is too long"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        EngineString out("unchanged");
        EXPECT_FALSE(AppendCheckedPathName("/cache", c.name, out)) << c.name;
        EXPECT_EQ("unchanged", out) << c.name;
        ASSERT_EQ(1u, log.Count()) << c.name;
        EXPECT_EQ(kLogModeError, log.Entries()[0].mode);
        // The message shows the name up to its first NUL, so "a\0b" appears as 'a'. Without a NUL,
        // find gives npos and substr keeps everything.
        std::string shown = c.name.substr(0, c.name.find('\0'));
        EXPECT_EQ("Refused path name '" + shown + "' below '/cache': " + c.reason, log.Entries()[0].message);
    }
}
