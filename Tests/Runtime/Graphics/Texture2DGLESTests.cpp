/*
 * Drives Texture2D and the upload functions beneath it against an OpenGL ES device and compares
 * what GL holds with the bytes that went in. The tests on textures get them from Make, which
 * records them for TearDown, fill the raw image data, upload, and then look at the GL side through
 * the texture ID. Some tests first switch entries of the graphics caps, which decide the format
 * that goes up. The object model lasts for the whole suite and the device for one test, and
 * textures have to be deleted before the device is torn down.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/gles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/gles/TextureUploadGLES.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/Runtime/GfxDevice/GLESDeviceFixture.h"
#include "Tests/Runtime/GfxDevice/GLTextureReadback.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace
{
// The texture classes over the OpenGL ES device on Mesa.
class Texture2DGLESTests : public GLESDeviceFixture
{
protected:
    static void SetUpTestSuite() { StartObjectModel(); }
    static void TearDownTestSuite() { StopObjectModel(); }

    void SetUp() override { StartDevice(3); }
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DeleteObject(texture);
        m_Textures.clear();
        GLESDeviceFixture::TearDown();
    }

    // The texture is recorded before InitTexture runs, so one whose setup fails is still deleted.
    // The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value; after a failure the texture is returned all the same.
    Texture2D* Make(int width, int height, TextureFormat format, int flags)
    {
        Texture2D* texture = Texture2D::CreateFromCode();
        m_Textures.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(width, height, format, flags, 1, -1));
        return texture;
    }

    std::vector<Texture2D*> m_Textures;
};
} // namespace

TEST_F(Texture2DGLESTests, AnRGBATextureReadsBackLevelByLevel)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32, Texture2D::kMipmapMask);
    uint8_t* pixels = texture->GetRawImageData();
    // Steps of 7 make neighbouring bytes differ, so a shifted row or level shows: 3, 10, 17 and so
    // on, with byte 36 at 255 and byte 37 wrapping to 6.
    for (size_t i = 0; i < texture->GetRawImageDataSize(); ++i)
        pixels[i] = uint8_t(i * 7 + 3);
    // Copied before the upload, so the comparison does not depend on what the upload does with the
    // texture's own buffer.
    const std::vector<uint8_t> stored(pixels, pixels + texture->GetRawImageDataSize());
    texture->UploadTexture(false);
    size_t offset = 0;
    // The levels are 4, 2 and 1 texels wide and take 64, 16 and 4 bytes, so offset goes 0, 64, 80.
    for (int level = 0; level < 3; ++level)
    {
        const int size = 4 >> level;
        const std::vector<uint8_t> read = ReadGLTextureLevel(texture->GetTextureID(), level, size, size);
        EXPECT_EQ(std::vector<uint8_t>(stored.begin() + offset, stored.begin() + offset + read.size()), read)
            << "level " << level;
        offset += read.size();
    }
}

TEST_F(Texture2DGLESTests, AnARGBTextureIsConvertedOnTheWayUp)
{
    Texture2D* texture = Make(2, 2, kTexFormatARGB32, 0);
    // Alpha comes first in each stored texel: {255, 10, 20, 30} has to read back as {10, 20, 30,
    // 255}. The four alphas differ, so a swap between texels would show too.
    const uint8_t argb[16] = {255, 10, 20, 30, 128, 40, 50, 60, 0, 70, 80, 90, 64, 100, 110, 120};
    std::memcpy(texture->GetRawImageData(), argb, sizeof(argb));
    texture->UploadTexture(false);
    const std::vector<uint8_t> expected = {10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0, 100, 110, 120, 64};
    EXPECT_EQ(expected, ReadGLTextureLevel(texture->GetTextureID(), 0, 2, 2));
}

TEST_F(Texture2DGLESTests, ASubRectangleReplacesOnlyItsTexelsConvertedLikeTheWholeTexture)
{
    Texture2D* texture = Make(4, 4, kTexFormatAlpha8, 0);
    std::memset(texture->GetRawImageData(), 7, texture->GetRawImageDataSize());
    texture->UploadTexture(false);
    // The channel the whole upload put the alpha bytes in (alpha, or red
    // behind a swizzle where the GPU keeps one-channel textures).
    const std::vector<uint8_t> whole = ReadGLTextureLevel(texture->GetTextureID(), 0, 4, 4);
    // The readback has four bytes a texel, so the search through the first texel finds where the 7
    // went. If no channel holds it, channel ends at 4 and the assert stops the test before it is
    // used as an index.
    int channel = 0;
    while (channel < 4 && whole[size_t(channel)] != 7)
        ++channel;
    ASSERT_LT(channel, 4);
    // Three bytes a row: rows of an alpha texture need not be 4-byte aligned.
    const uint8_t rect[6] = {10, 20, 30, 40, 50, 60};
    // The rectangle starts at x 1, y 2 and is three wide and two high, so it reaches the last
    // column and the last row.
    GetGfxDevice().UploadTextureSubData2D(texture->GetTextureID(), rect, sizeof(rect), 0, 1, 2, 3, 2,
        kTexFormatAlpha8, 0);
    const std::vector<uint8_t> read = ReadGLTextureLevel(texture->GetTextureID(), 0, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // For texel (2, 3) this is (3 * 4 + 2) * 4 = 56 plus the channel, and the expected
            // value is rect[1 * 3 + 1], which is 50.
            const size_t at = (size_t(y) * 4 + size_t(x)) * 4 + size_t(channel);
            const bool inside = x >= 1 && x < 4 && y >= 2 && y < 4;
            EXPECT_EQ(inside ? rect[(y - 2) * 3 + (x - 1)] : 7, read[at]) << x << ", " << y;
        }
    // Too few bytes for the rectangle, or a texture the device never made: nothing goes up.
    GetGfxDevice().UploadTextureSubData2D(texture->GetTextureID(), rect, 2, 0, 0, 0, 3, 2, kTexFormatAlpha8, 0);
    GetGfxDevice().UploadTextureSubData2D(TextureID(987654), rect, sizeof(rect), 0, 0, 0, 3, 2, kTexFormatAlpha8, 0);
    // Compared with the readback taken after the good update, so neither call may have changed a
    // texel inside or outside the earlier rectangle.
    EXPECT_EQ(read, ReadGLTextureLevel(texture->GetTextureID(), 0, 4, 4));
}

TEST_F(Texture2DGLESTests, AnUnsupportedBlockFormatIsDecodedAfterOneWarning)
{
    // Cleared before the upload, because that is when the texture picks between passing the block
    // on and decoding it.
    GetGraphicsCaps().supportsTextureFormat[kTexFormatETC2_RGB] = false;
    Texture2D* texture = Make(4, 4, kTexFormatETC2_RGB, 0);
    // T mode: colour 1 (221, 0, 0) at pixel (0, 0), 130 grey at (1, 0).
    const uint8_t block[8] = {0xF9, 0x00, 0x88, 0x83, 0x00, 0x10, 0x00, 0x10};
    std::memcpy(texture->GetRawImageData(), block, sizeof(block));
    s_Console.clear();
    // The hook is set for the upload alone. Since the whole captured text is compared, a second
    // warning would fail the test as surely as a wrong one.
    SetConsolePrintHook(Capture);
    texture->UploadTexture(false);
    SetConsolePrintHook(nullptr);
    EXPECT_EQ("WARNING: ETC2 texture format is not supported, decompressing texture\n", s_Console);
    const std::vector<uint8_t> read = ReadGLTextureLevel(texture->GetTextureID(), 0, 4, 4);
    EXPECT_EQ((std::vector<uint8_t>{221, 0, 0, 255}), std::vector<uint8_t>(read.begin(), read.begin() + 4));
    EXPECT_EQ((std::vector<uint8_t>{130, 130, 130, 255}), std::vector<uint8_t>(read.begin() + 4, read.begin() + 8));
}

TEST_F(Texture2DGLESTests, SamplerSettingsShowInTheGLTexture)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32, Texture2D::kMipmapMask);
    texture->UploadTexture(false);
    // Both modes are set after the upload, so the setters have to reach a GL texture that already
    // exists.
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    glBindTexture(GL_TEXTURE_2D, GetGLTextureName(texture->GetTextureID()));
    GLint minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    // The texture has mip levels, so point filtering shows up as the mipmapped minification mode.
    // Magnification has no mipmapped modes in GL.
    EXPECT_EQ(GL_NEAREST_MIPMAP_NEAREST, minFilter);
    EXPECT_EQ(GL_NEAREST, magFilter);
    EXPECT_EQ(GL_CLAMP_TO_EDGE, wrapS);
    EXPECT_EQ(GL_CLAMP_TO_EDGE, wrapT);
    texture->SetFilterMode(2);
    // Bound again because the query reads whatever texture is bound at that moment, and the setter
    // may have changed the binding.
    glBindTexture(GL_TEXTURE_2D, GetGLTextureName(texture->GetTextureID()));
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(GL_LINEAR_MIPMAP_LINEAR, minFilter);
}

TEST_F(Texture2DGLESTests, DeletingTheTextureFreesItsGLName)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32, 0);
    texture->UploadTexture(false);
    // Kept from before the unload: afterwards the lookup gives 0, and GL could no longer be asked
    // about the old name.
    const GLuint name = GetGLTextureName(texture->GetTextureID());
    ASSERT_NE(0u, name);
    EXPECT_TRUE(glIsTexture(name));
    texture->UnloadFromGfxDevice(true);
    EXPECT_EQ(0u, GetGLTextureName(texture->GetTextureID()));
    EXPECT_FALSE(glIsTexture(name));
}

TEST_F(Texture2DGLESTests, UploadFormatsFollowTheDevicesTables)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The caps are set by hand so that the expected formats do not depend on the GPU the test runs
    // on.
    caps.supportsTextureFormat[kTexFormatBGRA32] = false;
    caps.supportsTextureFormat[kTexFormatETC2_RGB] = false;
    caps.supportsTextureFormat[kTexFormatARGBFloat] = false;
    caps.supportsTextureFormat[kTexFormatRGBAFloat] = true;
    const struct
    {
        int format;
        int expected;
    } cases[] = {{kTexFormatARGB32, kTexFormatRGBA32}, {kTexFormatARGB4444, kTexFormatRGBA4444},
        {kTexFormatBGR24, kTexFormatRGB24}, {kTexFormatBGRA32, kTexFormatRGBA32},
        {kTexFormatETC2_RGB, kTexFormatRGBA32}, {kTexFormatARGBFloat, kTexFormatRGBAFloat},
        {kTexFormatRGBA32, kTexFormatRGBA32}, {kTexFormatRGB565, kTexFormatRGB565}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, GetUploadFormat(c.format)) << c.format;
    // The same input now follows its cap: BGRA32 stays as it is once supported, and ARGBFloat
    // drops to RGBA32 when RGBAFloat is not available either.
    caps.supportsTextureFormat[kTexFormatBGRA32] = true;
    EXPECT_EQ(kTexFormatBGRA32, GetUploadFormat(kTexFormatBGRA32));
    caps.supportsTextureFormat[kTexFormatRGBAFloat] = false;
    EXPECT_EQ(kTexFormatRGBA32, GetUploadFormat(kTexFormatARGBFloat));
}
