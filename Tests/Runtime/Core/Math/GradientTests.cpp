/*
 * Checks gradient sampling, repair of bad key counts and the compact form built for fast lookup.
 * Colour and alpha keys share the same slots but have separate times and counts, so many cases
 * change one side and verify that the other is kept. Times are 16 bit, with 65535 as the end, and
 * blends are worked out in integers that round down.
 */
#include "Runtime/Core/Math/Gradient.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
Gradient RedToBlue()
{
    Gradient g;
    g.m_Keys[0] = ColorRGBA32(255, 0, 0, 255);
    g.m_Keys[1] = ColorRGBA32(0, 0, 255, 255);
    return g;
}
} // namespace

TEST(GradientTests, DefaultIsOpaqueWhite)
{
    Gradient g;
    for (uint32_t t : { 0u, 1u, 30000u, 65535u })
        EXPECT_EQ(g.Evaluate(static_cast<uint16_t>(t)), ColorRGBA32(255, 255, 255, 255)) << t;
    EXPECT_EQ(g.m_Keys[2], ColorRGBA32(0, 0, 0, 0));
    EXPECT_EQ(g.m_ColorTimes[1], 65535);
}

TEST(GradientTests, FixedPointBlendKnownAnswers)
{
    Gradient g = RedToBlue();
    // A quarter of the way, red is 255 · 0.75 = 191.25 and blue 63.75, cut to 191 and 63. Halfway,
    // both are 127.5 and become 127.
    EXPECT_EQ(g.Evaluate(16384), ColorRGBA32(191, 0, 63, 255));
    EXPECT_EQ(g.Evaluate(32768), ColorRGBA32(127, 0, 127, 255));
    EXPECT_EQ(g.Evaluate(0), ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(g.Evaluate(65535), ColorRGBA32(0, 0, 255, 255));

    g.m_NumAlphaKeys = 3;
    g.m_Keys[0].a = 0;
    g.m_Keys[1].a = 255;
    g.m_Keys[2].a = 0;
    g.m_AlphaTimes[0] = 0;
    g.m_AlphaTimes[1] = 32768;
    g.m_AlphaTimes[2] = 65535;
    EXPECT_EQ(g.Evaluate(32768).a, 255);
    EXPECT_EQ(g.Evaluate(16384).a, 127);
}

TEST(GradientTests, SameTimeKeysTakeTheFirstColour)
{
    Gradient g = RedToBlue();
    // The keys have no distance between them to blend over, so key 0 wins before, at and after the
    // shared time.
    g.m_ColorTimes[0] = g.m_ColorTimes[1] = 30000;
    for (uint32_t t : { 0u, 30000u, 65535u })
        EXPECT_EQ(g.Evaluate(static_cast<uint16_t>(t)), ColorRGBA32(255, 0, 0, 255)) << t;
}

TEST(GradientTests, RepairFixesShortCounts)
{
    Gradient g;
    g.m_NumColorKeys = 1;
    g.m_Keys[0] = ColorRGBA32(255, 0, 0, 128);
    g.m_Keys[1] = ColorRGBA32(1, 2, 3, 44);
    g.m_ColorTimes[0] = 500;
    g.RepairKeyCounts();
    EXPECT_EQ(g.m_NumColorKeys, 2);
    // Key 0's colour is copied to slot 1 while that slot's alpha of 44 survives, because alpha has
    // its own keys. The times are stretched to both ends, so the gradient is constant.
    EXPECT_EQ(g.m_Keys[1], ColorRGBA32(255, 0, 0, 44));
    EXPECT_EQ(g.m_ColorTimes[0], 0);
    EXPECT_EQ(g.m_ColorTimes[1], 65535);

    g.m_NumAlphaKeys = 0;
    g.RepairKeyCounts();
    EXPECT_EQ(g.m_NumAlphaKeys, 2);
    // The alpha repair works the same way: slot 0's alpha of 128 is copied to slot 1.
    EXPECT_EQ(g.m_Keys[1].a, 128);
}

TEST(GradientTests, OversizedAndUnsortedCountsStayInsideTheSlots)
{
    for (int count : { 9, 200, 255 })
    {
        Gradient g = RedToBlue();
        g.m_NumColorKeys = static_cast<uint8_t>(count);
        g.m_NumAlphaKeys = static_cast<uint8_t>(count);
        // Unrepaired: sampling and Build clamp on their own.
        OptimizedGradient optimized;
        OptimizedGradient::Build(g, optimized);
        // Eight colour and eight alpha slots can give at most 16 distinct times.
        EXPECT_LE(optimized.count, 16u) << count;
        g.RepairKeyCounts();
        EXPECT_EQ(g.m_NumColorKeys, 8) << count;
        EXPECT_EQ(g.m_NumAlphaKeys, 8) << count;
    }

    // Unsorted times (as a damaged file may hold): every sample must stay a
    // blend between keys, never an extrapolation past them.
    Gradient unsorted;
    unsorted.m_NumColorKeys = 4;
    // The limits checked below are the smallest and largest value of each channel over the four
    // keys.
    const uint16_t times[4] = { 40000, 1000, 65535, 20000 };
    memcpy(unsorted.m_ColorTimes, times, sizeof(times));
    unsorted.m_Keys[0] = ColorRGBA32(100, 60, 200, 255);
    unsorted.m_Keys[1] = ColorRGBA32(120, 50, 210, 255);
    unsorted.m_Keys[2] = ColorRGBA32(110, 55, 190, 255);
    unsorted.m_Keys[3] = ColorRGBA32(130, 52, 205, 255);
    for (uint32_t t = 0; t <= 65535; t += 97)
    {
        ColorRGBA32 c = unsorted.Evaluate(static_cast<uint16_t>(t));
        EXPECT_TRUE(c.r >= 100 && c.r <= 130) << t << ": " << int(c.r);
        EXPECT_TRUE(c.g >= 50 && c.g <= 60) << t << ": " << int(c.g);
        EXPECT_TRUE(c.b >= 190 && c.b <= 210) << t << ": " << int(c.b);
    }
}

TEST(GradientTests, OptimizedFormMergesKeyTimes)
{
    Gradient g = RedToBlue();
    g.m_NumAlphaKeys = 3;
    g.m_AlphaTimes[0] = 0;
    g.m_AlphaTimes[1] = 32768;
    g.m_AlphaTimes[2] = 65535;
    g.m_Keys[1].a = 0;
    g.m_Keys[2].a = 255;
    OptimizedGradient o;
    OptimizedGradient::Build(g, o);
    // Colour times 0 and 65535 merge with alpha times 0, 32768 and 65535. Shared times are stored
    // once, leaving three entries.
    ASSERT_EQ(o.count, 3u);
    EXPECT_EQ(o.times[0], 0u);
    EXPECT_EQ(o.times[1], 32768u);
    EXPECT_EQ(o.times[2], 65535u);
    EXPECT_EQ(o.colors[0], 0xFF0000FFu);   // red, alpha 255
    EXPECT_EQ(o.colors[1], 0x007F007Fu);   // halfway colour, alpha key 1 (0)
    // The reciprocal is 2^24 over the distance to the previous time, plus one. For 32768 that is
    // 512 + 1 = 513, and 32767 also gives 513.
    EXPECT_EQ(o.rcp[1], 16777216u / 32768u + 1u);
    EXPECT_EQ(o.rcp[2], 16777216u / 32767u + 1u);
}
