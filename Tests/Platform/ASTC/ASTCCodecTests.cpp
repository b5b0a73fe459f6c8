/*
 * Checks the decoding of whole ASTC levels in two ways: with constant-colour blocks whose texels
 * are known beforehand, and with a gradient that the astcenc library compresses and also decodes
 * for comparison. The first shows errors in sizes, cut-off edge blocks and writes past the end;
 * the second shows errors in block order and library settings. The other tests cover input that
 * must be refused with the output left untouched, and the text printed for an internal error.
 */
#include "Platform/ASTC/ASTCCodec.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include <astcenc.h>
#include <gtest/gtest.h>

#include "Runtime/Core/LogAssert.h"

namespace
{
// R, G, B, A = FFFF, 0000, 8080, FFFF: one colour for the whole block.
std::vector<uint8_t> VoidExtentBlocks(size_t count)
{
    const uint8_t block[16] = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x80, 0xFF, 0xFF};
    std::vector<uint8_t> bytes;
    // All blocks are alike, so swapped blocks would go unnoticed with this data; the gradient is
    // there to show them.
    for (size_t i = 0; i < count; ++i)
        bytes.insert(bytes.end(), block, block + 16);
    return bytes;
}

// The hook is a plain function without state, so it collects its text here. A test clears it
// before installing the hook.
std::string g_Console;
int CaptureConsole(int, const char* format, va_list args)
{
    char line[256];
    // Output is cut to 255 characters and always terminated, so a longer line would arrive
    // shortened.
    vsnprintf(line, sizeof(line), format, args);
    g_Console += line;
    return 0;
}

// Compresses a gradient with the library itself, for a decode to compare against.
std::vector<uint8_t> EncodeGradient(int footprint, int width, int height)
{
    astcenc_config config;
    EXPECT_EQ(astcenc_config_init(ASTCENC_PRF_LDR, footprint, footprint, 1, ASTCENC_PRE_FASTEST, 0, &config), ASTCENC_SUCCESS);
    astcenc_context* context = nullptr;
    EXPECT_EQ(astcenc_context_alloc(&config, 1, &context), ASTCENC_SUCCESS);
    std::vector<uint8_t> texels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &texels[(static_cast<size_t>(y) * width + x) * 4];
            // Dividing by width - 1 lets the last column reach 255: for width 30, x = 29 gives 29
            // * 255 / 29. Width and height must therefore be at least 2.
            p[0] = static_cast<uint8_t>(x * 255 / (width - 1));
            p[1] = static_cast<uint8_t>(y * 255 / (height - 1));
            // The product wraps at 256: x = 29 and y = 16 give 464, which is stored as 208.
            p[2] = static_cast<uint8_t>((x * y) & 0xFF);
            p[3] = static_cast<uint8_t>(255 - x);
        }
    void* slices[] = {texels.data()};
    astcenc_image image = {static_cast<unsigned>(width), static_cast<unsigned>(height), 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle swizzle = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    // The compressor succeeds only if this buffer is large enough, so the size calculation is
    // tested here too. For 30 x 17 at footprint 4 it is 8 * 5 blocks, or 640 bytes.
    std::vector<uint8_t> blocks(ASTCLevelBytes(footprint, width, height));
    EXPECT_EQ(astcenc_compress_image(context, &image, &swizzle, blocks.data(), blocks.size(), 0), ASTCENC_SUCCESS);
    astcenc_context_free(context);
    return blocks;
}

// Gives the reference result. It calls the library itself and not ASTCDecodeLevel, which would
// otherwise be compared with itself. Profile and channel order match those of EncodeGradient.
std::vector<uint8_t> DecodeDirectly(int footprint, const std::vector<uint8_t>& blocks, int width, int height)
{
    astcenc_config config;
    EXPECT_EQ(astcenc_config_init(ASTCENC_PRF_LDR, footprint, footprint, 1, ASTCENC_PRE_FASTEST,
                  ASTCENC_FLG_DECOMPRESS_ONLY, &config), ASTCENC_SUCCESS);
    astcenc_context* context = nullptr;
    EXPECT_EQ(astcenc_context_alloc(&config, 1, &context), ASTCENC_SUCCESS);
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    void* slices[] = {out.data()};
    astcenc_image image = {static_cast<unsigned>(width), static_cast<unsigned>(height), 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle swizzle = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    EXPECT_EQ(astcenc_decompress_image(context, blocks.data(), blocks.size(), &image, &swizzle, 0), ASTCENC_SUCCESS);
    astcenc_context_free(context);
    return out;
}
}

TEST(ASTCCodecTests, DecodesVoidExtentBlocksOfEveryFootprint)
{
    for (int footprint : {4, 5, 6, 8, 10, 12})
    {
        // Both sizes need two blocks with the second one only partly used. Footprint 4 gives 5 x 7
        // texels, so 2 * 2 blocks or 64 bytes.
        const int width = footprint + 1, height = footprint * 2 - 1;
        const std::vector<uint8_t> blocks = VoidExtentBlocks(4);
        ASSERT_EQ(ASTCLevelBytes(footprint, width, height), blocks.size());
        // The eight extra bytes are a guard: texels of a block that lie outside the image must be
        // dropped, not written.
        std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4 + 8, 0xCD);
        ASSERT_TRUE(ASTCDecodeLevel(footprint, blocks.data(), blocks.size(), width, height, out.data())) << footprint;
        for (int i = 0; i < width * height; ++i)
        {
            // The 16-bit channels come down to 8 bits: 8080 hex is 128 * 257, so it becomes 128.
            ASSERT_EQ(out[i * 4], 255) << footprint;
            ASSERT_EQ(out[i * 4 + 1], 0) << footprint;
            ASSERT_EQ(out[i * 4 + 2], 128) << footprint;
            ASSERT_EQ(out[i * 4 + 3], 255) << footprint;
        }
        for (size_t i = static_cast<size_t>(width) * height * 4; i < out.size(); ++i)
            EXPECT_EQ(out[i], 0xCD);
    }
}

TEST(ASTCCodecTests, MatchesTheLibrarysOwnDecode)
{
    for (int footprint : {4, 6, 12})
    {
        // 17 is a multiple of none of these footprints, so the bottom row of blocks is always cut.
        const std::vector<uint8_t> blocks = EncodeGradient(footprint, 30, 17);
        std::vector<uint8_t> out(30 * 17 * 4);
        ASSERT_TRUE(ASTCDecodeLevel(footprint, blocks.data(), blocks.size(), 30, 17, out.data()));
        EXPECT_EQ(out, DecodeDirectly(footprint, blocks, 30, 17)) << footprint;
        // The context is reset between images: a second decode gives the same.
        std::vector<uint8_t> again(out.size());
        ASSERT_TRUE(ASTCDecodeLevel(footprint, blocks.data(), blocks.size(), 30, 17, again.data()));
        EXPECT_EQ(again, out);
    }
}

TEST(ASTCCodecTests, RefusesWhatItCannotDecode)
{
    const std::vector<uint8_t> blocks = VoidExtentBlocks(4);
    std::vector<uint8_t> out(8 * 8 * 4, 0xCD);
    EXPECT_FALSE(ASTCDecodeLevel(3, blocks.data(), blocks.size(), 4, 4, out.data()));
    EXPECT_FALSE(ASTCDecodeLevel(7, blocks.data(), blocks.size(), 4, 4, out.data()));
    // 8 x 8 texels at footprint 4 need 64 bytes, and one is missing.
    EXPECT_FALSE(ASTCDecodeLevel(4, blocks.data(), blocks.size() - 1, 8, 8, out.data()));
    EXPECT_FALSE(ASTCDecodeLevel(4, blocks.data(), blocks.size(), 0, 8, out.data()));
    // The stated size is right, so only a check of the pointer itself can refuse this.
    EXPECT_FALSE(ASTCDecodeLevel(4, nullptr, 64, 8, 8, out.data()));
    // All refused calls shared this buffer, so one comparison shows that none of them wrote to it.
    EXPECT_EQ(out, std::vector<uint8_t>(8 * 8 * 4, 0xCD));
    EXPECT_FALSE(ASTCIsSupportedFootprint(3));
    EXPECT_TRUE(ASTCIsSupportedFootprint(10));
    EXPECT_EQ(ASTCLevelBytes(5, 5, 5), 16u);
    // 13 texels at footprint 12 round up to two blocks each way: 4 * 16 bytes.
    EXPECT_EQ(ASTCLevelBytes(12, 13, 13), 64u);
    EXPECT_EQ(ASTCLevelBytes(4, 0, 4), 0u);
}

TEST(ASTCCodecTests, InternalErrorsPrintTheirSite)
{
    g_Console.clear();
    SetConsolePrintHook(CaptureConsole);
    ASTCencInternalError("Platform/ASTC/ASTCCodec.cpp", 42);
    // The hook applies to the whole process, so it is removed before anything else prints.
    SetConsolePrintHook(nullptr);
    EXPECT_EQ(g_Console, "ASTCenc: Internal error: File=Platform/ASTC/ASTCCodec.cpp Line=42\n");
}
