/*
 * Checks image blits, format conversions and clears on small images worked out by hand, and the
 * direct conversions against a second route through ARGB32. Blit wraps bytes in tightly packed
 * images, fills the destination with 0xCD, runs one blit and returns the result, so pixels left
 * alone stay recognisable. Bytes and Word translate between typed values and raw bytes. Expected
 * values are nearly all exact, so rounding and truncation are part of the contract and a small
 * change of arithmetic will fail here.
 */
#include "Runtime/Graphics/ImageBlitter.h"

#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/Half.h"
#include "Tests/Support/LogCapture.h"

namespace
{
constexpr TextureFormat kIntegerFormats[] = {kTexFormatAlpha8, kTexFormatRGB565, kTexFormatRGB24, kTexFormatARGB4444,
    kTexFormatARGB32, kTexFormatBGR24, kTexFormatABGR32, kTexFormatRGBA4444, kTexFormatBGRA32, kTexFormatRGBA32};

// Every pixel value of a 1- or 2-byte format, or a fixed seeded set of wider ones.
std::vector<uint8_t> SourcePixels(TextureFormat format, int& count)
{
    const int bpp = TextureFormatBytesPerPixel(format);
    count = bpp == 1 ? 256 : bpp == 2 ? 65536 : 4096;
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * bpp);
    if (bpp <= 2)
    {
        // Copies the low bytes of v, as they lie on a little-endian machine, so that each 8- or
        // 16-bit value occurs once.
        for (int v = 0; v < count; ++v)
            std::memcpy(&bytes[static_cast<size_t>(v) * bpp], &v, bpp);
        return bytes;
    }
    // The standard fixes this generator's sequence, so a failing pixel comes back on the next run.
    std::mt19937 random(1234);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    // The extremes too.
    std::memset(bytes.data(), 0, bpp);
    std::memset(bytes.data() + bpp, 0xFF, bpp);
    return bytes;
}

std::vector<uint8_t> Blit(const std::vector<uint8_t>& bytes, int width, int height, TextureFormat from, TextureFormat to,
    int mode, int toWidth, int toHeight, uint8_t fill = 0xCD)
{
    std::vector<uint8_t> out(static_cast<size_t>(toWidth) * toHeight * TextureFormatBytesPerPixel(to), fill);
    // Rows have no padding. The const_cast is needed because ImageReference takes a writable
    // pointer, even for a source.
    const ImageReference source(width, height, width * TextureFormatBytesPerPixel(from), from,
        const_cast<uint8_t*>(bytes.data()));
    ImageReference destination(toWidth, toHeight, toWidth * TextureFormatBytesPerPixel(to), to, out.data());
    BlitImage(destination, source, mode);
    return out;
}

// Keeps the machine's byte order: on a little-endian one 0x3400 becomes 00 34. Comparing bytes is
// stricter than comparing floats, since 0.0 and -0.0 differ.
template<class T>
std::vector<uint8_t> Bytes(std::initializer_list<T> values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

// The index counts 16-bit words, low byte first: bytes 34 12 give 0x1234.
uint16_t Word(const std::vector<uint8_t>& bytes, size_t index = 0)
{
    return static_cast<uint16_t>(bytes[index * 2] | bytes[index * 2 + 1] << 8);
}
}

TEST(ImageBlitterTests, DirectRoutinesEqualTheTwoStepConversion)
{
    for (TextureFormat from : kIntegerFormats)
    {
        int count = 0;
        const std::vector<uint8_t> source = SourcePixels(from, count);
        for (TextureFormat to : kIntegerFormats)
        {
            // Equal formats need no conversion; their row copy has its own test below.
            if (from == to)
                continue;
            const std::vector<uint8_t> direct = Blit(source, count, 1, from, to, kBlitModeCopy, count, 1);
            std::vector<uint8_t> reference(direct.size(), 0xCD);
            // Row bytes can be 0 here because a single row has no next one to step to.
            const ImageReference sourceView(count, 1, 0, from, const_cast<uint8_t*>(source.data()));
            ImageReference referenceView(count, 1, 0, to, reference.data());
            ASSERT_TRUE(BlitConvertThroughARGB32(referenceView, sourceView));
            // The 90 ordered pairs are compared byte for byte, so a direct routine may not round
            // differently from the two-step way.
            EXPECT_EQ(direct, reference) << from << " -> " << to;
        }
    }
}

TEST(ImageBlitterTests, ChannelRules)
{
    // ARGB32 bytes A, R, G, B.
    const std::vector<uint8_t> argb = {0x12, 0xFF, 0x80, 0x0F};
    // Narrowing keeps the high bits: 12, FF, 80 and 0F give the nibbles 1, F, 8 and 0.
    EXPECT_EQ(Word(Blit(argb, 1, 1, kTexFormatARGB32, kTexFormatARGB4444, 0, 1, 1)), 0x1F80);
    // R 0xFF >> 3 = 31, G 0x80 >> 2 = 32 and B 0x0F >> 3 = 1 pack to 0xF800 + 0x0400 + 1; alpha is
    // dropped.
    EXPECT_EQ(Word(Blit(argb, 1, 1, kTexFormatARGB32, kTexFormatRGB565, 0, 1, 1)), 0xFC01);
    EXPECT_EQ(Blit(Bytes<uint16_t>({0xFFFF}), 1, 1, kTexFormatRGB565, kTexFormatARGB32, 0, 1, 1),
        (std::vector<uint8_t>{255, 255, 255, 255}));
    // An alpha-only source gives black with its own alpha; a source without alpha gives 255,
    // whatever its colours.
    EXPECT_EQ(Blit({0x7F}, 1, 1, kTexFormatAlpha8, kTexFormatRGBA32, 0, 1, 1), (std::vector<uint8_t>{0, 0, 0, 127}));
    EXPECT_EQ(Blit({1, 2, 3}, 1, 1, kTexFormatRGB24, kTexFormatAlpha8, 0, 1, 1), (std::vector<uint8_t>{255}));
    // 5 bits widen by replication: 0b10000 -> 0b10000100.
    EXPECT_EQ(Blit(Bytes<uint16_t>({0x8000}), 1, 1, kTexFormatRGB565, kTexFormatRGB24, 0, 1, 1),
        (std::vector<uint8_t>{0x84, 0, 0}));
    // A source without alpha gives 15 in a 4-bit channel.
    EXPECT_EQ(Word(Blit({0, 0, 0}, 1, 1, kTexFormatRGB24, kTexFormatRGBA4444, 0, 1, 1)), 0x000F);
    EXPECT_EQ(Blit({1, 2, 3, 4}, 1, 1, kTexFormatRGBA32, kTexFormatABGR32, 0, 1, 1), (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(Blit({1, 2, 3, 4}, 1, 1, kTexFormatBGRA32, kTexFormatRGB24, 0, 1, 1), (std::vector<uint8_t>{3, 2, 1}));
}

TEST(ImageBlitterTests, FloatConversions)
{
    // 0.5 × 255 = 127.5 becomes 128, and channels the source lacks count as 1.0, so 255.
    EXPECT_EQ(Blit(Bytes<float>({0.5f}), 1, 1, kTexFormatRFloat, kTexFormatRGBA32, 0, 1, 1),
        (std::vector<uint8_t>{128, 255, 255, 255}));
    // Values are clamped, -1 to 0 and 2 to 255, and NaN ends as 0.
    EXPECT_EQ(Blit(Bytes<float>({-1.0f, 2.0f, NAN}), 3, 1, kTexFormatRFloat, kTexFormatRGBA32, 0, 3, 1),
        (std::vector<uint8_t>{0, 255, 255, 255, 255, 255, 255, 255, 0, 255, 255, 255}));
    EXPECT_EQ(Blit(Bytes<float>({0.25f, 0.5f, 0.75f, 1.0f}), 1, 1, kTexFormatRGBAFloat, kTexFormatRHalf, 0, 1, 1),
        Bytes<uint16_t>({0x3400}));
    EXPECT_EQ(Blit(Bytes<uint16_t>({0x3800}), 1, 1, kTexFormatRHalf, kTexFormatRGBAFloat, 0, 1, 1),
        Bytes<float>({0.5f, 1.0f, 1.0f, 1.0f}));
    // The first float is alpha and is dropped, so the result starts with 0.2.
    EXPECT_EQ(Blit(Bytes<float>({0.1f, 0.2f, 0.3f, 0.4f}), 1, 1, kTexFormatARGBFloat, kTexFormatRGBFloat, 0, 1, 1),
        Bytes<float>({0.2f, 0.3f, 0.4f}));
    // ARGB32 bytes become c × 1/255 in single precision.
    EXPECT_EQ(Blit({255, 51, 0, 255}, 1, 1, kTexFormatARGB32, kTexFormatRGBAFloat, 0, 1, 1),
        Bytes<float>({51 * 0.003921569f, 0.0f, 255 * 0.003921569f, 255 * 0.003921569f}));
    // Red's 31 widens to 255 and becomes 1.0, which is 0x3C00 as a half.
    EXPECT_EQ(Blit(Bytes<uint16_t>({0xF800}), 1, 1, kTexFormatRGB565, kTexFormatRGHalf, 0, 1, 1), Bytes<uint16_t>({0x3C00, 0x0000}));
}

TEST(ImageBlitterTests, SameFormatCopiesRowsAcrossDifferentRowBytes)
{
    // Two RGB24 pixels use 6 bytes of a row, which leaves 4 bytes of padding in the source and 1
    // in the destination.
    std::vector<uint8_t> source(3 * 10), destination(3 * 7, 0xEE);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i);
    for (int mode = 0; mode < 3; ++mode)
    {
        // Refilled for each mode, so an earlier mode's copy can't hide one that writes nothing.
        std::fill(destination.begin(), destination.end(), 0xEE);
        const ImageReference from(2, 3, 10, kTexFormatRGB24, source.data());
        ImageReference to(2, 3, 7, kTexFormatRGB24, destination.data());
        BlitImage(to, from, mode);
        for (int y = 0; y < 3; ++y)
        {
            EXPECT_EQ(std::memcmp(&destination[y * 7], &source[y * 10], 6), 0) << mode;
            // The padding byte must survive; copying a whole stride would overwrite it.
            EXPECT_EQ(destination[y * 7 + 6], 0xEE);
        }
    }
}

TEST(ImageBlitterTests, ModeZeroConvertsOnlyTheOverlap)
{
    const std::vector<uint8_t> source(4 * 3 * 2, 0x10);
    // A 3×2 source and a 2×3 destination share 2×2 pixels, so the third row keeps the fill.
    const std::vector<uint8_t> out = Blit(source, 3, 2, kTexFormatRGBA32, kTexFormatAlpha8, kBlitModeCopy, 2, 3);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x10, 0x10, 0x10, 0x10, 0xCD, 0xCD}));
    // Unknown modes and format 21 do nothing.
    EXPECT_EQ(Blit(source, 3, 2, kTexFormatRGBA32, kTexFormatAlpha8, 4, 2, 3), std::vector<uint8_t>(6, 0xCD));
    EXPECT_EQ(Blit(source, 3, 2, kTexFormatRGBA32, kTexFormatYUY2, 0, 3, 2), std::vector<uint8_t>(12, 0xCD));
    EXPECT_EQ(Blit(source, 3, 2, kTexFormatRGBA32, kTexFormatYUY2, 2, 2, 1), std::vector<uint8_t>(4, 0xCD));
}

TEST(ImageBlitterTests, BilinearUpscaleHitsTheEndsExactly)
{
    const std::vector<uint8_t> source = {10, 20, 30, 40, 101, 120, 255, 0};
    // Three outputs over two pixels step by (2 - 1) / (3 - 1) = 0.5, so the ends fall on source
    // pixels. The middle is the truncated mean: (10 + 101) / 2 = 55.5 gives 55 and (30 + 255) / 2
    // = 142.5 gives 142.
    EXPECT_EQ(Blit(source, 2, 1, kTexFormatRGBA32, kTexFormatRGBA32, kBlitModeBilinear, 3, 1),
        (std::vector<uint8_t>{10, 20, 30, 40, 55, 70, 142, 20, 101, 120, 255, 0}));
}

TEST(ImageBlitterTests, BilinearShrinkSamplesBetweenPixels)
{
    const std::vector<uint8_t> source = {0, 0, 0, 0, 100, 0, 0, 0, 200, 0, 0, 0, 250, 0, 0, 0};
    // Shrinking samples the centre of each output's span instead of going end to end: 4 to 2 gives
    // positions 0.5 and 2.5, so (0 + 100) / 2 = 50 and (200 + 250) / 2 = 225.
    const std::vector<uint8_t> out = Blit(source, 4, 1, kTexFormatRGBA32, kTexFormatRGBA32, kBlitModeBilinear, 2, 1);
    EXPECT_EQ(out[0], 50);
    EXPECT_EQ(out[4], 225);
}

TEST(ImageBlitterTests, PointShrinkPicksTheOddPixels)
{
    std::vector<uint8_t> source(16);
    for (int i = 0; i < 16; ++i)
        source[i] = static_cast<uint8_t>(i);
    // Samples lie at (i + 0.5) × 4 / 2, which is 1 and 3 both ways: row 1 gives 5 and 7, row 3
    // gives 13 and 15. With height 1 below, the row is 0.5 × 4 = 2, which gives 9 and 11.
    EXPECT_EQ(Blit(source, 4, 4, kTexFormatAlpha8, kTexFormatAlpha8, kBlitModePoint, 2, 2),
        (std::vector<uint8_t>{5, 7, 13, 15}));
    // Converting while scaling: the narrower destination is converted after point sampling (row 2).
    EXPECT_EQ(Blit(source, 4, 4, kTexFormatAlpha8, kTexFormatRGBA32, kBlitModePoint, 2, 1),
        (std::vector<uint8_t>{0, 0, 0, 9, 0, 0, 0, 11}));
}

TEST(ImageBlitterTests, PackedBilinearWeightsAreTruncatedPerChannel)
{
    // 565 with 5-bit weights: between R 0 and 31 at a quarter, (31 × 8) >> 5 = 7.
    const std::vector<uint8_t> rgb565 = Bytes<uint16_t>({0x0000, 0xFFFF, 0x0000, 0xFFFF, 0x0000});
    const std::vector<uint8_t> out = Blit(rgb565, 5, 1, kTexFormatRGB565, kTexFormatRGB565, kBlitModeBilinear, 17, 1);
    // x = 0.25: step 4/16 source pixels.
    EXPECT_EQ(Word(out, 1), (7 << 11) | (15 << 5) | 7);
    // 4444 with 4-bit weights at a quarter: (15 × 4) >> 4 = 3.
    const std::vector<uint8_t> argb4444 = Bytes<uint16_t>({0x0000, 0xFFFF, 0x0000, 0xFFFF, 0x0000});
    EXPECT_EQ(Word(Blit(argb4444, 5, 1, kTexFormatARGB4444, kTexFormatARGB4444, kBlitModeBilinear, 17, 1), 1), 0x3333);
    // The pre-converted rows of a mixed blit still come out right: RGB565 source, ARGB32 working format.
    const std::vector<uint8_t> mixed = Blit(rgb565, 5, 1, kTexFormatRGB565, kTexFormatARGB32, kBlitModeBilinear, 5, 2);
    // The width stays at 5 and the source has one row, so both output rows repeat it unblended,
    // 0x0000 as opaque black and 0xFFFF as opaque white.
    EXPECT_EQ(mixed, (std::vector<uint8_t>{255, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0,
                         0, 255, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0}));
}

TEST(ImageBlitterTests, VerticalBilinearUsesBothRows)
{
    // Two rows, 1 column: upscale 1×2 to 1×3 in Alpha8 gives the middle at half.
    EXPECT_EQ(Blit({0, 200}, 1, 2, kTexFormatAlpha8, kTexFormatAlpha8, kBlitModeBilinear, 1, 3),
        (std::vector<uint8_t>{0, 100, 200}));
    // Through an RGB24 pre-conversion, rows change every other destination row (buffers swap roles).
    const std::vector<uint8_t> rows = {0, 0, 0, 90, 90, 90, 180, 180, 180};
    const std::vector<uint8_t> out = Blit(rows, 1, 3, kTexFormatBGR24, kTexFormatARGB4444, kBlitModeBilinear, 1, 5);
    // Five rows over three step by 0.5 and give the greys 0, 45, 90, 135 and 180, whose high
    // nibbles are 0, 2, 5, 8 and B. The leading F is the full alpha given to a source without one.
    const uint16_t expected[5] = {0xF000, 0xF222, 0xF555, 0xF888, 0xFBBB};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Word(out, i), expected[i]) << i;
}

TEST(ImageBlitterTests, FloatScalingLimits)
{
    const std::vector<uint8_t> rgbaFloat = Bytes<float>({0, 0, 0, 0, 1, 2, 3, 4});
    {
        LogCapture log;
        const std::vector<uint8_t> out =
            Blit(rgbaFloat, 2, 1, kTexFormatRGBAFloat, kTexFormatRGBAFloat, kBlitModePoint, 3, 1);
        // Point sampling was asked for, yet the middle pixel is the mean of its neighbours: RGBA
        // float images are interpolated in this mode too.
        EXPECT_EQ(out, Bytes<float>({0, 0, 0, 0, 0.5f, 1, 1.5f, 2, 1, 2, 3, 4}));
        EXPECT_EQ(log.Count(), 0u);
    }
    const struct { TextureFormat from, to; const char* message; } refusals[] = {
        {kTexFormatRGBAHalf, kTexFormatRGBAHalf, "Bilinear floating-point blitter is only supported for RGBA float formats"},
        {kTexFormatRFloat, kTexFormatRFloat, "Bilinear floating-point blitter is only supported for RGBA float formats"},
        {kTexFormatRGBAFloat, kTexFormatARGBFloat, "Bilinear floating-point blitter is not supported for different pixel formats"},
        {kTexFormatRGBA32, kTexFormatRHalf, "Bilinear floating-point blitter is only supported for RGBA float formats"},
        {kTexFormatRGFloat, kTexFormatRGBA32, "Bilinear floating-point blitter is only supported for RGBA float formats"}};
    for (const auto& r : refusals)
    {
        LogCapture log;
        // 16 bytes is the widest pixel in the table, so one buffer size serves all rows.
        const std::vector<uint8_t> source(2 * 2 * 16, 0);
        // Going from 2×2 to 1×1 forces scaling, which is what these formats are refused for; the
        // destination must keep its fill.
        const std::vector<uint8_t> out = Blit(source, 2, 2, r.from, r.to, kBlitModeBilinear, 1, 1);
        EXPECT_EQ(out, std::vector<uint8_t>(TextureFormatBytesPerPixel(r.to), 0xCD)) << r.from << " -> " << r.to;
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].message, r.message);
        // Other mode bits may be set as well, so the error bit is compared alone.
        EXPECT_EQ(log.Entries()[0].mode & kLogModeError, kLogModeError);
    }
    // Float source into integer: scaled in its own format, then converted.
    EXPECT_EQ(Blit(Bytes<float>({0, 0, 0, 0, 1, 1, 1, 1}), 2, 1, kTexFormatRGBAFloat, kTexFormatRGBA32, 2, 3, 1),
        (std::vector<uint8_t>{0, 0, 0, 0, 128, 128, 128, 128, 255, 255, 255, 255}));
    // Integer source into float: converted, then scaled.
    const std::vector<uint8_t> scaledUp = Blit({0, 0, 0, 0, 255, 255, 255, 255}, 2, 1, kTexFormatRGBA32,
        kTexFormatARGBFloat, 2, 3, 1);
    float middle[4];
    // An ARGBFloat pixel takes 16 bytes, so byte 16 begins the middle one, halfway between 0 and
    // 1.
    std::memcpy(middle, &scaledUp[16], 16);
    EXPECT_FLOAT_EQ(middle[0], 0.5f);
}

TEST(ImageBlitterTests, ClearImageMasksChannels)
{
    std::vector<uint8_t> pixels = Bytes<uint16_t>({0x1234, 0x5678, 0x9ABC, 0xDEF0});
    ImageReference image(2, 2, 4, kTexFormatRGB565, pixels.data());
    // Mask 1 writes the colour channels: 255, 0, 255 pack to 0xF81F.
    ClearImage(image, ColorRGBA32(255, 0, 255, 0), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Word(pixels, i), 0xF81F);
    // Mask 2 selects alpha, which RGB565 doesn't have, so nothing may change.
    ClearImage(image, ColorRGBA32(0, 0, 0, 0), 2);
    EXPECT_EQ(Word(pixels, 3), 0xF81F);

    std::vector<uint8_t> argb4444 = Bytes<uint16_t>({0x1234});
    ImageReference small(1, 1, 2, kTexFormatARGB4444, argb4444.data());
    // Alpha 0xAB is cut to its high nibble, A, and replaces the top nibble of the pixel alone.
    ClearImage(small, ColorRGBA32(0, 0, 0, 0xAB), 2);
    EXPECT_EQ(Word(argb4444), 0xA234);

    std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6, 7};
    ImageReference row(2, 1, 7, kTexFormatBGR24, rgb.data());
    // Mask 3 selects both. The colour is stored as B, G, R, and the seventh byte is row padding
    // that must keep its value.
    ClearImage(row, ColorRGBA32(10, 20, 30, 40), 3);
    EXPECT_EQ(rgb, (std::vector<uint8_t>{30, 20, 10, 30, 20, 10, 7}));

    LogCapture log;
    std::vector<uint8_t> floats = Bytes<float>({1, 2});
    ImageReference floatImage(1, 1, 8, kTexFormatRGFloat, floats.data());
    // A float image is refused with a log message and keeps its pixels.
    ClearImage(floatImage, ColorRGBA32(0, 0, 0, 0), 3);
    EXPECT_EQ(floats, Bytes<float>({1, 2}));
    EXPECT_TRUE(log.Contains("Clearing float images not supported in player"));
}

TEST(ImageBlitterTests, BlitsOfDifferentImagesRunOnDifferentThreads)
{
    std::vector<std::thread> threads;
    // Sized before the threads start; each thread then writes its own element only, so no lock is
    // needed.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            std::vector<uint8_t> source(64 * 64 * 4);
            for (size_t i = 0; i < source.size(); ++i)
                source[i] = static_cast<uint8_t>(i * (t + 1));
            for (int round = 0; round < 20; ++round)
            {
                // Scales and converts in one blit, with different pixels in each thread. If
                // threads shared working memory, one could overwrite another's rows and the two
                // results would differ.
                const std::vector<uint8_t> a = Blit(source, 64, 64, kTexFormatRGBA32, kTexFormatRGB565, 2, 31, 17);
                const std::vector<uint8_t> b = Blit(source, 64, 64, kTexFormatRGBA32, kTexFormatRGB565, 2, 31, 17);
                failures[t] += a != b;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}
