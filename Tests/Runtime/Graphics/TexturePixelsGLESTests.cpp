/*
 * Moves pixels between CPU memory and a GLES device in both directions and compares colours.
 * Cubemaps and volumes are filled in memory, uploaded, and read back one face or slice at a time
 * through a temporary framebuffer. The ReadPixels cases go the other way: they paint the back
 * buffer with known colours, read it into a texture and look at the texture's memory. Objects made
 * on the way are handed to Keep, which leaves their deletion to TearDown.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/gles/FramebufferCacheGLES.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Tests/Runtime/GfxDevice/GLESDeviceFixture.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace
{
// Cube faces, volume slices and read-back of the back buffer on Mesa.
class TexturePixelsGLESTests : public GLESDeviceFixture
{
protected:
    static void SetUpTestSuite() { StartObjectModel(); }
    static void TearDownTestSuite() { StopObjectModel(); }

    void SetUp() override { StartDevice(3); }
    void TearDown() override
    {
        // The objects are deleted before the base fixture's teardown, so their GL textures are
        // released ahead of whatever that teardown does to the device.
        for (Object* object : m_Objects)
            DeleteObject(object);
        m_Objects.clear();
        GLESDeviceFixture::TearDown();
    }

    // Takes over the deletion of the object and returns the same pointer, so a creation call can
    // be wrapped in place. The caller must not delete it as well.
    template<class T>
    T* Keep(T* object)
    {
        m_Objects.push_back(object);
        return object;
    }

    // One texel of a layer or face attached to a framebuffer of its own.
    static std::vector<uint8_t> ReadAttached(void (*attach)(GLuint, int), GLuint name, int layer, int width, int height)
    {
        // The current binding is remembered and put back at the end, so reading a layer leaves the
        // caller's framebuffer bound.
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        attach(name, layer);
        // At four bytes per pixel each row is a multiple of four bytes, so GL's default pack
        // alignment adds no padding and this size is exact.
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
        EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        glDeleteFramebuffers(1, &framebuffer);
        return pixels;
    }

    // The back buffer: its bottom half red, its top half (0, 64, 255).
    static void ClearBackBufferHalves()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glEnable(GL_SCISSOR_TEST);
        // glClear obeys the scissor rectangle but not the viewport, so two scissored clears paint
        // the halves without drawing. GL counts rows from the bottom, which makes y 0 the red
        // half.
        glScissor(0, 0, kSize, kSize / 2);
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glScissor(0, kSize / 2, kSize, kSize / 2);
        glClearColor(0.0f, 64 / 255.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // Left enabled, the scissor would also cut later clears and draws to the top half.
        glDisable(GL_SCISSOR_TEST);
    }

    // Objects given to Keep, owned by the fixture until TearDown.
    std::vector<Object*> m_Objects;
};

// Six distinct opaque colours, so a swapped face shows up at once. The volume slices use the first
// four.
const uint8_t kFaceColours[6][4] = {
    {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
} // namespace

TEST_F(TexturePixelsGLESTests, CubeFacesArriveInFaceOrder)
{
    Cubemap* cube = Keep(Cubemap::CreateFromCode(kInstantiateOrCreateFromCodeAwakeFromLoad));
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32));
    // Faces lie one after the other in memory and this is the step between them: face 2 begins at
    // 2 * face.
    const size_t face = cube->GetSharedTextureData()->GetImageSize();
    for (int f = 0; f < 6; ++f)
        for (int i = 0; i < 16; ++i)
            std::memcpy(cube->GetRawImageData() + f * face + i * 4, kFaceColours[f], 4);
    cube->UploadTexture(false);
    const GLuint name = GetGLTextureName(cube->GetTextureID());
    ASSERT_NE(0u, name);
    for (int f = 0; f < 6; ++f)
    {
        // The six cube face targets are consecutive GL constants in the order +X, -X, +Y, -Y, +Z,
        // -Z, so index 3 attaches -Y. The lambda captures nothing, which lets it convert to the
        // plain function pointer.
        const std::vector<uint8_t> read = ReadAttached(
            [](GLuint texture, int target) {
                glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + target),
                    texture, 0);
            },
            name, f, 4, 4);
        // One texel is enough, because each face was filled with a single colour.
        EXPECT_EQ(std::vector<uint8_t>(kFaceColours[f], kFaceColours[f] + 4), std::vector<uint8_t>(read.begin(), read.begin() + 4))
            << "face " << f;
    }
}

TEST_F(TexturePixelsGLESTests, VolumeSlicesKeepTheirColours)
{
    GetGraphicsCaps().has3DTextures = true;
    Texture3D* volume = Keep(Texture3D::CreateFromCode(kInstantiateOrCreateFromCodeAwakeFromLoad));
    ASSERT_TRUE(volume->InitTexture(4, 4, 4, kTexFormatRGBA32, false));
    // Slices are stored back to back with 16 texels each: texel 5 of slice 2 is texel 37, at byte
    // 148.
    for (int slice = 0; slice < 4; ++slice)
        for (int i = 0; i < 16; ++i)
            std::memcpy(volume->GetImageData() + (slice * 16 + i) * 4, kFaceColours[slice], 4);
    ASSERT_TRUE(volume->UploadTexture(false));
    const GLuint name = GetGLTextureName(volume->GetTextureID());
    ASSERT_NE(0u, name);
    for (int slice = 0; slice < 4; ++slice)
    {
        const std::vector<uint8_t> read = ReadAttached(
            [](GLuint texture, int layer) {
                glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0, layer);
            },
            name, slice, 4, 4);
        // Bytes 20 to 23 are texel 5, which is x 1, y 1 in a row of four, so an inner texel is
        // compared.
        EXPECT_EQ(std::vector<uint8_t>(kFaceColours[slice], kFaceColours[slice] + 4),
            std::vector<uint8_t>(read.begin() + 5 * 4, read.begin() + 6 * 4))
            << "slice " << slice;
    }
}

TEST_F(TexturePixelsGLESTests, ReadPixelsConvertsIntoEveryReadableFormat)
{
    const ColorRGBAf red(1.0f, 0.0f, 0.0f, 1.0f);
    // 64/255 is exactly representable in an 8-bit channel, so the back buffer itself adds no
    // rounding error.
    const ColorRGBAf blue(0.0f, 64 / 255.0f, 1.0f, 1.0f);
    const TextureFormat formats[] = {kTexFormatRGB24, kTexFormatARGB32, kTexFormatRGBAHalf, kTexFormatRGBAFloat,
        kTexFormatAlpha8};
    for (TextureFormat format : formats)
        for (bool flip : {false, true})
        {
            // A new texture for each format and flip, so no pixels from an earlier round can
            // satisfy the checks.
            Texture2D* texture = Keep(Texture2D::CreateFromCode());
            ASSERT_TRUE(texture->InitTexture(kSize, kSize, format, 0, 1, -1));
            ClearBackBufferHalves();
            texture->ReadPixels(0, 0, 0, kSize, kSize, 0, 0, flip, false);
            std::vector<ColorRGBAf> read(kSize * kSize);
            ASSERT_TRUE(texture->GetPixels(0, 0, kSize, kSize, 0, read.data(), 0));
            for (int y = 0; y < kSize; ++y)
            {
                // A flipped read puts the top row of the back buffer into row 0, so row 0 is then
                // expected blue instead of red.
                const bool bottom = (flip ? kSize - 1 - y : y) < kSize / 2;
                ColorRGBAf expected = bottom ? red : blue;
                // Alpha8 stores no colour; GetPixels fills in white and only the alpha comes from
                // the back buffer.
                if (format == kTexFormatAlpha8)
                    expected = ColorRGBAf(1.0f, 1.0f, 1.0f, expected.a);
                // Each row has one colour, so a single column stands for the whole row.
                const ColorRGBAf& got = read[size_t(y * kSize + 3)];
                // The tolerance leaves room for half-float rounding but is below 1/255, so an
                // error of one 8-bit step would still fail.
                EXPECT_NEAR(expected.r, got.r, 1e-3f) << format << " flip " << flip << " row " << y;
                EXPECT_NEAR(expected.g, got.g, 1e-3f) << format << " flip " << flip << " row " << y;
                EXPECT_NEAR(expected.b, got.b, 1e-3f) << format << " flip " << flip << " row " << y;
                EXPECT_NEAR(expected.a, got.a, 1e-3f) << format << " flip " << flip << " row " << y;
            }
        }
}

TEST_F(TexturePixelsGLESTests, AReadClippedToNothingChangesNothing)
{
    Texture2D* texture = Keep(Texture2D::CreateFromCode());
    ASSERT_TRUE(texture->InitTexture(kSize, kSize, kTexFormatRGB24, 0, 1, -1));
    // The filler 7 differs from both channel values of the red half, 255 and 0, so untouched bytes
    // can be recognised.
    std::memset(texture->GetRawImageData(), 7, texture->GetRawImageDataSize());
    ClearBackBufferHalves();
    // The source columns run from -300 to -201, wholly left of the buffer.
    texture->ReadPixels(0, -300, 0, 100, 1, 0, 0, false, false);
    texture->ReadPixels(0, -10, 0, 12, 1, 0, 0, false, false);  // two columns from x 0
    // In RGB24, bytes 0, 3 and 6 are the red channels of the first three pixels. The two visible
    // columns land at destination x 0, not shifted by the ten that were cut off. Pixel 2 keeps its
    // 7, which a full read of 100 columns would have overwritten.
    EXPECT_EQ(255, texture->GetRawImageData()[0]);
    EXPECT_EQ(255, texture->GetRawImageData()[3]);
    EXPECT_EQ(7, texture->GetRawImageData()[6]);
}
