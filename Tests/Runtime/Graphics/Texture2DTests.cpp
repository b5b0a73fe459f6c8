/*
 * Checks how a Texture2D takes its size, format and pixels, either from InitTexture's arguments or
 * from an encoded image. Each test builds a texture in place, initialises it and reads the result
 * back through the getters, GetPixelRGBA and the raw bytes. The image tests initialise with
 * another size first, so the size they read afterwards has to come from the decoded file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>


#include "Runtime/Graphics/Texture2D.h"
#include "Tests/Runtime/Graphics/ImageFileFixtures.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// RGBA rows, top row first; no gAMA chunk, so the bytes load as they are.
std::vector<uint8_t> EncodePNG(int width, int height, const std::vector<uint8_t>& rgba)
{
    return ImageFileFixtures::MakePNG(width, height, rgba);
}
}

TEST(Texture2DTests, InitialisingChecksTheSizeAndTheFormat)
{
    struct Row
    {
        int width;
        int height;
        TextureFormat format;
        const char* error;  // null: accepted
    };
    // The rows sit on the edges of the accepted range: 0 x 0 passes, and 16384 is accepted where
    // 16385 is refused.
    const Row rows[] = {
        {76, 76, kTexFormatARGB32, nullptr},
        {0, 0, kTexFormatARGB32, nullptr},
        {16384, 1, kTexFormatAlpha8, nullptr},
        {16385, 4, kTexFormatARGB32, "Texture has out of range width / height"},
        {4, -1, kTexFormatARGB32, "Texture has out of range width / height"},
        {4, 4, 0, "TextureFormat is invalid!"},
        {4, 4, 9999, "TextureFormat is invalid!"},
    };
    for (const Row& row : rows)
    {
        Texture2D texture(kMemTexture);
        LogCapture log;
        const bool accepted = texture.InitTexture(row.width, row.height, row.format, 0, 1, 1);
        EXPECT_EQ(row.error == nullptr, accepted) << row.width << " x " << row.height << " format " << row.format;
        if (row.error != nullptr)
        {
            EXPECT_EQ(1u, log.CountContaining(row.error));
            // A refused call leaves a new texture at width 0.
            EXPECT_EQ(0, texture.GetWidth());
            continue;
        }
        EXPECT_EQ(row.width, texture.GetWidth());
        EXPECT_EQ(row.height, texture.GetHeight());
        EXPECT_EQ(row.format, texture.GetTextureFormat());
        // The storage is a single level without mips: 76 x 76 at 4 bytes per pixel gives 23104.
        EXPECT_EQ((size_t)row.width * row.height * TextureFormatBytesPerPixel(row.format),
            texture.GetRawImageDataSize());
    }
}

TEST(Texture2DTests, APNGTakesItsSizeAndPixelsBottomRowFirst)
{
    const std::vector<uint8_t> rgba = {
        255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,  // top row
        255, 255, 255, 255, 0, 0, 0, 255, 10, 20, 30, 128};
    const std::vector<uint8_t> png = EncodePNG(3, 2, rgba);
    Texture2D texture(kMemTexture);
    ASSERT_TRUE(texture.InitTexture(76, 76, kTexFormatARGB32, 0, 1, 1));
    ASSERT_TRUE(texture.LoadImageFromMemory(png.data(), png.size()));
    EXPECT_EQ(3, texture.GetWidth());
    EXPECT_EQ(2, texture.GetHeight());
    EXPECT_EQ(kTexFormatARGB32, texture.GetTextureFormat());
    EXPECT_EQ(24u, texture.GetRawImageDataSize());
    EXPECT_EQ(0xff0000ffu, texture.GetPixelRGBA(0, 1));
    EXPECT_EQ(0x0000ffffu, texture.GetPixelRGBA(2, 1));
    EXPECT_EQ(0xffffffffu, texture.GetPixelRGBA(0, 0));
    // Red is packed into the top byte, so 10, 20, 30, 128 becomes 0x0a141e80. This third pixel of
    // the bottom row starts at raw byte 2 x 4 = 8.
    EXPECT_EQ(0x0a141e80u, texture.GetPixelRGBA(2, 0));
    // ARGB32 keeps alpha first.
    EXPECT_EQ(128, texture.GetRawImageData()[8]);
    // Column 3 is just past the 3-pixel row and reads as 0.
    EXPECT_EQ(0u, texture.GetPixelRGBA(3, 0));
}

TEST(Texture2DTests, AJPEGDecodesIntoTheTexture)
{
    const std::vector<uint8_t> jpeg = ImageFileFixtures::FlatJPEG(8, 4, 200, 200, 200);
    Texture2D texture(kMemTexture);
    ASSERT_TRUE(texture.InitTexture(2, 2, kTexFormatRGB24, 0, 1, 1));
    ASSERT_TRUE(texture.LoadImageFromMemory(jpeg.data(), jpeg.size()));
    EXPECT_EQ(8, texture.GetWidth());
    EXPECT_EQ(4, texture.GetHeight());
    EXPECT_EQ(kTexFormatRGB24, texture.GetTextureFormat());
    const uint32_t pixel = texture.GetPixelRGBA(5, 2);
    // JPEG is lossy, so the grey may drift by up to 2.
    EXPECT_NEAR(200, (int)(pixel >> 24), 2);
    // RGB24 stores no alpha, and the pixel reads as fully opaque.
    EXPECT_EQ(0xffu, pixel & 0xff);
}

