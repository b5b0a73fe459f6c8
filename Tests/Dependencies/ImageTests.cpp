/*
 * Checks the image libraries by pushing small known pixels through them and comparing what comes
 * back. PNG and ASTC must return the input exactly, JPEG only within a small error, and the
 * resampler must produce averages worked out by hand; a damaged PNG must be refused. The PNG and
 * JPEG round trips share one generated gradient, while the ASTC and resize tests build their own
 * input. Rows are tightly packed, which is what a row stride of 0 tells the PNG, JPEG and resize
 * calls.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <astcenc.h>
#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>

// The one place that compiles the resampler, as the engine will in its texture code.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

namespace
{
// An RGBA image whose every channel varies across it, so a swapped channel, a
// flipped row or a shifted column changes the result.
std::vector<uint8_t> GradientRgba(int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            // Red runs from 0 to 255 across the width and green down the height, so both sizes
            // must be at least 2 or the divisor is 0. With a width of 16, column 7 gives 7 * 255 /
            // 15 = 119 and column 15 gives 255.
            p[0] = static_cast<uint8_t>(x * 255 / (width - 1));
            p[1] = static_cast<uint8_t>(y * 255 / (height - 1));
            p[2] = static_cast<uint8_t>((x + y) * 127 / (width + height - 2));
            p[3] = 255;
        }
    return pixels;
}
}

TEST(PngTests, EncodeDecodeRoundTrip)
{
    const int width = 16, height = 8;
    const std::vector<uint8_t> pixels = GradientRgba(width, height);

    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer the call only reports the size needed; the second call encodes into a vector
    // of that size and writes back the byte count used.
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
    std::vector<uint8_t> encoded(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, encoded.data(), &size, 0, pixels.data(), 0, nullptr));
    ASSERT_GT(size, 8u);
    EXPECT_EQ(png_sig_cmp(encoded.data(), 0, 8), 0);

    png_image decoded = {};
    decoded.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&decoded, encoded.data(), size)) << decoded.message;
    EXPECT_EQ(decoded.width, static_cast<png_uint_32>(width));
    EXPECT_EQ(decoded.height, static_cast<png_uint_32>(height));
    // The output format is chosen between the header read and the pixel read, because
    // PNG_IMAGE_SIZE and the final conversion both depend on it.
    decoded.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> output(PNG_IMAGE_SIZE(decoded));
    ASSERT_TRUE(png_image_finish_read(&decoded, nullptr, output.data(), 0, nullptr)) << decoded.message;
    EXPECT_EQ(output, pixels);
}

TEST(PngTests, RefusesDamagedData)
{
    // The eight signature bytes and the chunk length of 13 are valid, but the chunk type reads
    // IHDX and the data stops there, so the refusal has to come from the chunk parsing and not
    // from the signature check.
    const uint8_t notPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'X'};
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_FALSE(png_image_begin_read_from_memory(&image, notPng, sizeof(notPng)));
    EXPECT_NE(image.warning_or_error & PNG_IMAGE_ERROR, 0u);
    png_image_free(&image);
}

TEST(JpegTests, EncodeDecodeRoundTrip)
{
    const int width = 32, height = 16;
    const std::vector<uint8_t> pixels = GradientRgba(width, height);

    tjhandle compressor = tjInitCompress();
    ASSERT_NE(compressor, nullptr);
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    // 4:4:4 sampling keeps colour at full resolution; sharing chroma between pixels would add to
    // the error bounded below. The null buffer makes the library allocate one, which tjFree
    // releases.
    ASSERT_EQ(tjCompress2(compressor, pixels.data(), width, 0, height, TJPF_RGBA, &jpeg, &jpegSize, TJSAMP_444, 95, 0), 0)
        << tjGetErrorStr2(compressor);
    tjDestroy(compressor);

    tjhandle decompressor = tjInitDecompress();
    ASSERT_NE(decompressor, nullptr);
    int decodedWidth = 0, decodedHeight = 0, subsampling = 0, colorspace = 0;
    ASSERT_EQ(tjDecompressHeader3(decompressor, jpeg, jpegSize, &decodedWidth, &decodedHeight, &subsampling, &colorspace), 0);
    EXPECT_EQ(decodedWidth, width);
    EXPECT_EQ(decodedHeight, height);
    EXPECT_EQ(subsampling, TJSAMP_444);
    std::vector<uint8_t> output(pixels.size());
    ASSERT_EQ(tjDecompress2(decompressor, jpeg, jpegSize, output.data(), width, 0, height, TJPF_RGBA, 0), 0)
        << tjGetErrorStr2(decompressor);
    tjDestroy(decompressor);
    tjFree(jpeg);

    // Lossy, but at quality 95 a smooth gradient comes back within a few levels.
    int worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(output[i]) - int(pixels[i])));
    EXPECT_LE(worst, 6);
}

TEST(AstcTests, SolidColourBlockComesBackExact)
{
    astcenc_config config;
    ASSERT_EQ(astcenc_config_init(ASTCENC_PRF_LDR, 4, 4, 1, ASTCENC_PRE_FAST, 0, &config), ASTCENC_SUCCESS);
    astcenc_context* context = nullptr;
    ASSERT_EQ(astcenc_context_alloc(&config, 1, &context), ASTCENC_SUCCESS);

    const uint8_t colour[4] = {200, 100, 30, 255};
    std::vector<uint8_t> texels(4 * 4 * 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = colour[i % 4];
    void* inputSlices[] = {texels.data()};
    astcenc_image input = {4, 4, 1, ASTCENC_TYPE_U8, inputSlices};
    const astcenc_swizzle swizzle = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    uint8_t block[16] = {};
    ASSERT_EQ(astcenc_compress_image(context, &input, &swizzle, block, sizeof(block), 0), ASTCENC_SUCCESS);

    astcenc_block_info info;
    ASSERT_EQ(astcenc_get_block_info(context, block, &info), ASTCENC_SUCCESS);
    // A constant block stores one colour for its whole footprint, which is how these texels can
    // come back without loss.
    EXPECT_TRUE(info.is_constant_block);
    EXPECT_FALSE(info.is_error_block);

    std::vector<uint8_t> output(texels.size(), 0);
    void* outputSlices[] = {output.data()};
    astcenc_image decoded = {4, 4, 1, ASTCENC_TYPE_U8, outputSlices};
    ASSERT_EQ(astcenc_decompress_image(context, block, sizeof(block), &decoded, &swizzle, 0), ASTCENC_SUCCESS);
    EXPECT_EQ(output, texels);
    astcenc_context_free(context);
}

TEST(StbImageResizeTests, HalvesRampWithExactAverages)
{
    // Each output texel is the mean of a 2x2 quad: (r, r+8, r+32, r+40) -> r+20.
    uint8_t ramp[4 * 4];
    for (int i = 0; i < 16; ++i)
        ramp[i] = static_cast<uint8_t>(i * 8);
    uint8_t half[2 * 2] = {};
    ASSERT_TRUE(stbir_resize_uint8_generic(ramp, 4, 4, 0, half, 2, 2, 0, 1, STBIR_ALPHA_CHANNEL_NONE, 0,
        STBIR_EDGE_CLAMP, STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR, nullptr));
    // The quads start at texels 0, 2, 8 and 10, which hold 0, 16, 64 and 80; adding 20 to each
    // gives these values.
    const uint8_t expected[4] = {20, 36, 84, 100};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(half[i], expected[i]) << "texel " << i;
}
