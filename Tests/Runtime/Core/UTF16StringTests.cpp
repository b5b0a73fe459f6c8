/*
 * Checks a UTF-16 string that either owns its units or borrows the caller's, together with the
 * conversion routines in both directions. UTF-8 input is converted on construction, and malformed
 * input leaves an empty string that owns nothing. Copies own their units even when the source only
 * borrows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/UTF16String.h"
#include "Runtime/Core/UnicodeConversion.h"

static std::vector<uint16_t> Units(const UTF16String& text)
{
    return std::vector<uint16_t>(text.data(), text.data() + text.length());
}

TEST(UTF16StringTests, ConvertsUTF8LikeTheReferenceRoutines)
{
    // A four-byte character becomes a single 0xFFFD, not a surrogate pair. A sequence cut off at
    // the end is dropped and the text before it kept, unlike the malformed bytes refused in the
    // next test.
    const struct { const char* name; const char* utf8; std::vector<uint16_t> units; } cases[] = {
        {"ascii", "Ab", {0x41, 0x62}},
        {"two bytes", "\xC3\xA9", {0xE9}},
        {"three bytes", "\xE2\x82\xAC", {0x20AC}},
        {"outside the basic plane", "\xF0\x9F\x98\x80", {0xFFFD}},
        {"cut mid sequence", "a\xE2\x82", {0x61}},
        {"cut four-byte lead", "ab\xF0", {0x61, 0x62}},
    };
    for (const auto& c : cases)
    {
        UTF16String text(c.utf8);
        EXPECT_EQ(c.units, Units(text)) << c.name;
        EXPECT_TRUE(text.owns()) << c.name;
    }
}

TEST(UTF16StringTests, RefusesIllegalUTF8)
{
    // Overlong forms, a stray continuation byte, an encoded surrogate, values above U+10FFFF and a
    // lead byte followed by a plain character.
    const char* cases[] = {"\xC0\x80", "a\x80", "\xED\xA0\x80", "\xE0\x80\x80", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
        "\xC3\x28"};
    for (const char* bytes : cases)
    {
        uint16_t out[8] = {};
        // Starts at a wrong value to show that a refusal also sets the length to 0.
        int length = 99;
        EXPECT_FALSE(ConvertUTF8ToUTF16(bytes, static_cast<int>(strlen(bytes)), out, &length)) << bytes;
        EXPECT_EQ(0, length);
        UTF16String text(bytes);
        EXPECT_EQ(0u, text.length());
        EXPECT_FALSE(text.owns());
    }
}

TEST(UTF16StringTests, EmptyTextOwnsNothing)
{
    UTF16String empty("");
    EXPECT_EQ(nullptr, empty.data());
    EXPECT_EQ(0u, empty.length());
    EXPECT_FALSE(empty.owns());
    UTF16String copy(empty);
    EXPECT_FALSE(copy.owns());
}

TEST(UTF16StringTests, CopiesOwnTheirUnitsAndSelfAssignmentKeepsThem)
{
    UTF16String text("hello");
    UTF16String copy(text);
    EXPECT_NE(text.data(), copy.data());
    EXPECT_EQ(Units(text), Units(copy));
    const UTF16String& alias = text;
    // Releasing the old units before copying would read freed memory here.
    text = alias;
    EXPECT_EQ((std::vector<uint16_t>{'h', 'e', 'l', 'l', 'o'}), Units(text));
    EXPECT_TRUE(text.owns());
}

TEST(UTF16StringTests, BorrowingPointsAtTheCallersUnits)
{
    const uint16_t units[] = {'x', 'y', 'z'};
    UTF16String text("owned first");
    text.Borrow(units, 2);
    EXPECT_EQ(units, text.data());
    EXPECT_EQ(2u, text.length());
    EXPECT_FALSE(text.owns());
    // Copying a borrowed string must not copy the pointer, or the copy would depend on the
    // caller's array too.
    UTF16String copy(text);
    EXPECT_TRUE(copy.owns());
    EXPECT_EQ((std::vector<uint16_t>{'x', 'y'}), Units(copy));
    // A null pointer overrides the given length, so the 5 is not kept.
    text.Borrow(nullptr, 5);
    EXPECT_EQ(nullptr, text.data());
    EXPECT_EQ(0u, text.length());
}

namespace
{
std::vector<uint16_t> Append(std::vector<uint16_t> head, const std::vector<uint16_t>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

std::vector<uint16_t> Append(std::vector<uint16_t> head, uint16_t unit)
{
    head.push_back(unit);
    return head;
}
} // namespace

TEST(UTF16StringTests, ConvertsUTF16ToUTF8WithPairsJoinedAndLoneSurrogatesKept)
{
    // The pair joins as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate is written as
    // three bytes, which the UTF-8 reader above refuses, so it does not survive a round trip. The
    // literal before "A" is split because A is a hex digit and would extend the escape.
    const struct { const char* name; std::vector<uint16_t> units; std::string utf8; } cases[] = {
        {"pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"lone high surrogate", {0xD800}, "\xED\xA0\x80"},
        {"high surrogate before a letter", {0xD800, 0x41}, "\xED\xA0\x80" "A"},
        {"two bytes", {0xE9}, "\xC3\xA9"},
        {"ascii", {0x41, 0x62}, "Ab"},
        {"ascii with a NUL and DEL", {0x61, 0, 0x7F}, std::string("a\0\x7F", 3)},
        {"long ascii", std::vector<uint16_t>(40, 'q'), std::string(40, 'q')},
        {"long ascii ending in two bytes", Append(std::vector<uint16_t>(33, 'r'), 0x80), std::string(33, 'r') + "\xC2\x80"},
        {"two bytes before long ascii", Append({0x7FF}, std::vector<uint16_t>(20, 's')), "\xDF\xBF" + std::string(20, 's')},
    };
    for (const auto& c : cases)
    {
        char out[256] = {};
        int written = -1;
        EXPECT_TRUE(ConvertUTF16ToUTF8(c.units.data(), static_cast<int>(c.units.size()), out, &written)) << c.name;
        // Built from the written count, since one case contains a NUL.
        EXPECT_EQ(c.utf8, std::string(out, static_cast<size_t>(written))) << c.name;
    }
}
