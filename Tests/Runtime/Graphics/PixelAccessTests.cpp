/*
 * Checks pixel access at two levels. The first tests hand plain byte buffers to the pack, unpack,
 * single-pixel, rectangle and bilinear functions and compare exact bytes, so the memory order and
 * rounding of each tested format are pinned down. The later ones go through Texture2D, where image
 * and mip indices, readability, wrap mode and shared data come into play as well. Refusals are
 * observed through a LogCapture, which has to exist before the call it watches; many tests also
 * fill the target with a marker value to show that a refused call left it alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Math/Half.h"
#include "Runtime/Graphics/ImageReference.h"
#include "Runtime/Graphics/PixelAccess.h"
#include "Tests/Runtime/Graphics/TextureFixture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Copies the two bytes instead of casting the pointer, which keeps the read valid at any
// alignment. The result is in the host's byte order.
uint16_t Word(const uint8_t* p)
{
    uint16_t w;
    std::memcpy(&w, p, 2);
    return w;
}

// The index counts floats, not bytes: index 3 reads bytes 12 to 15, the fourth channel of a float
// pixel.
float FloatAt(const uint8_t* p, int index)
{
    float f;
    std::memcpy(&f, p + 4 * index, 4);
    return f;
}

// With the default tolerance of 0 the channels must match exactly; a lossy format needs a
// tolerance of about one of its steps.
void ExpectColour(const ColorRGBAf& expected, const ColorRGBAf& actual, float tolerance = 0.0f)
{
    EXPECT_NEAR(expected.r, actual.r, tolerance);
    EXPECT_NEAR(expected.g, actual.g, tolerance);
    EXPECT_NEAR(expected.b, actual.b, tolerance);
    EXPECT_NEAR(expected.a, actual.a, tolerance);
}
} // namespace

TEST(PixelAccessTests, FloatColoursPackByTheConversionRule)
{
    const ColorRGBAf colour(1.2f, -0.1f, 0.5f, 1.0f);
    uint8_t pixel[16] = {};
    PackPixelColorF(pixel, colour, kTexFormatRGBA32);
    // Channels are clamped to 0..1 and then rounded to the nearest step: 1.2 gives 255, -0.1 gives
    // 0, and 0.5 * 255 = 127.5 goes up to 128.
    EXPECT_EQ(255, pixel[0]);
    EXPECT_EQ(0, pixel[1]);
    EXPECT_EQ(128, pixel[2]);
    EXPECT_EQ(255, pixel[3]);
    PackPixelColorF(pixel, colour, kTexFormatRGB565);
    // 0xF810 is 11111 000000 10000 in bits: red 31, green 0 and blue 16, since 0.5 * 31 = 15.5
    // rounds up here too.
    EXPECT_EQ(0xF810, Word(pixel));
    PackPixelColorF(pixel, colour, kTexFormatRGBAFloat);
    // Float formats keep values outside 0..1, so neither 1.2 nor -0.1 is clamped.
    EXPECT_EQ(1.2f, FloatAt(pixel, 0));
    EXPECT_EQ(-0.1f, FloatAt(pixel, 1));
    PackPixelColorF(pixel, ColorRGBAf(std::nanf(""), 0.0f, 0.0f, 0.0f), kTexFormatARGB32);
    // Red is the second byte in ARGB order. A NaN has to end as 0, because converting it straight
    // to an integer is undefined.
    EXPECT_EQ(0, pixel[1]);
    PackPixelColorF(pixel, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), kTexFormatRGBAHalf);
    // Alpha is the fourth half, at byte 6, and 0x3C00 is 1.0 as a half float.
    EXPECT_EQ(0x3C00, Word(pixel + 6));
}

TEST(PixelAccessTests, ARGBFloatIsWrittenOnlyByTheFloatPacker)
{
    // The sevens are a marker: a refused write must leave them as they are.
    uint8_t pixel[16] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    {
        // The inner scope limits the capture to the byte packer's call, so its one message is
        // counted apart from the float calls below.
        LogCapture log;
        PackPixelColor32(pixel, ColorRGBA32(1, 2, 3, 4), kTexFormatARGBFloat);
        EXPECT_EQ(1u, log.CountContaining(kPixelWriteFormatMessage));
        EXPECT_EQ(7, pixel[0]);
    }
    PackPixelColorF(pixel, ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), kTexFormatARGBFloat);
    // Alpha comes first in memory, so 0.4 is float 0, red is float 1 and blue is float 3. A mix-up
    // with RGBA order would show in all three checks.
    EXPECT_EQ(0.4f, FloatAt(pixel, 0));
    EXPECT_EQ(0.1f, FloatAt(pixel, 1));
    EXPECT_EQ(0.3f, FloatAt(pixel, 3));
    ColorRGBAf back;
    UnpackPixelColorF(pixel, kTexFormatARGBFloat, back);
    ExpectColour(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), back);
}

TEST(PixelAccessTests, UnpackingReplicatesBitsAndKeepsAlphaOnlyWhite)
{
    const uint8_t alpha = 0x40;
    ColorRGBA32 bytes;
    UnpackPixelColor32(&alpha, kTexFormatAlpha8, bytes);
    // Alpha8 stores no colour, so the colour channels read as full white and just the alpha comes
    // from the byte, 0x40 = 64.
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 64), bytes);
    ColorRGBAf colour;
    UnpackPixelColorF(&alpha, kTexFormatAlpha8, colour);
    ExpectColour(ColorRGBAf(1.0f, 1.0f, 1.0f, 64 / 255.0f), colour);

    const uint8_t white565[2] = {0xFF, 0xFF};
    UnpackPixelColorF(white565, kTexFormatRGB565, colour);
    EXPECT_EQ(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), colour);
    const uint8_t red565[2] = {0x00, 0x80};  // R = 16 of 31
    UnpackPixelColor32(red565, kTexFormatRGB565, bytes);
    // The bytes form 0x8000 in little-endian order. The five red bits 10000 are widened by
    // repeating their top bits: (16 << 3) | (16 >> 2) = 128 + 4 = 132. The format has no alpha,
    // which reads as 255.
    EXPECT_EQ(ColorRGBA32(132, 0, 0, 255), bytes);

    // Halves can lie outside the byte range, so the read clamps: 0.5 gives 128, 2.0 gives 255,
    // -1.0 gives 0 and 0x3C00, which is 1.0, gives 255.
    const uint16_t half[4] = {FloatToHalfTable(0.5f), FloatToHalfTable(2.0f), FloatToHalfTable(-1.0f), 0x3C00};
    UnpackPixelColor32(reinterpret_cast<const uint8_t*>(half), kTexFormatRGBAHalf, bytes);
    EXPECT_EQ(ColorRGBA32(128, 255, 0, 255), bytes);

    LogCapture log;
    // The nines show that a refused read leaves the caller's output untouched, so a caller must
    // not expect a default colour from it.
    bytes = ColorRGBA32(9, 9, 9, 9);
    const uint8_t abgr[4] = {1, 2, 3, 4};
    UnpackPixelColor32(abgr, kTexFormatABGR32, bytes);
    EXPECT_EQ(ColorRGBA32(9, 9, 9, 9), bytes);
    EXPECT_EQ(1u, log.CountContaining(kPixelReadFormatMessage));
}

TEST(PixelAccessTests, SinglePixelWritesWrapOrClamp)
{
    struct Row
    {
        int x, y;
        bool clamp;
        int expectedX, expectedY;
    };
    // On a 4 x 4 image, wrapping (-1, 5) gives (3, 1) and clamping gives (0, 3). The -9 lies more
    // than one image width outside: -9 + 12 = 3, so adding the width once would not be enough.
    const Row rows[] = {{-1, 5, false, 3, 1}, {-1, 5, true, 0, 3}, {2, 1, false, 2, 1}, {-9, -1, false, 3, 3}};
    for (const Row& row : rows)
    {
        // Each row starts from a zeroed image, so a 255 cannot be left over from the row before.
        std::vector<uint8_t> pixels(4 * 4, 0);
        ImageReference image(4, 4, 4, kTexFormatAlpha8, pixels.data());
        SetImagePixel(image, row.x, row.y, row.clamp, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
        EXPECT_EQ(255, pixels[size_t(row.expectedY * 4 + row.expectedX)]) << row.x << ", " << row.y;
    }
}

TEST(PixelAccessTests, BilinearSamplesBlendWithoutAHalfTexelOffset)
{
    // 2 × 2 Alpha8: row 0 = 0, 100; row 1 = 200, 255.
    const uint8_t pixels[4] = {0, 100, 200, 255};
    ColorRGBAf out;
    // Sample positions are u * width with no half-texel shift, so u = 0 lands exactly on column 0
    // and returns its 0 unblended.
    SampleImageBilinear(out, pixels, 2, 2, kTexFormatAlpha8, false, 0.0f, 0.0f);
    EXPECT_EQ(0.0f, out.a);
    // u = 0.75: x = 1.5 blends column 1 with column 2, which wraps to 0 or clamps to 1.
    SampleImageBilinear(out, pixels, 2, 2, kTexFormatAlpha8, false, 0.75f, 0.0f);
    // Half of column 1 (100) and half of the wrapped column 0 (0) make 50. With v = 0 the second
    // row has no weight.
    EXPECT_NEAR(50 / 255.0f, out.a, 1e-6f);
    SampleImageBilinear(out, pixels, 2, 2, kTexFormatAlpha8, true, 0.75f, 0.0f);
    // Clamping takes column 1 for both sides of the blend, so the full 100 comes back.
    EXPECT_NEAR(100 / 255.0f, out.a, 1e-6f);
    // Negative coordinates floor downward: u = -0.25 is x = -0.5, between columns -1 (1) and 0.
    SampleImageBilinear(out, pixels, 2, 2, kTexFormatAlpha8, false, -0.25f, 0.0f);
    // The floor of -0.5 is -1, with a fraction of 0.5 towards column 0: half of 100 plus half of
    // 0. Truncating towards zero would start at column 0 with a fraction of -0.5 instead.
    EXPECT_NEAR(50 / 255.0f, out.a, 1e-6f);
}

TEST(PixelAccessTests, NonFiniteAndHugeCoordinatesSampleFinitely)
{
    const uint8_t pixels[4] = {0, 100, 200, 255};
    const float inf = std::numeric_limits<float>::infinity();
    // None of these can be converted to an int with a defined result, so the sampler has to tame
    // them before it picks texels. Both wrap modes must still return an alpha within 0..1.
    const float values[] = {std::nanf(""), inf, -inf, 1e30f, -1e30f};
    for (float u : values)
        for (bool clamp : {false, true})
        {
            ColorRGBAf out;
            SampleImageBilinear(out, pixels, 2, 2, kTexFormatAlpha8, clamp, u, u);
            EXPECT_TRUE(std::isfinite(out.a)) << u;
            EXPECT_GE(out.a, 0.0f);
            EXPECT_LE(out.a, 1.0f);
        }
    ColorRGBAf nan;
    SampleImageBilinear(nan, pixels, 2, 2, kTexFormatAlpha8, false, std::nanf(""), 0.0f);
    EXPECT_EQ(0.0f, nan.a);  // NaN counts as 0
}

TEST(PixelAccessTests, UnsupportedCompressedLevelsSampleWhite)
{
    // Eight zero bytes are one whole DXT1 block, the full data of a 4 x 4 level.
    const uint8_t block[8] = {};
    LogCapture log;
    ColorRGBAf out;
    SampleImageBilinear(out, block, 4, 4, kTexFormatDXT1, false, 0.5f, 0.5f);
    EXPECT_EQ(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), out);
    // One message for the whole sample, although a bilinear blend draws on four texels.
    EXPECT_EQ(1u, log.CountContaining(kPixelReadFormatMessage));
}

TEST(PixelAccessTests, RectangleChecksLogInOrder)
{
    std::vector<uint8_t> pixels(4 * 4 * 4, 0);
    std::vector<ColorRGBAf> colours(16, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    std::vector<ColorRGBAf> out(16);
    struct Row
    {
        bool write;
        int x, y, w, h;
        // A 64-bit count, so that 2147483647 can be passed next to sizes whose 32-bit product or
        // sum would overflow.
        int64_t count;
        TextureFormat format;
        const char* message;
    };
    // The order shows where two checks fail at once. 65536 x 65536 is both larger than the array
    // and out of bounds, and the array size is what gets reported. That product is 2^32, which
    // wraps to 0 in 32 bits and would pass for any count. The read rows carry a count of 0 because
    // GetImagePixels takes none.
    const Row rows[] = {
        {true, 0, 0, 2, 2, 3, kTexFormatRGBA32, "Array size must be at least width*height"},
        {true, 0, 0, 0, 2, 16, kTexFormatRGBA32, "Width and height must be positive"},
        {true, 3, 0, 2, 1, 16, kTexFormatRGBA32, "Texture rectangle is out of bounds"},
        {true, 0, 0, 1, 1, 16, kTexFormatDXT1, kPixelWriteFormatMessage},
        {true, 0, 0, 1, 1, 16, kTexFormatRGBA4444, kPixelWriteFormatMessage},
        // The sizes whose 32-bit product or sum wraps: refused, nothing written.
        {true, 0, 0, 65536, 65536, 16, kTexFormatRGBA32, "Array size must be at least width*height"},
        {true, 1, 0, 0x7FFFFFFF, 1, int64_t(0x7FFFFFFF), kTexFormatRGBA32, "Texture rectangle is out of bounds"},
        {false, 3, 0, 2, 1, 0, kTexFormatRGBA32, "Texture rectangle is out of bounds (3 + 2 > 4)"},
        {false, -1, -1, 2, 2, 0, kTexFormatRGBA32, "Texture rectangle is out of bounds (-1 < 0)"},
        {false, 1, 0x7FFFFFFF, 1, 0x7FFFFFFF, 0, kTexFormatRGBA32,
            "Texture rectangle is out of bounds (2147483647 + 2147483647 > 4)"},
        {false, 0, 0, 1, 1, 0, kTexFormatDXT1, kPixelReadFormatMessage},
        {false, 0, 0, 1, 1, 0, kTexFormatRGBA4444, kPixelReadFormatMessage},
    };
    for (const Row& row : rows)
    {
        LogCapture log;
        const bool done = row.write
            ? SetImagePixels(pixels.data(), 4, 4, row.format, row.x, row.y, row.w, row.h, row.count, colours.data())
            : GetImagePixels(pixels.data(), 4, 4, row.format, row.x, row.y, row.w, row.h, out.data());
        EXPECT_FALSE(done) << row.message;
        // Exactly one message in total: the first failed check ends the call, so later ones add
        // nothing.
        EXPECT_EQ(1u, log.Count()) << row.message;
        EXPECT_EQ(1u, log.CountContaining(row.message)) << row.message;
    }
    // Compared once after all the rows, so a single byte written by any refused call fails here.
    EXPECT_EQ(std::vector<uint8_t>(4 * 4 * 4, 0), pixels);
}

TEST(PixelAccessTests, RectanglesRoundTripThroughEveryWritableFormat)
{
    const TextureFormat formats[] = {kTexFormatRGB24, kTexFormatRGBA32, kTexFormatARGB32, kTexFormatRGBAHalf,
        kTexFormatRGBAFloat};
    for (TextureFormat format : formats)
    {
        std::vector<uint8_t> pixels(size_t(4 * 4 * TextureFormatBytesPerPixel(format)), 0);
        std::vector<ColorRGBAf> colours;
        // Red rises and green falls by an eighth per pixel, so swapped pixels or channels would be
        // noticed.
        for (int i = 0; i < 6; ++i)
            colours.push_back(ColorRGBAf(i / 8.0f, 1.0f - i / 8.0f, 0.25f, 1.0f));
        // The 3 x 2 rectangle at (1, 2) covers columns 1 to 3 and rows 2 to 3, touching the last
        // column and the last row without crossing them.
        ASSERT_TRUE(SetImagePixels(pixels.data(), 4, 4, format, 1, 2, 3, 2, 6, colours.data()));
        std::vector<ColorRGBAf> back(6);
        ASSERT_TRUE(GetImagePixels(pixels.data(), 4, 4, format, 1, 2, 3, 2, back.data()));
        for (int i = 0; i < 6; ++i)
            ExpectColour(colours[size_t(i)], back[size_t(i)], 1.0f / 255.0f);
        std::vector<ColorRGBA32> bytes(1);
        ASSERT_TRUE(GetImagePixels32(pixels.data(), 4, 4, format, 0, 0, 1, 1, bytes.data()));
        // Pixel (0, 0) lies outside the rectangle and must still hold the zero from the buffer's
        // start.
        EXPECT_EQ(0, bytes[0].r);
    }
}

// Adds nothing to the fixture but a suite name of its own. GoogleTest does not let TEST and TEST_F
// share a suite, and the tests above use plain TEST.
class TexturePixelsTests : public TextureFixture
{
};

TEST_F(TexturePixelsTests, SetPixelWrapsByTheTextureWrapMode)
{
    for (int wrap : {0, 1})
    {
        Texture2D* texture = Make(4, 4, kTexFormatAlpha8, 0);
        std::memset(texture->GetRawImageData(), 0, 16);
        texture->SetWrapMode(wrap);
        texture->SetPixel(0, -1, 0, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
        // Mode 0 repeats, so column -1 becomes column 3; mode 1 clamps it to column 0.
        EXPECT_EQ(255, texture->GetRawImageData()[wrap == 0 ? 3 : 0]) << wrap;
    }
}

TEST_F(TexturePixelsTests, ChecksLogTheirTexts)
{
    // Made without the mip flag, so image 0 and mip 0 are the valid indices and any other one
    // triggers the checks below.
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32, 0);
    std::vector<ColorRGBAf> colours(4);
    struct Row
    {
        const char* message;
        // A plain function pointer is enough because the lambdas capture nothing; the texture and
        // colours come in as arguments.
        void (*call)(Texture2D&, std::vector<ColorRGBAf>&);
    };
    // The argument order differs between the calls: SetPixels takes the count, the data, then mip
    // and image, while GetPixels takes the mip before the data and the image last. The RGBA32
    // texture is itself unsupported by ReadPixels, so the last two rows also show that the bounds
    // and size messages appear regardless of the format.
    const Row rows[] = {
        {"SetPixel called on an undefined image (valid values are 0 - 0",
            [](Texture2D& t, std::vector<ColorRGBAf>&) { t.SetPixel(1, 0, 0, ColorRGBAf()); }},
        {"SetPixels called on an undefined image (valid values are 0 - 0",
            [](Texture2D& t, std::vector<ColorRGBAf>& c) { t.SetPixels(0, 0, 1, 1, 4, c.data(), 0, 2); }},
        {"Invalid mip level", [](Texture2D& t, std::vector<ColorRGBAf>& c) { t.SetPixels(0, 0, 1, 1, 4, c.data(), 1, 0); }},
        {"GetPixels called on an undefined image (valid values are 0 - 0",
            [](Texture2D& t, std::vector<ColorRGBAf>& c) { t.GetPixels(0, 0, 1, 1, 0, c.data(), -1); }},
        {"GetPixelBilinear called on an undefined image (valid values are 0 - 0",
            [](Texture2D& t, std::vector<ColorRGBAf>&) { t.GetPixelBilinear(3, 0.0f, 0.0f); }},
        {"Array size must be at least width*height",
            [](Texture2D& t, std::vector<ColorRGBAf>& c) { t.SetPixels(0, 0, 2, 2, 3, c.data(), 0, 0); }},
        {"Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or RGBAHalf",
            [](Texture2D& t, std::vector<ColorRGBAf>&) { t.ReadPixels(0, 0, 0, 1, 1, 0, 0, false, false); }},
        {"Trying to read pixels out of bounds",
            [](Texture2D& t, std::vector<ColorRGBAf>&) { t.ReadPixels(0, 0, 0, 1, 1, 4, 0, false, false); }},
        {"Negative read pixels rectangle width|height",
            [](Texture2D& t, std::vector<ColorRGBAf>&) { t.ReadPixels(0, 0, 0, -1, 1, 0, 0, false, false); }},
    };
    for (const Row& row : rows)
    {
        LogCapture log;
        row.call(*texture, colours);
        // Counts just the row's own text, so a further message from the same call would not fail
        // the test.
        EXPECT_EQ(1u, log.CountContaining(row.message)) << row.message;
    }
}

TEST_F(TexturePixelsTests, ZeroSizedReadsSucceedEvenWhenUnreadable)
{
    Texture2D* texture = Texture2D::CreateFromCode(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // Not created through Make, so it is added to the fixture's list by hand.
    m_Textures.push_back(texture);
    texture->SetIsReadable(false);
    LogCapture log;
    // Zero width succeeds with a null destination and no message, so the empty request is answered
    // before readability is looked at. The 1 x 1 read below fails on the same texture.
    EXPECT_TRUE(texture->GetPixels(0, 0, 0, 4, 0, nullptr, 0));
    EXPECT_EQ(0u, log.Count());
    ColorRGBAf colour;
    EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 0, &colour, 0));
    EXPECT_EQ(1u, log.CountContaining("is not readable, the texture memory can not be accessed from scripts."));
    // Unlike GetPixels, the bilinear read has no way to report failure, so it returns opaque
    // white.
    EXPECT_EQ(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), texture->GetPixelBilinear(0, 0.5f, 0.5f));
}

TEST_F(TexturePixelsTests, SetPixels32NeedsTheExactCount)
{
    Texture2D* texture = Make(2, 2, kTexFormatARGB32, 0);
    std::memset(texture->GetRawImageData(), 0, 16);
    const std::vector<ColorRGBA32> colours(4, ColorRGBA32(10, 20, 30, 40));
    // Three colours for four pixels: the whole call is refused, not cut down to three, so the
    // first byte stays 0.
    texture->SetPixels32(0, colours.data(), 3);
    EXPECT_EQ(0, texture->GetRawImageData()[0]);
    texture->SetPixels32(0, colours.data(), 4);
    std::vector<ColorRGBA32> back(4);
    ASSERT_TRUE(texture->GetPixels32(0, 0, 2, 2, 0, back.data(), 0));
    // The last pixel is checked to show that the write reached the end of the image.
    EXPECT_EQ(ColorRGBA32(10, 20, 30, 40), back[3]);
    EXPECT_EQ(40, texture->GetRawImageData()[0]);  // ARGB keeps alpha first
}

TEST_F(TexturePixelsTests, WritesUnshareFromTheDevice)
{
    Texture2D* texture = Make(2, 2, kTexFormatRGBA32, 0);
    std::memset(texture->GetRawImageData(), 0, 16);
    const SharedTextureData* held = texture->GetSharedTextureData();
    // The extra reference plays the part of a device still holding the data. It also keeps the old
    // block alive for the checks after the texture has moved to a new one.
    const_cast<SharedTextureData*>(held)->AddRef();
    const std::vector<ColorRGBAf> colours(4, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    texture->SetPixels(0, 0, 2, 2, 4, colours.data(), 0, 0);
    EXPECT_NE(held, texture->GetSharedTextureData());
    // The old holder still sees zeros while the texture has the new white pixels: the write went
    // to a separate block.
    EXPECT_EQ(0, held->GetData()[0]);
    EXPECT_EQ(255, texture->GetRawImageData()[0]);
    const_cast<SharedTextureData*>(held)->Release();
}

TEST_F(TexturePixelsTests, AReadLeftOfTheTargetReadsNothing)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGB24, 0);
    // 48 bytes are 4 x 4 pixels of three bytes. Filling with 7 instead of 0 lets an unwanted clear
    // show up as well.
    std::memset(texture->GetRawImageData(), 7, 48);
    LogCapture log;
    // x -300 with width 100 clips to -200 columns: nothing is read or changed.
    texture->ReadPixels(0, -300, 0, 100, 1, 0, 0, false, false);
    EXPECT_EQ(std::vector<uint8_t>(48, 7),
        std::vector<uint8_t>(texture->GetRawImageData(), texture->GetRawImageData() + 48));
}
