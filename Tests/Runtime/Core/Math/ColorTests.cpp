/*
 * Covers HTML colour parsing, the packed colour layout and the active colour space query. Parsing
 * cases preload the output with a value no case expects, so both success and failure must write
 * it. The colour space test swaps in a fake hook and follows a cached answer that lives outside
 * the test.
 */
#include "Runtime/Core/Math/Color.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Math/ColorSpace.h"

TEST(ColorTests, ParsesHexFormsAndNames)
{
    // Short forms repeat each digit, so 8 becomes 0x88, and a form without alpha is opaque. Names
    // match in any letter case.
    const struct { const char* text; ColorRGBA32 expected; } cases[] = {
        { "#F00", ColorRGBA32(0xFF, 0x00, 0x00, 0xFF) },
        { "#F008", ColorRGBA32(0xFF, 0x00, 0x00, 0x88) },
        { "#00ff0080", ColorRGBA32(0x00, 0xFF, 0x00, 0x80) },
        { "#1a2B3c", ColorRGBA32(0x1A, 0x2B, 0x3C, 0xFF) },
        { "RED", ColorRGBA32(0xFF, 0x00, 0x00, 0xFF) },
        { "Red", ColorRGBA32(0xFF, 0x00, 0x00, 0xFF) },
        { "lightblue", ColorRGBA32(0xAD, 0xD8, 0xE6, 0xFF) },
        { "Magenta", ColorRGBA32(0xFF, 0x00, 0xFF, 0xFF) },
    };
    for (const auto& c : cases)
    {
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_TRUE(ParseHTMLColor(c.text, out)) << c.text;
        EXPECT_EQ(out, c.expected) << c.text;
    }
}

TEST(ColorTests, FailuresLeaveOpaqueWhite)
{
    // Only 3, 4, 6 or 8 digits are accepted, so 2, 5, 7 and 10 fail, as do a bad digit, an unknown
    // name and null.
    const char* cases[] = { "#GG0000", "#12345", "#0123456789", "pink", "", "#", "#12", "#1234567", nullptr };
    for (const char* text : cases)
    {
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_FALSE(ParseHTMLColor(text, out)) << (text ? text : "null");
        EXPECT_EQ(out, ColorRGBA32(255, 255, 255, 255)) << (text ? text : "null");
    }
}

TEST(ColorTests, PackedWordHasRedInTheLowByte)
{
    ColorRGBA32 c(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(c.GetUInt32(), 0x44332211u);
    EXPECT_EQ(ColorRGBA32::FromUInt32(0x44332211u), c);
    uint32_t inMemory;
    memcpy(&inMemory, &c, 4);
    EXPECT_EQ(inMemory, 0x44332211u);
}

namespace
{
int s_FakeAnswer = 0;
int FakeColorSpace() { return s_FakeAnswer; }
} // namespace

TEST(ColorTests, ActiveColorSpaceAsksTheHookAndCachesKnownAnswers)
{
    // Expects that no answer has been cached yet, so nothing earlier in the process may have
    // stored one.
    EXPECT_EQ(GetCachedActiveColorSpace(), -1);
    EXPECT_EQ(GetActiveColorSpace(), -1);
    EXPECT_EQ(GetCachedActiveColorSpace(), -1);

    SetActiveColorSpaceHook(FakeColorSpace);
    s_FakeAnswer = -1;
    EXPECT_EQ(GetActiveColorSpace(), -1);
    EXPECT_EQ(GetCachedActiveColorSpace(), -1);
    s_FakeAnswer = 1;
    EXPECT_EQ(GetActiveColorSpace(), 1);
    EXPECT_EQ(GetCachedActiveColorSpace(), 1);
    s_FakeAnswer = 0;
    EXPECT_EQ(GetActiveColorSpace(), 0);
    EXPECT_EQ(GetCachedActiveColorSpace(), 0);

    SetActiveColorSpaceHook(nullptr);
    // Without a hook the live query answers -1, but that is not stored: the cache keeps the last
    // known answer, 0.
    EXPECT_EQ(GetActiveColorSpace(), -1);
    EXPECT_EQ(GetCachedActiveColorSpace(), 0);
}
