/*
 * Checks the plain functions that answer questions about a texture format number: bytes per pixel,
 * alpha, minimal size, image size and mip chain size. The functions are called directly on
 * numbers, with no device or texture object. Most checks walk a table of inputs and expected
 * results and stream the input on failure, so that a broken row names itself. Numbers outside the
 * known ranges are fed in as well, to pin down what the functions answer for them.
 */
#include "Runtime/Graphics/TextureFormat.h"

#include <gtest/gtest.h>

TEST(TextureFormatTests, BytesPerPixelComeFromOneTable)
{
    // Formats without a whole number of bytes per pixel give 0, as do 0, -1 and 999, whereas 1000
    // gives 4.
    const struct { TextureFormat format; int bytes; } cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {6, 16}, {7, 2}, {8, 3}, {9, 2}, {10, 0}, {13, 2}, {14, 4},
        {15, 2}, {16, 4}, {17, 8}, {18, 4}, {19, 8}, {20, 16}, {21, 2}, {22, 0}, {23, 12}, {24, 0}, {34, 0}, {61, 0},
        {62, 0}, {-1, 0}, {1000, 4}, {999, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TextureFormatBytesPerPixel(c.format), c.bytes) << c.format;
}

TEST(TextureFormatTests, KnownFormatsAreTheTextureVocabulary)
{
    for (int f = -2; f < 70; ++f)
    {
        // The known numbers have gaps: 23 to 29 and 37 to 40 are refused, although 23 has a pixel
        // size of 12 in the table above.
        const bool known = (f >= 1 && f <= 22) || (f >= 30 && f <= 36) || (f >= 41 && f <= 61);
        EXPECT_EQ(IsKnownTextureFormat(f), known) << f;
    }
    EXPECT_FALSE(IsKnownTextureFormat(28));
    EXPECT_FALSE(IsKnownTextureFormat(29));
    EXPECT_FALSE(IsKnownTextureFormat(1000));
}

TEST(TextureFormatTests, AlphaFloatAndGranularityClasses)
{
    const int withAlpha[] = {1, 2, 4, 5, 6, 9, 11, 12, 13, 14, 17, 20, 31, 33, 36, 46, 47, 54, 55, 56, 57, 58, 59, 1000};
    int count = 0;
    for (int f = 0; f < 62; ++f)
        count += TextureFormatHasAlpha(f) ? 1 : 0;
    // The list holds 24 entries, but 1000 lies outside the loop, which leaves 23. The exact count
    // together with the checks by name proves that no other format below 62 reports alpha.
    EXPECT_EQ(count, 23);
    for (int f : withAlpha)
        EXPECT_TRUE(TextureFormatHasAlpha(f)) << f;
    EXPECT_FALSE(TextureFormatHasAlpha(48));
    EXPECT_TRUE(IsHalfTextureFormat(16));
    EXPECT_FALSE(IsHalfTextureFormat(18));
    EXPECT_TRUE(IsFullFloatTextureFormat(23));
    EXPECT_FALSE(IsFullFloatTextureFormat(17));
    EXPECT_EQ(TextureFormatPixelGranularity(34), 4);
    EXPECT_EQ(TextureFormatPixelGranularity(30), 1);
    EXPECT_EQ(TextureFormatPixelGranularity(48), 1);
    const struct { TextureFormat format; int minimal; } minima[] = {
        {30, 16}, {31, 16}, {32, 8}, {33, 8}, {10, 4}, {47, 4}, {48, 1}, {4, 1}, {1000, 1}};
    for (const auto& m : minima)
        EXPECT_EQ(GetMinimalTextureSizeForFormat(m.format), m.minimal) << m.format;
}

TEST(TextureFormatTests, ImageSizesFollowTheNineRules)
{
    // Block formats round up to whole blocks: 5x5 in format 10 takes 2x2 blocks of 8 bytes, so 32.
    // Format 34 rounds bits instead: 25 pixels at 4 bits make 13 bytes, with a floor of 8 for 1x1.
    // Rows are not padded, as 7x3 at 3 bytes gives 63. A side of zero or less, or an unknown
    // format, gives 0.
    const struct { int width, height; TextureFormat format; uint64_t bytes; } cases[] = {
        {1, 1, 10, 8}, {5, 5, 10, 32}, {1, 1, 12, 16}, {5, 5, 35, 32}, {5, 5, 36, 64},
        {4, 4, 30, 32}, {4, 4, 32, 32}, {64, 64, 33, 2048},
        {1, 1, 34, 8}, {1, 1, 47, 16}, {5, 5, 34, 13}, {6, 6, 45, 18}, {6, 6, 47, 36}, {8, 8, 43, 64},
        {3, 3, 21, 18},
        {5, 5, 49, 16}, {13, 13, 53, 64}, {17, 1, 48, 80}, {6, 6, 56, 16}, {9, 9, 51, 64},
        {7, 3, 3, 63}, {2, 2, 1000, 16}, {5, 5, 22, 0}, {5, 5, 28, 0}, {5, 5, 40, 0},
        {0, 5, 4, 0}, {5, 0, 10, 0}, {-1, 4, 48, 0}, {4, -3, 30, 0},
        // Beyond 32 bits.
        {16384, 16384, 20, 4294967296ull}, {40000, 40000, 20, 25600000000ull}};
    for (const auto& c : cases)
        EXPECT_EQ(CalculateImageSize(c.width, c.height, c.format), c.bytes)
            << c.width << "x" << c.height << " format " << c.format;
}

TEST(TextureFormatTests, MipCountIsTheHighestBitPlusOne)
{
    // The largest side decides: 1000 has its highest bit at position 9, hence 10 levels, and 3
    // gives 2. With no bit set there are no levels.
    const struct { int w, h, d, levels; } cases[] = {
        {1, 1, 1, 1}, {256, 128, 1, 9}, {0, 0, 0, 0}, {1, 1, 256, 9}, {3, 1, 1, 2}, {1000, 1, 1, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(CalculateMipMapCount3D(c.w, c.h, c.d), c.levels) << c.w << "x" << c.h << "x" << c.d;
}

TEST(TextureFormatTests, MipChainBytesSumTheLevels)
{
    // The 4x4, 2x2 and 1x1 levels each still cost one whole block of 8 bytes.
    EXPECT_EQ(CalculateMipMapBytes(4, 4, 10, 3), 24u);
    uint64_t expected = 0;
    for (int s = 256; s >= 1; s /= 2)
        expected += static_cast<uint64_t>(s) * s * 4;
    EXPECT_EQ(CalculateFullMipChainBytes(256, 256, 4), expected);
    // A non-square chain goes on with 1 for the smaller side.
    EXPECT_EQ(CalculateFullMipChainBytes(4, 1, 4), 16u + 8u + 4u);
    // A zero side or zero levels gives an empty chain, not a chain of 1x1 levels.
    EXPECT_EQ(CalculateMipMapBytes(0, 4, 4, 3), 0u);
    EXPECT_EQ(CalculateMipMapBytes(4, 4, 4, 0), 0u);
    // Levels past 31 shifts stay at 1×1 instead of shifting out of range.
    EXPECT_EQ(CalculateMipMapBytes(2, 2, 4, 40), 16u + 39u * 4u);
    // The full RGBAFloat chain of 16384² does not fit 32 bits.
    EXPECT_EQ(CalculateFullMipChainBytes(16384, 16384, 20), 5726623056ull);
}

TEST(TextureFormatTests, RenderTextureFormatPredicates)
{
    for (int v = 0; v < 25; ++v)
    {
        EXPECT_EQ(RTFormatIsDepth(v), v == 1 || v == 3) << v;
        // Both depth values, 1 and 3, count here too, so this predicate overlaps the one above but
        // not the float one below.
        EXPECT_EQ(RTFormatIsHalfOrDepth(v), v == 1 || v == 2 || v == 3 || v == 13 || v == 15) << v;
        EXPECT_EQ(RTFormatIsFloat(v), v == 11 || v == 12 || v == 14) << v;
    }
}
