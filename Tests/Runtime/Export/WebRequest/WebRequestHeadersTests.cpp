/*
 * Parses header text into a map, compares names without regard to ASCII case, and writes the map
 * back as text. The parser tests flatten the map into a list, so that spelling, values and order
 * are compared together.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Export/WebRequest/WebRequestHeaders.h"

namespace
{
// Compares names exactly; comparing through the map's own ordering would hide a wrong spelling.
typedef std::vector<std::pair<std::string, std::string>> Entries;

Entries Parse(const std::string& text)
{
    WebRequestHeaderMap headers;
    ParseResponseHeaders(text.data(), text.size(), headers);
    Entries entries;
    for (const auto& entry : headers)
        entries.emplace_back(entry.first.c_str(), entry.second.c_str());
    return entries;
}
}

TEST(WebRequestHeadersTests, LinesBecomeEntriesByTheRules)
{
    struct Case
    {
        const char* text;
        Entries expected;
    };
    // A repeated name keeps its first spelling and takes the last value. The first colon splits
    // the line, so "B: x:y" gives "x:y"; blanks are dropped right after the colon but kept at the
    // end of a value and around a name.
    const Case cases[] = {
        {"", {}},
        {" \t\r\n ", {}},
        {"Content-Type: a\ncontent-type: b\n", {{"Content-Type", "b"}}},
        {"X:\n", {{"X", ""}}},
        {"X:   \r\n", {{"X", ""}}},
        {"no colon here\nA: 1\n", {{"A", "1"}}},
        {"A: 1\nno colon at the end", {{"A", "1"}}},
        {"Status: HTTP/1.1 200 OK\n", {{"Status", "HTTP/1.1 200 OK"}}},
        {"A:\tpadded  \r\n\r\nB: x:y", {{"A", "padded  "}, {"B", "x:y"}}},
        {" Key : v\n", {{" Key ", "v"}}},
        {"\r\n\n A:1", {{" A", "1"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Parse(c.text)) << "text: " << c.text;
}

TEST(WebRequestHeadersTests, NamesFoldOnlyASCIILetters)
{
    HeaderNameLess less;
    EXPECT_FALSE(less("ABC", "abc"));
    EXPECT_FALSE(less("abc", "ABC"));
    // "ab" equals the start of "ABC" once folded, and the shorter name sorts first.
    EXPECT_TRUE(less("ab", "ABC"));
    EXPECT_TRUE(less("A", "b"));
    // "\xC3\x89" (E acute) is not folded to "\xC3\xA9".
    EXPECT_TRUE(less("\xC3\x89", "\xC3\xA9") || less("\xC3\xA9", "\xC3\x89"));
    // Letters fold to lower case, which sorts after "_" (upper case would not).
    EXPECT_TRUE(less("_", "Z"));
}

TEST(WebRequestHeadersTests, TextListsTheEntriesInMapOrder)
{
    WebRequestHeaderMap headers;
    const std::string text = "Status: HTTP/1.1 200 OK\nContent-Type: a\n";
    ParseResponseHeaders(text.data(), text.size(), headers);
    EXPECT_STREQ("Content-Type: a\r\nStatus: HTTP/1.1 200 OK\r\n", HeadersToText(headers).c_str());
    EXPECT_STREQ("", HeadersToText(WebRequestHeaderMap()).c_str());
}
