/*
 * Checks the conversion between UTF-8 bytes and the UTF-16 units of script strings in both
 * directions. The two directions treat bad input differently: malformed bytes come in as U+FFFD,
 * while a lone surrogate goes out as its own three-byte form. Such text therefore does not survive
 * a round trip: 0xD800 goes out as ED A0 80, which reads back as three U+FFFD. Well-formed text
 * has to come back unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/ScriptRuntime/ScriptString.h"
#include "Platform/ScriptRuntime/UnicodeConversion.h"
#include "Tests/Support/TestAssembly.h"

using namespace covane;

namespace
{
// Copies by StringLength rather than up to a terminator, so units of value zero inside the text
// are kept.
std::vector<char16_t> Units(const String* s)
{
    return std::vector<char16_t>(StringChars(s), StringChars(s) + StringLength(s));
}
}

TEST(ScriptRuntimeStrings, FromUTF8)
{
    tests::EnsureRuntime();
    // A cut-off sequence that was valid so far gives one U+FFFD: E2 82 becomes a single unit.
    // Where the second byte is already not allowed, each byte counts by itself: E0 80 80 gives
    // three. An ASCII byte that breaks a sequence is kept, as in E2 82 41.
    const struct { const char* name; std::string bytes; std::vector<char16_t> units; } rows[] = {
        {"ascii", "abc", {u'a', u'b', u'c'}},
        {"empty", "", {}},
        {"two-byte", "\xC3\xA9", {0x00E9}},
        {"Gruesse", "Gr\xC3\xBC\xC3\x9F" "e", {u'G', u'r', 0x00FC, 0x00DF, u'e'}},
        {"emoji pair", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"illegal lead then ascii", "\xC0\x41", {0xFFFD, 0x0041}},
        {"truncated at the end", "\xE2\x82", {0xFFFD}},
        {"truncated then ascii", "\xE2\x82\x41", {0xFFFD, 0x0041}},
        {"lone continuation", "\x80", {0xFFFD}},
        {"encoded surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"overlong three-byte", "\xE0\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"embedded zero", std::string("a\0b", 3), {u'a', 0, u'b'}},
    };
    for (const auto& row : rows)
    {
        String* s = StringNewLength(row.bytes.data(), row.bytes.size());
        ASSERT_NE(s, nullptr) << row.name;
        EXPECT_EQ(Units(s), row.units) << row.name;
        // A zero unit follows the text and is not counted in the length.
        EXPECT_EQ(StringChars(s)[StringLength(s)], 0) << row.name;
    }
    // Seven bytes make five units, since the two middle letters take two bytes each.
    EXPECT_EQ(StringLength(StringNew("Gr\xC3\xBC\xC3\x9F" "e")), 5);
    EXPECT_EQ(StringNew(nullptr), nullptr);
}

TEST(ScriptRuntimeStrings, NeverReadsPastTheGivenLength)
{
    tests::EnsureRuntime();
    // The lead byte promises three more bytes; only one is given.
    const char bytes[] = {'\xF0', '\x9F', '\x98', '\x80'};
    String* s = StringNewLength(bytes, 2);
    // The two given bytes are a valid start, hence one U+FFFD. Reading on would have produced the
    // pair 0xD83D, 0xDE00.
    EXPECT_EQ(Units(s), (std::vector<char16_t>{0xFFFD}));
}

TEST(ScriptRuntimeStrings, ToUTF8)
{
    tests::EnsureRuntime();
    const struct { const char* name; std::vector<char16_t> units; std::string bytes; } rows[] = {
        {"pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"lone high surrogate", {0xD800}, "\xED\xA0\x80"},
        {"lone low surrogate then ascii", {0xDC00, u'a'}, "\xED\xB0\x80" "a"},
        {"e acute", {0x00E9}, "\xC3\xA9"},
        {"euro", {0x20AC}, "\xE2\x82\xAC"},
        {"ascii", {u'h', u'i'}, "hi"},
    };
    for (const auto& row : rows)
    {
        String* s = StringNewUTF16(row.units.data(), row.units.size());
        EXPECT_EQ(StringToUTF8(s), row.bytes) << row.name;
    }
    EXPECT_EQ(StringToUTF8(nullptr), "");
}

// The conversion takes three roads: ASCII narrowed on the stack, other short
// texts encoded on the stack, and long texts through a temporary buffer; each
// side of each length edge answers the same bytes.
TEST(ScriptRuntimeStrings, ToUTF8AtTheStackEdges)
{
    tests::EnsureRuntime();
    // The edge is 192: that many ASCII units, or 64 euro signs at three bytes each. One more gives
    // 193 units or 195 bytes. The zero row spells out its length because a plain "\0" literal
    // would become an empty string.
    const struct { const char* name; size_t count; char16_t unit; std::string encoded; } rows[] = {
        {"ascii that fits", 192, u'k', "k"},
        {"ascii one past", 193, u'k', "k"},
        {"zero units", 5, 0, std::string(1, '\0')},
        {"euro that fits", 64, 0x20AC, "\xE2\x82\xAC"},
        {"euro one past", 65, 0x20AC, "\xE2\x82\xAC"},
        {"e acute past the narrow edge", 193, 0x00E9, "\xC3\xA9"},
    };
    for (const auto& row : rows)
    {
        const std::vector<char16_t> units(row.count, row.unit);
        std::string expected;
        for (size_t i = 0; i < row.count; ++i)
            expected += row.encoded;
        EXPECT_EQ(StringToUTF8(StringNewUTF16(units.data(), units.size())), expected) << row.name;
    }
    // ASCII then one unit above it converts the whole text.
    std::vector<char16_t> mixed(40, u'a');
    // The last unit is the one above ASCII, so a conversion that began narrowing has to start over
    // or carry on correctly, giving 42 bytes.
    mixed.push_back(0x00E9);
    EXPECT_EQ(StringToUTF8(StringNewUTF16(mixed.data(), mixed.size())), std::string(40, 'a') + "\xC3\xA9");
}

TEST(ScriptRuntimeStrings, RoundTripOfLongText)
{
    tests::EnsureRuntime();
    std::string text;
    // Each round adds 7 bytes that become 4 units: one for the accented letter, a surrogate pair
    // and one for x. That makes 2100 bytes and 1200 units.
    for (int i = 0; i < 300; ++i)
        text += "\xC3\xA9\xF0\x9F\x98\x80x";
    String* s = StringNew(text.c_str());
    EXPECT_EQ(StringLength(s), 300 * 4);
    EXPECT_EQ(StringToUTF8(s), text);
    EXPECT_TRUE(StringEquals(s, StringNew(text.c_str())));
    EXPECT_FALSE(StringEquals(s, StringNew("x")));
    EXPECT_TRUE(StringEquals(nullptr, nullptr));
}
