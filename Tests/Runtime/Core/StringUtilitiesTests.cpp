/*
 * Pins the string helpers to exact results, through tables of cases and direct calls: version
 * packing, number parsing, formatting, splitting, joining, trimming, comparison and hex
 * conversion. The cases dwell on the edges, such as empty text, missing parts, overlong results,
 * bytes above 0x7F and input that ends early. The tests share no state, so each can be read and
 * changed alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/StringUtilities.h"

TEST(StringUtilitiesTests, VersionToNumberPacksNibbles)
{
    // Each decimal digit takes a nibble: two for the major number, one each for minor and patch,
    // one for the letter (a 4, b 6, f and r 8, p A, x 0) and three for the last number. 19.2.3f1
    // becomes 19 2 3 8 001. Without a letter the nibble is 8; empty text gives 0.
    const struct { const char* text; uint32_t number; } cases[] = {
        {"2.6.1r3", 0x02618003},
        {"4.1.2p4", 0x0412A004},
        {"4.3", 0x04308000},
        {"19.2.3f1", 0x19238001},
        {"5.0.0b12", 0x05006012},
        {"5.0.0a123", 0x05004123},
        {"5.6.7x9", 0x05670009},
        {"5.6.7f", 0x05678000},
        {"5", 0x05008000},
        {"5.", 0x05008000},
        {"5.1.", 0x05108000},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.number, VersionToNumber(c.text)) << c.text;
    // Packed numbers order as versions do: the patch outranks the letter, and major 10 packs as
    // 0x10, above 0x09.
    EXPECT_LT(VersionToNumber("4.3.1f1"), VersionToNumber("4.3.2a1"));
    EXPECT_LT(VersionToNumber("9.9.9f9"), VersionToNumber("10.0.0a1"));
}

TEST(StringUtilitiesTests, ParseFloatSimpleCountsCharactersUsed)
{
    // The count includes sign and point, so "-12.5x" uses 5. Exponents are not read, and a leading
    // blank ends the parse with nothing used.
    const struct { const char* text; float value; int used; } cases[] = {
        {"-12.5x", -12.5f, 5},
        {"7.", 7.0f, 2},
        {".5", 0.5f, 2},
        {"+3", 3.0f, 2},
        {"1e5", 1.0f, 1},
        {" 1", 0.0f, 0},
        {"", 0.0f, 0},
        {"0.125", 0.125f, 5},
    };
    for (const auto& c : cases)
    {
        // No parse can use -1 characters, so a call that leaves the count unwritten fails.
        int used = -1;
        EXPECT_FLOAT_EQ(c.value, ParseFloatSimple(c.text, &used)) << c.text;
        EXPECT_EQ(c.used, used) << c.text;
    }
    EXPECT_FLOAT_EQ(2.5f, ParseFloatSimple("2.5"));
}

TEST(StringUtilitiesTests, FormatStringCutsLongResults)
{
    std::string longText(20000, 'x');
    EngineString formatted = FormatString("%s", longText.c_str());
    EXPECT_EQ(10239u, formatted.size());
    EXPECT_EQ(std::string(10239, 'x'), std::string(formatted.c_str()));
    EXPECT_EQ("value 42", FormatString("value %d", 42));
    TempString temp = FormatTempString("%s-%u", "a", 7u);
    EXPECT_EQ("a-7", temp);
}

TEST(StringUtilitiesTests, SplitStringAtHonoursMaximum)
{
    // A positive maximum caps the number of parts. Empty parts are dropped, yet the last part of a
    // capped split is the raw rest: "a,,b,c" at 2 gives "a" and ",b,c". Zero or a negative maximum
    // sets no limit.
    const struct { const char* text; int maximum; std::vector<std::string> parts; } cases[] = {
        {"a,b,c", 2, {"a", "b,c"}},
        {"a,,b,c", 2, {"a", ",b,c"}},
        {"a,,b,c", 0, {"a", "b", "c"}},
        {"a,,b,c", -3, {"a", "b", "c"}},
        {"a,b,c", 1, {"a,b,c"}},
        {",a,b,", 0, {"a", "b"}},
        {"a,b,c", 3, {"a", "b", "c"}},
        {"a,b,c,d", 3, {"a", "b", "c,d"}},
        {"", 0, {}},
        {",,,", 0, {}},
    };
    for (const auto& c : cases)
    {
        EngineStringArray out;
        SplitStringAt(c.text, ',', out, c.maximum);
        std::vector<std::string> got;
        for (const EngineString& part : out)
            got.emplace_back(part.c_str());
        EXPECT_EQ(c.parts, got) << c.text << " max " << c.maximum;
    }
    EngineStringArray parts = SplitString("x;;y", 4, ';');
    ASSERT_EQ(2u, parts.size());
    EXPECT_EQ("y", parts[1]);
}

TEST(StringUtilitiesTests, JoinTrimAndConcat)
{
    // The separator appears only when both sides have text.
    EXPECT_EQ("a", JoinStrings("a", "/", ""));
    EXPECT_EQ("b", JoinStrings("", "/", "b"));
    EXPECT_EQ("a/b", JoinStrings("a", "/", "b"));
    EXPECT_EQ("ab", ConcatCStrings("a", "b"));
    EXPECT_EQ("xyz", ConcatStringAndCString("xy", "z"));
    EXPECT_EQ("mid", Trim("  mid \t", " \t"));
    EXPECT_EQ("", Trim("xxxx", "x"));
    EXPECT_EQ("a x b", Trim("--a x b--", "-"));
}

TEST(StringUtilitiesTests, ComparisonsFoldOnlyASCIILetters)
{
    EXPECT_EQ(0, StrICmp("ABC", "abc"));
    EXPECT_LT(StrCmp("ABC", "abc"), 0);
    // '_' (0x5F) lies between 'Z' and 'a': folded, letters compare as lower case above it.
    EXPECT_GT(StrICmp("A", "_"), 0);
    EXPECT_LT(StrCmp("A", "_"), 0);
    // Bytes compare as unsigned; as a signed char 0xE9 would be negative and rank below 'e'.
    EXPECT_GT(StrCmp("\xE9", "e"), 0);
    // These two bytes are one letter in upper and lower case in Latin-1, but must stay different
    // here.
    EXPECT_NE(0, StrICmp("\xC9", "\xE9"));
    EXPECT_LT(StrICmp("ab", "abc"), 0);
    EXPECT_TRUE(StringBeginsWith("prefix.rest", "prefix"));
    EXPECT_TRUE(StringBeginsWith("x", ""));
    EXPECT_FALSE(StringBeginsWith("pre", "prefix"));
    EXPECT_TRUE(StrEndsWith("file.TXT", 8, ".TXT", 4));
    EXPECT_FALSE(StrEndsWith("file.TXT", 8, ".txt", 4));
    EXPECT_TRUE(StrIEndsWith("file.TXT", 8, ".txt", 4));
    // The suffix is longer than the text, so a comparison from the end would start before the
    // text.
    EXPECT_FALSE(StrIEndsWith("xt", 2, ".txt", 4));
    EXPECT_EQ("mixed case 123 \xC9", ToLowerString("MiXeD CASE 123 \xC9"));
}

TEST(StringUtilitiesTests, HexRoundTripStopsAtTheEndOfText)
{
    uint8_t bytes[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(2u, HexToBytes("0aFf7", 4, bytes));
    EXPECT_EQ(0x0A, bytes[0]);
    EXPECT_EQ(0xFF, bytes[1]);
    // The odd digit before the NUL is not a byte: the rest stays untouched.
    EXPECT_EQ(0xEE, bytes[2]);
    // The first pair is not hex, so the conversion stops there and never reaches the valid 00.
    EXPECT_EQ(0u, HexToBytes("zz00", 2, bytes));
    EXPECT_EQ(4u, HexToBytes("01ab7f80", 4, bytes));
    EXPECT_EQ("01ab7f80", BytesToHexString(bytes, 4));
    // BytesToHex writes two digits per byte and no NUL, so the third character must survive.
    char out[3] = {'.', '.', '.'};
    BytesToHex(bytes + 1, 1, out);
    EXPECT_EQ('a', out[0]);
    EXPECT_EQ('b', out[1]);
    EXPECT_EQ('.', out[2]);
    EXPECT_EQ(-12, StringToInt("-12x"));
    EXPECT_EQ("-12", IntToString(-12));
}
