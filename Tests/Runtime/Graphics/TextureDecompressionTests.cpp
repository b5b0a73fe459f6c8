/*
 * Checks the CPU decoding of compressed texture formats into 8-bit RGBA, with blocks written out
 * by hand so that the colours can be worked out on paper. Most tests go through Decode, which runs
 * DecompressNativeTextureFormat on buffers of exact size prefilled with 0xCD, so untouched bytes
 * are visible. Others cover DecodeCompressedRegion, which returns a block-aligned part of a level,
 * the console warnings and the table of supported formats. Input that is too short or has no
 * decoder must fail without writing anything.
 */
#include "Runtime/Graphics/TextureDecompression.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/PVRTCDecoder.h"

namespace
{
// The hook is a plain function with no context argument, so the captured text has to live in a
// global.
std::string g_Console;

// Appends, so several prints in one capture run together. Text beyond 511 characters of a single
// print is cut off, since vsnprintf keeps room for the terminator.
int CaptureConsole(int, const char* format, va_list args)
{
    char line[512];
    vsnprintf(line, sizeof(line), format, args);
    g_Console += line;
    return 0;
}

// Collects console output for the lifetime of the object. Construction clears the shared text and
// installs the hook; destruction sets the hook to null instead of restoring an earlier one, so
// captures must not be nested.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        g_Console.clear();
        SetConsolePrintHook(CaptureConsole);
    }
    ~ConsoleCapture() { SetConsolePrintHook(nullptr); }
    const std::string& Text() const { return g_Console; }
};

struct Rgba
{
    int r, g, b, a;
};

// Expects tightly packed rows of 4 bytes per pixel, where width is that of the buffer and not of
// the level inside it. In an 8-wide buffer, pixel (5, 5) starts at (5 x 8 + 5) x 4 = 180.
Rgba PixelAt(const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Compares each channel on its own, so a failure names both the channel and the pixel.
void ExpectPixel(const std::vector<uint8_t>& pixels, int width, int x, int y, Rgba expected)
{
    const Rgba p = PixelAt(pixels, width, x, y);
    EXPECT_EQ(p.r, expected.r) << x << "," << y;
    EXPECT_EQ(p.g, expected.g) << x << "," << y;
    EXPECT_EQ(p.b, expected.b) << x << "," << y;
    EXPECT_EQ(p.a, expected.a) << x << "," << y;
}

// Decodes into a heap buffer of exactly the destination's size, so a sanitizer sees any overrun.
bool Decode(TextureFormat format, int width, int height, const std::vector<uint8_t>& level, std::vector<uint8_t>& out,
    int destinationWidth = 0, int destinationHeight = 0)
{
    // A zero destination size stands for the size of the level.
    destinationWidth = destinationWidth == 0 ? width : destinationWidth;
    destinationHeight = destinationHeight == 0 ? height : destinationHeight;
    out.assign(static_cast<size_t>(destinationWidth) * destinationHeight * 4, 0xCD);
    // The copy's own buffer lets a sanitizer see reads past the end of the level, too.
    std::vector<uint8_t> source(level);
    return DecompressNativeTextureFormat(format, width, height, source.data(), destinationWidth, destinationHeight,
        out.data(), source.size());
}

std::vector<uint8_t> Repeat(std::initializer_list<uint8_t> block, int times)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < times; ++i)
        bytes.insert(bytes.end(), block);
    return bytes;
}

// Individual layout with 8 in each colour nibble: 8 x 17 = 136, and index 0 of table 0 adds 2,
// giving 138 for every pixel.
const std::initializer_list<uint8_t> kGreyBlock = {0x88, 0x88, 0x88, 0x00, 0x00, 0x00, 0x00, 0x00};
}

TEST(TextureDecompressionTests, ETC1IndividualBlock)
{
    std::vector<uint8_t> out;
    ASSERT_TRUE(Decode(kTexFormatETC_RGB4, 4, 4, kGreyBlock, out));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ExpectPixel(out, 4, x, y, {138, 138, 138, 255});
}

TEST(TextureDecompressionTests, ETC1DifferentialFlippedBlock)
{
    std::vector<uint8_t> out;
    // Base 16 of 5 bits widens to 132. The fourth byte picks table 0 for the first half and table
    // 7 for the second, and sets the differential and flip bits. Index 1 then adds 8, giving 140,
    // or 183, giving 315, which is clamped to 255.
    ASSERT_TRUE(Decode(kTexFormatETC_RGB4, 4, 4, {0x80, 0x80, 0x80, 0x1F, 0x00, 0x00, 0xFF, 0xFF}, out));
    // The flip bit stacks the halves, so the split is between rows 1 and 2, not between columns.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ExpectPixel(out, 4, x, y, y < 2 ? Rgba{140, 140, 140, 255} : Rgba{255, 255, 255, 255});
}

TEST(TextureDecompressionTests, ETC2TAndPlanarModes)
{
    std::vector<uint8_t> out;
    // Red overflows: T mode, colour 1 (221, 0, 0), colour 2 136 grey at distance 6; pixel (1, 0) takes index 3.
    ASSERT_TRUE(Decode(kTexFormatETC2_RGB, 4, 4, {0xF9, 0x00, 0x88, 0x83, 0x00, 0x10, 0x00, 0x10}, out));
    // The first colour's red is 13, and 13 x 17 = 221.
    ExpectPixel(out, 4, 0, 0, {221, 0, 0, 255});
    // Index 3 subtracts the distance from colour 2: 136 - 6 = 130.
    ExpectPixel(out, 4, 1, 0, {130, 130, 130, 255});
    // Blue overflows: planar mode with origin blue 105 and black horizontal and vertical colours.
    ASSERT_TRUE(Decode(kTexFormatETC2_RGB, 4, 4, {0x00, 0x00, 0xF9, 0x02, 0x00, 0x00, 0x00, 0x00}, out));
    ExpectPixel(out, 4, 0, 0, {0, 0, 105, 255});
    // One step falls a quarter of the way to black, with rounding: (4 x 105 - 105 + 2) >> 2 = 79.
    ExpectPixel(out, 4, 1, 0, {0, 0, 79, 255});
    ExpectPixel(out, 4, 0, 1, {0, 0, 79, 255});
    // Three steps along both axes go below zero, so this pixel checks the clamp.
    ExpectPixel(out, 4, 3, 3, {0, 0, 0, 255});
}

TEST(TextureDecompressionTests, PunchThroughIndexTwoIsTransparent)
{
    // Differential layout with the opaque bit clear; pixel (0, 0) has index 2, the others index 0.
    std::vector<uint8_t> out;
    ASSERT_TRUE(Decode(kTexFormatETC2_RGBA1, 4, 4, {0x80, 0x80, 0x80, 0x00, 0x00, 0x01, 0x00, 0x00}, out));
    // A transparent pixel loses its colour as well: all four channels are 0.
    ExpectPixel(out, 4, 0, 0, {0, 0, 0, 0});
    // Index 0 of a non-opaque block has no modifier.
    ExpectPixel(out, 4, 1, 0, {132, 132, 132, 255});
    ExpectPixel(out, 4, 3, 3, {132, 132, 132, 255});
    // The same block with the opaque bit set is opaque throughout.
    ASSERT_TRUE(Decode(kTexFormatETC2_RGBA1, 4, 4, {0x80, 0x80, 0x80, 0x02, 0x00, 0x01, 0x00, 0x00}, out));
    // Opaque blocks use the normal modifiers again: index 2 gives 132 - 2 and index 0 gives 132 +
    // 2.
    ExpectPixel(out, 4, 0, 0, {130, 130, 130, 255});
    ExpectPixel(out, 4, 1, 0, {134, 134, 134, 255});
}

TEST(TextureDecompressionTests, ETC2RGBAReadsItsAlphaBlockFirst)
{
    // A block takes 16 bytes, alpha first and then colour. With multiplier 0 the alpha stays at
    // its base, 0x80 = 128.
    std::vector<uint8_t> level = {0x80, 0, 0, 0, 0, 0, 0, 0};
    level.insert(level.end(), kGreyBlock);
    std::vector<uint8_t> out;
    ASSERT_TRUE(Decode(kTexFormatETC2_RGBA8, 4, 4, level, out));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ExpectPixel(out, 4, x, y, {138, 138, 138, 128});
    // Multiplier 1, table 0: index 7 is +14, stored in the top bits for pixel (0, 0), column first.
    level[1] = 0x10;
    // 0xE0 starts with the bits 111, which is index 7 for the first pixel; the pixels after it
    // keep index 0.
    level[2] = 0xE0;
    ASSERT_TRUE(Decode(kTexFormatETC2_RGBA8, 4, 4, level, out));
    EXPECT_EQ(PixelAt(out, 4, 0, 0).a, 128 + 14);
    // The second pixel in storage order is the one below, and index 0 of table 0 is -3.
    EXPECT_EQ(PixelAt(out, 4, 0, 1).a, 128 - 3);
}

TEST(TextureDecompressionTests, BlocksMustFitTheLevel)
{
    // 6×6 of format 45 is stored in 18 bytes, but its 2×2 blocks need 32.
    std::vector<uint8_t> stored = Repeat(kGreyBlock, 4);
    // Cuts the 32 bytes of four blocks down to what the size calculation gives, 6 x 6 pixels at
    // half a byte.
    stored.resize(CalculateImageSize(6, 6, kTexFormatETC2_RGB));
    ASSERT_EQ(stored.size(), 18u);
    std::vector<uint8_t> out;
    EXPECT_FALSE(Decode(kTexFormatETC2_RGB, 6, 6, stored, out));
    // The length is checked before any block is decoded, so not even the blocks that are present
    // get written.
    EXPECT_EQ(out, std::vector<uint8_t>(6 * 6 * 4, 0xCD));
    // With all four blocks present, the right and bottom ones supply only two columns or rows
    // each; the rest must be clipped, not written past the buffer.
    ASSERT_TRUE(Decode(kTexFormatETC2_RGB, 6, 6, Repeat(kGreyBlock, 4), out));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            ExpectPixel(out, 6, x, y, {138, 138, 138, 255});
    // A wider destination gets the pixels in its first columns and keeps the rest.
    ASSERT_TRUE(Decode(kTexFormatETC2_RGB, 6, 6, Repeat(kGreyBlock, 4), out, 8, 7));
    ExpectPixel(out, 8, 5, 5, {138, 138, 138, 255});
    ExpectPixel(out, 8, 6, 0, {0xCD, 0xCD, 0xCD, 0xCD});
    ExpectPixel(out, 8, 0, 6, {0xCD, 0xCD, 0xCD, 0xCD});
    // One byte short of a single 16-byte block is already refused.
    EXPECT_FALSE(Decode(kTexFormatETC2_RGBA8, 4, 4, std::vector<uint8_t>(15, 0), out));
}

TEST(TextureDecompressionTests, FormatsWithoutADecoderWriteNothing)
{
    for (TextureFormat format : {10, 11, 12, 28, 29, 35, 36, 41, 42, 43, 44, 4, 1000})
    {
        std::vector<uint8_t> out;
        // 64 bytes would hold a 4 x 4 level even at 4 bytes per pixel, so the refusal comes from
        // the format and not from the length.
        EXPECT_FALSE(Decode(format, 4, 4, std::vector<uint8_t>(64, 0), out)) << format;
        EXPECT_EQ(out, std::vector<uint8_t>(64, 0xCD)) << format;
    }
}

TEST(TextureDecompressionTests, PVRTCGrids)
{
    // Blocks are 4 pixels high and 8 wide at 2 bits or 4 wide at 4 bits, with at least two each
    // way. So 64 x 4 at 2 bits is 8 across, and its single row of blocks is raised to 2.
    const struct { bool twoBits; int width, height, across, down; } cases[] = {
        {true, 16, 16, 2, 4}, {true, 8, 8, 2, 2}, {false, 8, 8, 2, 2}, {false, 4, 4, 2, 2}, {false, 32, 8, 8, 2},
        {true, 64, 4, 8, 2}};
    for (const auto& c : cases)
    {
        int across = 0, down = 0;
        GetPVRTCBlockGrid(c.twoBits, c.width, c.height, across, down);
        EXPECT_EQ(across, c.across) << c.width << "x" << c.height;
        EXPECT_EQ(down, c.down) << c.width << "x" << c.height;
    }
    // The stored size of a level holds the grid.
    EXPECT_EQ(PVRTCLevelBlockBytes(true, 16, 16), CalculateImageSize(16, 16, kTexFormatPVRTC_RGB2));
    EXPECT_EQ(PVRTCLevelBlockBytes(false, 4, 4), CalculateImageSize(4, 4, kTexFormatPVRTC_RGB4));
}

TEST(TextureDecompressionTests, PVRTCModulatesBetweenItsColours)
{
    // Colour A opaque black, colour B opaque white, standard modulation.
    const auto blocks = [](uint32_t modulation, uint32_t colors, int count) {
        // Each block is the modulation word followed by the colour word, both with the low byte
        // first.
        std::vector<uint8_t> bytes;
        for (int i = 0; i < count; ++i)
            for (uint32_t word : {modulation, colors})
                for (int b = 0; b < 4; ++b)
                    bytes.push_back(static_cast<uint8_t>(word >> (8 * b)));
        return bytes;
    };
    // Colour B fills the upper half of the word and colour A the lower half. The lowest bit, clear
    // here, switches the modulation mode and is set further down.
    const uint32_t blackAndWhite = 0xFFFFu << 16 | 0x8000u;
    // Each word repeats one 2-bit index over the whole block. The weights of B are 0, 3, 5 and 8
    // eighths, so index 1 gives 255 x 3 / 8 = 95 and index 2 gives 159, both rounded down.
    const struct { uint32_t modulation; int value; } cases[] = {{0x00000000, 0}, {0xFFFFFFFF, 255}, {0x55555555, 95}, {0xAAAAAAAA, 159}};
    for (const auto& c : cases)
    {
        std::vector<uint8_t> out;
        // Even a 4 x 4 level needs four blocks because of the minimum grid. They are identical, so
        // blending colours between neighbouring blocks leaves the values unchanged.
        ASSERT_TRUE(Decode(kTexFormatPVRTC_RGB4, 4, 4, blocks(c.modulation, blackAndWhite, 4), out));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                ExpectPixel(out, 4, x, y, {c.value, c.value, c.value, 255});
    }
    // Punch-through: index 2 weighs 4 and is transparent.
    std::vector<uint8_t> out;
    ASSERT_TRUE(Decode(kTexFormatPVRTC_RGBA4, 8, 8, blocks(0xAAAAAAAA, blackAndWhite | 1, 4), out));
    // 255 x 4 / 8 is rounded down to 127. Unlike the ETC2 punch-through pixel, this one keeps its
    // colour and loses only its alpha.
    ExpectPixel(out, 8, 3, 5, {127, 127, 127, 0});
    // 2 bits per pixel, direct modulation: one bit per pixel.
    ASSERT_TRUE(Decode(kTexFormatPVRTC_RGB2, 16, 8, blocks(0xFFFFFFFF, blackAndWhite, 4), out));
    ExpectPixel(out, 16, 15, 7, {255, 255, 255, 255});
    // White on white whatever the modulation, 2 bits per pixel with interpolated modulation.
    ASSERT_TRUE(Decode(kTexFormatPVRTC_RGBA2, 16, 8, blocks(0x12345679, 0xFFFFFFFF, 4), out));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ExpectPixel(out, 16, x, y, {255, 255, 255, 255});
    // Short of the grid's blocks: nothing.
    EXPECT_FALSE(Decode(kTexFormatPVRTC_RGB4, 8, 8, blocks(0, blackAndWhite, 3), out));
    EXPECT_EQ(out, std::vector<uint8_t>(8 * 8 * 4, 0xCD));
}

TEST(TextureDecompressionTests, ASTCVoidExtentBlocks)
{
    // A void-extent block gives one colour for its whole area, as four little-endian 16-bit values
    // in the last 8 bytes: 0xFFFF, 0, 0x8080 and 0xFFFF. In 8 bits that is 255, 0, 128, 255.
    const std::initializer_list<uint8_t> voidExtent = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
        0x80, 0x80, 0xFF, 0xFF};
    for (TextureFormat format : {kTexFormatASTC_RGB_4x4, kTexFormatASTC_RGBA_4x4})
    {
        // 5 x 5 pixels in 4 x 4 blocks need two blocks each way, most of them only partly used.
        std::vector<uint8_t> level = Repeat(voidExtent, 4);
        std::vector<uint8_t> source(level);
        // Guard bytes after the 5×5 destination stay.
        std::vector<uint8_t> out(5 * 5 * 4 + 16, 0xCD);
        ASSERT_TRUE(DecompressNativeTextureFormat(format, 5, 5, source.data(), 5, 5, out.data(), source.size()));
        for (int i = 0; i < 25; ++i)
        {
            EXPECT_EQ(out[i * 4], 255) << i;
            EXPECT_EQ(out[i * 4 + 1], 0) << i;
            EXPECT_EQ(out[i * 4 + 2], 128) << i;
            EXPECT_EQ(out[i * 4 + 3], 255) << i;
        }
        // The image ends at byte 5 x 5 x 4 = 100, where the guard begins.
        for (size_t i = 100; i < out.size(); ++i)
            EXPECT_EQ(out[i], 0xCD) << i;
        // A wider destination goes through the codec's own image.
        ASSERT_TRUE(Decode(format, 5, 5, level, out, 7, 6));
        ExpectPixel(out, 7, 4, 4, {255, 0, 128, 255});
        ExpectPixel(out, 7, 5, 4, {0xCD, 0xCD, 0xCD, 0xCD});
        ExpectPixel(out, 7, 0, 5, {0xCD, 0xCD, 0xCD, 0xCD});
        // Three blocks do not cover the 2 x 2 grid, so the level is refused.
        EXPECT_FALSE(Decode(format, 5, 5, Repeat(voidExtent, 3), out));
    }
}

TEST(TextureDecompressionTests, WarningsNameTheFamily)
{
    const struct { TextureFormat format; const char* text; } cases[] = {
        {10, "WARNING: DXT texture format is not supported, decompressing texture\n"},
        {31, "WARNING: PVRTC texture format is not supported, decompressing texture\n"},
        {34, "WARNING: ETC texture format is not supported, decompressing texture\n"},
        {36, "WARNING: ATC texture format is not supported, decompressing texture\n"},
        {43, "WARNING: EAC texture format is not supported, decompressing texture\n"},
        {47, "WARNING: ETC2 texture format is not supported, decompressing texture\n"},
        {59, "WARNING: ASTC texture format is not supported, decompressing texture\n"},
        {28, "WARNING: Crunch texture format is not supported, decompressing texture\n"},
        {37, "WARNING: Compressed texture format (37) is not supported, decompressing texture\n"}};
    for (const auto& c : cases)
    {
        // A new capture for each case empties the text, so the comparison also proves that nothing
        // else was printed.
        ConsoleCapture console;
        WarnTextureFormatDecompression(c.format);
        EXPECT_EQ(console.Text(), c.text);
    }
}

TEST(TextureDecompressionTests, NeedsDecompressionReadsTheSupportTable)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The table is global, so it is saved here and put back at the end. The checks between use
    // EXPECT, which does not return early and skip the restore.
    bool saved[kTextureFormatCount];
    std::memcpy(saved, caps.supportsTextureFormat, sizeof(saved));
    std::fill(std::begin(caps.supportsTextureFormat), std::end(caps.supportsTextureFormat), false);
    caps.supportsTextureFormat[kTexFormatETC_RGB4] = true;
    EXPECT_TRUE(TextureFormatNeedsDecompression(kTexFormatDXT1));
    EXPECT_TRUE(TextureFormatNeedsDecompression(kTexFormatDXT5Crunched));
    EXPECT_TRUE(TextureFormatNeedsDecompression(kTexFormatASTC_RGBA_12x12));
    EXPECT_FALSE(TextureFormatNeedsDecompression(kTexFormatETC_RGB4));
    // An uncompressed format needs no decompression even though the table marks it as unsupported
    // here. The same goes for the two numbers below.
    EXPECT_FALSE(TextureFormatNeedsDecompression(kTexFormatRGBA32));
    EXPECT_FALSE(TextureFormatNeedsDecompression(60));
    EXPECT_FALSE(TextureFormatNeedsDecompression(1000));
    std::memcpy(caps.supportsTextureFormat, saved, sizeof(saved));
}

TEST(TextureDecompressionTests, RegionsAlignOutwardToBlocks)
{
    // 16×16 ETC1: block (bx, by) is grey (by × 4 + bx) × 17 + 2.
    std::vector<uint8_t> level;
    for (int i = 0; i < 16; ++i)
    {
        const uint8_t v = static_cast<uint8_t>(i * 17);
        // One digit in both nibbles gives v itself, and index 0 adds 2: block 5 has v = 85 and
        // decodes to 87.
        level.insert(level.end(), {v, v, v, 0, 0, 0, 0, 0});
    }
    ASSERT_EQ(level.size(), CalculateImageSize(16, 16, kTexFormatETC_RGB4));
    // Columns 5 to 6 lie in the block starting at 4, and rows 6 to 8 span the blocks starting at 4
    // and 8. The result is therefore 4 x 8 pixels from (4, 4).
    const DecodedRegion region = DecodeCompressedRegion(level.data(), 16, 16, kTexFormatETC_RGB4, 5, 6, 2, 3, level.size());
    ASSERT_NE(region.pixels, nullptr);
    EXPECT_EQ(region.blockUnit, 4);
    EXPECT_EQ(region.x, 4);
    EXPECT_EQ(region.y, 4);
    EXPECT_EQ(region.width, 4);
    EXPECT_EQ(region.height, 8);
    EXPECT_EQ(region.pixels[0], 5 * 17 + 2);
    // Row 4, column 3 of the region is level pixel (7, 8), in block 2 x 4 + 1 = 9.
    EXPECT_EQ(region.pixels[(4 * 4 + 3) * 4], 9 * 17 + 2);
    // The caller owns the pixels and must free them with this label.
    FreeWithLabel(region.pixels, kMemTempAlloc);
}

TEST(TextureDecompressionTests, RegionsStayInsideTheLevel)
{
    // A request past the edge of a 6×6 level decodes only the blocks it has.
    std::vector<uint8_t> level = Repeat(kGreyBlock, 4);
    const DecodedRegion region = DecodeCompressedRegion(level.data(), 6, 6, kTexFormatETC2_RGB, 4, 4, 10, 10, level.size());
    ASSERT_NE(region.pixels, nullptr);
    // The size is that of the whole last block, so the region reaches to 8 although the level ends
    // at 6.
    EXPECT_EQ(region.width, 4);
    EXPECT_EQ(region.height, 4);
    EXPECT_EQ(region.pixels[0], 138);
    FreeWithLabel(region.pixels, kMemTempAlloc);
    // With the level's stored 18 bytes the second block row is missing: nothing.
    std::vector<uint8_t> stored(level.begin(), level.begin() + 18);
    EXPECT_EQ(DecodeCompressedRegion(stored.data(), 6, 6, kTexFormatETC2_RGB, 4, 4, 2, 2, stored.size()).pixels, nullptr);
    // Column 6 is the first one outside the level, so there is nothing to decode.
    EXPECT_EQ(DecodeCompressedRegion(level.data(), 6, 6, kTexFormatETC2_RGB, 6, 0, 2, 2, level.size()).pixels, nullptr);
    // The 32 bytes would be enough for 8 x 8 DXT1; it fails because the format has no decoder
    // here.
    EXPECT_EQ(DecodeCompressedRegion(level.data(), 8, 8, kTexFormatDXT1, 0, 0, 2, 2, level.size()).pixels, nullptr);

    // PVRTC decodes the whole level.
    std::vector<uint8_t> pvrtc(32, 0);
    // PVRTC blends colours across block borders, so a single block cannot be decoded alone. The 1
    // x 1 request returns all 8 x 8 pixels, and blockUnit becomes 8.
    const DecodedRegion whole = DecodeCompressedRegion(pvrtc.data(), 8, 8, kTexFormatPVRTC_RGB4, 3, 3, 1, 1, pvrtc.size());
    ASSERT_NE(whole.pixels, nullptr);
    EXPECT_EQ(whole.blockUnit, 8);
    EXPECT_EQ(whole.width, 8);
    FreeWithLabel(whole.pixels, kMemTempAlloc);

    // ASTC 5×5 aligns to its footprint.
    std::vector<uint8_t> astc(4 * 16, 0);
    const DecodedRegion footprint = DecodeCompressedRegion(astc.data(), 10, 10, 49, 6, 1, 1, 1, astc.size());
    ASSERT_NE(footprint.pixels, nullptr);
    EXPECT_EQ(footprint.blockUnit, 5);
    EXPECT_EQ(footprint.x, 5);
    EXPECT_EQ(footprint.width, 5);
    EXPECT_EQ(footprint.height, 5);
    FreeWithLabel(footprint.pixels, kMemTempAlloc);
}
