#include "Runtime/Graphics/GraphicsHelper.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace
{
std::vector<uint8_t> Numbered(size_t count, int start = 1)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(start + i);
    return bytes;
}
}

TEST(GraphicsHelperTests, BlockImageIntoAnEquallyBlockedBuffer)
{
    // 6×6 DXT1 and 8×8 both round to 2×2 blocks of 8 bytes: no padding left.
    const std::vector<uint8_t> source = Numbered(32);
    std::vector<uint8_t> destination(32, 0xEE);
    CopyBlockImageIntoLargerImage(kTexFormatDXT1, source.data(), 6, 6, destination.data(), 8, 8, 1, source.size());
    EXPECT_EQ(destination, source);
}

TEST(GraphicsHelperTests, BlockImagePaddingIsZeroed)
{
    // 4×4 of format 12 into 16×8: one 16-byte block, 48 zero bytes, then a zero row of 64.
    const std::vector<uint8_t> source = Numbered(16);
    std::vector<uint8_t> destination(128, 0xEE);
    CopyBlockImageIntoLargerImage(12, source.data(), 4, 4, destination.data(), 16, 8, 1, source.size());
    EXPECT_EQ(std::memcmp(destination.data(), source.data(), 16), 0);
    for (size_t i = 16; i < 128; ++i)
        EXPECT_EQ(destination[i], 0) << i;
    // Without clearing, the padding is left alone.
    std::fill(destination.begin(), destination.end(), 0xEE);
    CopyBlockImageIntoLargerImage(12, source.data(), 4, 4, destination.data(), 16, 8, 0, source.size());
    EXPECT_EQ(destination[16], 0xEE);
    EXPECT_EQ(destination[127], 0xEE);
}

TEST(GraphicsHelperTests, BlockSizesAndEdgesFollowTheFormat)
{
    const struct { TextureFormat format; int width, height; size_t bytes; } cases[] = {
        {34, 8, 4, 16}, {35, 8, 4, 16}, {41, 8, 4, 16}, {46, 8, 4, 16}, {36, 8, 4, 32}, {47, 8, 4, 32}, {44, 8, 4, 32},
        {49, 10, 5, 32}, {53, 24, 12, 32}, {59, 13, 1, 32}, {50, 6, 12, 32}};
    for (const auto& c : cases)
    {
        const std::vector<uint8_t> source = Numbered(c.bytes);
        std::vector<uint8_t> destination(c.bytes, 0xEE);
        CopyBlockImageIntoLargerImage(c.format, source.data(), c.width, c.height, destination.data(), c.width,
            c.height, 1, source.size());
        EXPECT_EQ(destination, source) << c.format;
    }
}

TEST(GraphicsHelperTests, BlockSourceLargerThanTheDestinationIsCut)
{
    // 12×4 DXT1 (3 blocks) into 8×8 (2×2 blocks): exactly sized buffers.
    const std::vector<uint8_t> source = Numbered(24);
    std::vector<uint8_t> destination(32, 0xEE);
    CopyBlockImageIntoLargerImage(kTexFormatDXT1, source.data(), 12, 4, destination.data(), 8, 8, 1, source.size());
    EXPECT_EQ(std::memcmp(destination.data(), source.data(), 16), 0);
    EXPECT_EQ(destination[16], 0);
    EXPECT_EQ(destination[31], 0);
    // More block rows than the destination has.
    const std::vector<uint8_t> tall = Numbered(8 * 3);
    std::vector<uint8_t> small(8, 0xEE);
    CopyBlockImageIntoLargerImage(kTexFormatDXT1, tall.data(), 4, 12, small.data(), 4, 4, 1, tall.size());
    EXPECT_EQ(std::memcmp(small.data(), tall.data(), 8), 0);
}

TEST(GraphicsHelperTests, BlockSourceShortOfItsBlocksIsZeroFilled)
{
    // 6×6 of format 45 is stored in 18 bytes: the first two blocks and two bytes of the third.
    const std::vector<uint8_t> source = Numbered(18);
    std::vector<uint8_t> destination(32, 0xEE);
    CopyBlockImageIntoLargerImage(kTexFormatETC2_RGB, source.data(), 6, 6, destination.data(), 8, 8, 0, source.size());
    EXPECT_EQ(std::memcmp(destination.data(), source.data(), 16), 0);
    for (size_t i = 16; i < 32; ++i)
        EXPECT_EQ(destination[i], 0) << i;
}

TEST(GraphicsHelperTests, PadImageRepeatsTheLastColumnAndRow)
{
    // 2×2 valid pixels of a 4×3 Alpha8 image.
    std::vector<uint8_t> pixels = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0};
    ImageReference image(4, 3, 4, kTexFormatAlpha8, pixels.data());
    PadImageByEdgeReplication(image, 2, 2);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{1, 2, 2, 2, 3, 4, 4, 4, 3, 4, 4, 4}));
    // Equal sizes change nothing.
    std::vector<uint8_t> full = Numbered(4 * 3);
    const std::vector<uint8_t> before = full;
    ImageReference fullImage(4, 3, 4, kTexFormatAlpha8, full.data());
    PadImageByEdgeReplication(fullImage, 4, 3);
    EXPECT_EQ(full, before);
}

TEST(GraphicsHelperTests, PadImageClampsASourceLargerThanTheImage)
{
    // An 8×2 source in a 4×4 RGBA32 image: exactly sized buffer.
    std::vector<uint8_t> pixels = Numbered(4 * 4 * 4);
    const std::vector<uint8_t> before = pixels;
    ImageReference image(4, 4, 16, kTexFormatRGBA32, pixels.data());
    PadImageByEdgeReplication(image, 8, 2);
    EXPECT_EQ(std::memcmp(pixels.data(), before.data(), 32), 0);
    EXPECT_EQ(std::memcmp(&pixels[32], &before[16], 16), 0);
    EXPECT_EQ(std::memcmp(&pixels[48], &before[16], 16), 0);
    // Taller than the image: every row is valid, only the columns are extended.
    std::vector<uint8_t> tall = Numbered(4 * 4 * 4);
    const std::vector<uint8_t> tallBefore = tall;
    ImageReference tallImage(4, 4, 16, kTexFormatRGBA32, tall.data());
    PadImageByEdgeReplication(tallImage, 3, 9);
    for (int y = 0; y < 4; ++y)
    {
        EXPECT_EQ(std::memcmp(&tall[y * 16], &tallBefore[y * 16], 12), 0) << y;
        EXPECT_EQ(std::memcmp(&tall[y * 16 + 12], &tallBefore[y * 16 + 8], 4), 0) << y;
    }
}
