/*
 * Checks high-quality resampling between pixel formats and the building of mip levels in place.
 * Resample wraps packed bytes in views, runs BlitImage and returns a destination prefilled with
 * 0xCD, so a call that writes nothing can be recognised. The mip tests keep all levels one after
 * another in a single buffer, and most add 0xAB bytes behind the chain to catch writes past its
 * end.
 */
#include "Runtime/Graphics/ImageResize.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Graphics/ImageBlitter.h"

namespace
{
std::vector<uint8_t> Resample(const std::vector<uint8_t>& bytes, int width, int height, TextureFormat from,
    TextureFormat to, int toWidth, int toHeight)
{
    std::vector<uint8_t> out(static_cast<size_t>(toWidth) * toHeight * TextureFormatBytesPerPixel(to), 0xCD);
    const ImageReference source(width, height, width * TextureFormatBytesPerPixel(from), from,
        const_cast<uint8_t*>(bytes.data()));
    ImageReference destination(toWidth, toHeight, toWidth * TextureFormatBytesPerPixel(to), to, out.data());
    BlitImage(destination, source, kBlitModeHighQuality);
    return out;
}

// A 4×4 checker that a pure copy would keep and any filter blurs.
std::vector<uint8_t> Checker(int bpp)
{
    std::vector<uint8_t> bytes(16 * bpp);
    // Adding the row number shifts the pattern by one on each row: pixel 0 is 0, pixel 1 is 255,
    // and pixel 4, which starts row 1, is 255 again.
    for (int i = 0; i < 16; ++i)
        std::memset(&bytes[i * bpp], ((i + i / 4) & 1) ? 255 : 0, bpp);
    return bytes;
}
}

TEST(ImageResizeTests, EqualSizesStillFilter)
{
    const std::vector<uint8_t> checker = Checker(3);
    const std::vector<uint8_t> out = Resample(checker, 4, 4, kTexFormatRGB24, kTexFormatRGB24, 4, 4);
    EXPECT_NE(out, checker);
    // Cubic B-spline smooths each pixel towards its neighbours but keeps the pattern's order.
    EXPECT_GT(out[3], 0);
    EXPECT_LT(out[3], 255);
    // Byte 3 belongs to pixel 1, white in the source, and byte 0 to pixel 0, black in the source.
    EXPECT_GT(out[3], out[0]);
}

TEST(ImageResizeTests, PackedFormatsResampleInTheirWidenedForm)
{
    // RGB565 white stays white through RGB24 and back.
    const std::vector<uint8_t> white(2 * 16, 0xFF);
    EXPECT_EQ(Resample(white, 4, 4, kTexFormatRGB565, kTexFormatRGB565, 2, 2), std::vector<uint8_t>(8, 0xFF));
    const std::vector<uint8_t> argb4444(2 * 16, 0xFF);
    EXPECT_EQ(Resample(argb4444, 4, 4, kTexFormatRGBA4444, kTexFormatRGBA4444, 3, 3), std::vector<uint8_t>(18, 0xFF));
    // No working format and no fallback: nothing happens.
    const std::vector<uint8_t> abgr(4 * 16, 0x80);
    // The four 2-byte destination pixels keep the fill value, which shows that nothing was
    // written.
    EXPECT_EQ(Resample(abgr, 4, 4, kTexFormatABGR32, kTexFormatRHalf, 2, 2), std::vector<uint8_t>(8, 0xCD));
}

TEST(ImageResizeTests, ConvertsOnTheSideOfTheWorkingFormat)
{
    // Source in a working format, destination not: resample then convert.
    std::vector<uint8_t> rgba(4 * 16);
    for (int i = 0; i < 16; ++i)
    {
        rgba[i * 4] = 200;
        rgba[i * 4 + 3] = 255;
    }
    const std::vector<uint8_t> out = Resample(rgba, 4, 4, kTexFormatRGBA32, kTexFormatRGB565, 2, 2);
    // The low byte is stored first. Red 200 keeps its top five bits, 200 >> 3 = 25, placed at bit
    // 11, and green and blue stay 0.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i * 2] | out[i * 2 + 1] << 8, (200 >> 3) << 11);
    // Float working format.
    std::vector<float> floats(16 * 4, 0.25f);
    std::vector<uint8_t> floatBytes(floats.size() * 4);
    std::memcpy(floatBytes.data(), floats.data(), floatBytes.size());
    const std::vector<uint8_t> fromFloat = Resample(floatBytes, 4, 4, kTexFormatRGBAFloat, kTexFormatRGBA32, 8, 8);
    // A constant picture stays constant under the filter, and 0.25 * 255 = 63.75 rounds to 64. The
    // last byte is alpha, which is scaled like the colours.
    EXPECT_EQ(fromFloat[0], 64);
    EXPECT_EQ(fromFloat.back(), 64);
}

TEST(ImageResizeTests, TransparentPixelsDoNotSpreadTheirColour)
{
    // ARGB32: one fully transparent red pixel among opaque green ones.
    std::vector<uint8_t> argb(4 * 16);
    for (int i = 0; i < 16; ++i)
    {
        argb[i * 4] = 255;
        argb[i * 4 + 2] = 255;
    }
    // Pixel 5, at (1, 1), has alpha 0 but full red. Filtering the channels independently would mix
    // that red into its neighbours, so colour has to count in proportion to alpha. Alpha itself is
    // still blurred, which is why the first result must be below 255.
    argb[5 * 4 + 0] = 0;
    argb[5 * 4 + 1] = 255;
    argb[5 * 4 + 2] = 0;
    const std::vector<uint8_t> out = Resample(argb, 4, 4, kTexFormatARGB32, kTexFormatARGB32, 2, 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i * 4 + 1], 0) << "red leaked into pixel " << i;
    EXPECT_LT(out[0], 255);
}

TEST(BuildMipLevelsTests, LevelsFollowTheBilinearHalving)
{
    // 4×4 RGBA32, R of rows 0 and 1 = 0, 10, 20, 30 and 40, 50, 60, 70; then guard bytes.
    const size_t chain = (16 + 4 + 1) * 4;
    std::vector<uint8_t> pixels(chain + 8, 0xAB);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            uint8_t* p = &pixels[(y * 4 + x) * 4];
            p[0] = static_cast<uint8_t>((y % 2) * 40 + x * 10);
            p[1] = p[2] = 0;
            p[3] = 255;
        }
    BuildMipLevels(pixels.data(), 4, 4, 1, kTexFormatRGBA32);
    // Horizontal truncations 5 and 45, then vertical 25.
    EXPECT_EQ(pixels[64], 25);
    EXPECT_EQ(pixels[64 + 3], 255);
    // Level 2 samples level 1 at (0.5, 0.5).
    const int level1[4] = {pixels[64], pixels[68], pixels[72], pixels[76]};
    // Level 1 has red 25, 45 in both rows, so the last level becomes (25 + 45) >> 1 = 35.
    const int top = (level1[0] + level1[1]) >> 1, bottom = (level1[2] + level1[3]) >> 1;
    EXPECT_EQ(pixels[80], (top + bottom) >> 1);
    for (size_t i = chain; i < pixels.size(); ++i)
        EXPECT_EQ(pixels[i], 0xAB) << i;
}

TEST(BuildMipLevelsTests, VolumeSlicesAverageInPairs)
{
    // 2×2×3 Alpha8: slices 100, 50 and 255; the last slice of an odd depth is not used.
    std::vector<uint8_t> pixels(12 + 1 + 4, 0xAB);
    std::memset(&pixels[0], 100, 4);
    std::memset(&pixels[4], 51, 4);
    std::memset(&pixels[8], 255, 4);
    BuildMipLevels(pixels.data(), 2, 2, 3, kTexFormatAlpha8);
    // The one pixel of level 1 follows the 12 bytes of level 0. 151 >> 1 truncates to 75, and the
    // third slice of 255 must not raise it.
    EXPECT_EQ(pixels[12], (100 + 51) >> 1);
    for (size_t i = 13; i < pixels.size(); ++i)
        EXPECT_EQ(pixels[i], 0xAB);

    // 1×1×4 RGB24: two levels of pairs.
    std::vector<uint8_t> volume(3 * (4 + 2 + 1), 0);
    // The slices hold 40, 80, 120 and 160. The first pairs average to 60 and 140 at bytes 12 and
    // 15, and those two to 100 at byte 18.
    for (int s = 0; s < 4; ++s)
        std::memset(&volume[s * 3], 40 * (s + 1), 3);
    BuildMipLevels(volume.data(), 1, 1, 4, kTexFormatRGB24);
    EXPECT_EQ(volume[12], 60);
    EXPECT_EQ(volume[15], 140);
    EXPECT_EQ(volume[18], 100);
}

TEST(BuildMipLevelsTests, OnePixelWritesNothing)
{
    std::vector<uint8_t> pixels(4 + 8, 0xAB);
    pixels[0] = 7;
    // A 1×1×1 image has no smaller level, so the bytes after its single pixel must stay untouched.
    BuildMipLevels(pixels.data(), 1, 1, 1, kTexFormatRGBA32);
    EXPECT_EQ(pixels[0], 7);
    for (size_t i = 4; i < pixels.size(); ++i)
        EXPECT_EQ(pixels[i], 0xAB);
}
