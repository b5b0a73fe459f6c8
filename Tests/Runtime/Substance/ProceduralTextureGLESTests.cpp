// Procedural textures over the OpenGL ES device on Mesa: the placeholder, a
// result replacing one of its own shape in place, and a larger one.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Substance/substance.h"
#include "Runtime/Substance/ProceduralTexture.h"
#include "Tests/Runtime/GfxDevice/GLESDeviceFixture.h"
#include "Tests/Runtime/GfxDevice/GLTextureReadback.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace
{
class ProceduralTextureGLESTests : public GLESDeviceFixture
{
protected:
    // The object model is started once for the whole suite, while each test gets a device of its
    // own in SetUp().
    static void SetUpTestSuite() { StartObjectModel(); }
    static void TearDownTestSuite() { StopObjectModel(); }

    void SetUp() override { StartDevice(3); }
    void TearDown() override
    {
        // The textures are deleted while the device still exists, because releasing them has to
        // release their GL textures too. The base class takes the device down afterwards.
        for (ProceduralTexture* texture : m_Textures)
            DeleteObject(texture);
        m_Textures.clear();
        GLESDeviceFixture::TearDown();
    }

    // Creates a texture that has received no result yet and records it, so tests need not delete
    // it themselves.
    ProceduralTexture* Make()
    {
        ProceduralTexture* texture = ProceduralTexture::CreateFromCode(kDefaultAwakeFromLoad, kMemBaseObject);
        m_Textures.push_back(texture);
        return texture;
    }

    // A one-level RGBA32 kit result of `size` × `size` pixels of one colour.
    static std::vector<uint8_t> Solid(int size, const std::vector<uint8_t>& rgba)
    {
        std::vector<uint8_t> pixels;
        for (int i = 0; i < size * size; ++i)
            pixels.insert(pixels.end(), rgba.begin(), rgba.end());
        return pixels;
    }

    // The result only points at the caller's pixels, so the vector must stay alive and unchanged
    // until UploadResult() returns.
    static void Upload(ProceduralTexture& texture, std::vector<uint8_t>& pixels, int size)
    {
        SubstanceTextureResult result{pixels.data(), pixels.size(), size, size, 1, Substance_PF_RGBA};
        texture.UploadResult(result);
    }

    // The textures made by the running test; TearDown() deletes them and empties the list.
    std::vector<ProceduralTexture*> m_Textures;
};
} // namespace

TEST_F(ProceduralTextureGLESTests, ThePlaceholderReadsBackOpaqueBlue)
{
    ProceduralTexture* texture = Make();
    // Nothing was uploaded by the test, so this single texel is what creation alone put on the
    // device.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), ReadGLTextureLevel(texture->GetTextureID(), 0, 1, 1));
}

TEST_F(ProceduralTextureGLESTests, AResultOfTheSameShapeKeepsItsGLTextureAndALargerOneReadsBackWhole)
{
    ProceduralTexture* texture = Make();
    std::vector<uint8_t> first = Solid(8, {64, 128, 191, 255});
    Upload(*texture, first, 8);
    // The GL name is remembered after the first upload. Finding the same name with the new pixels
    // after the second shows that the storage was reused and not replaced by another texture.
    const GLuint name = GetGLTextureName(texture->GetTextureID());
    ASSERT_NE(0u, name);
    EXPECT_EQ(first, ReadGLTextureLevel(texture->GetTextureID(), 0, 8, 8));

    std::vector<uint8_t> second = Solid(8, {255, 0, 0, 255});
    Upload(*texture, second, 8);
    EXPECT_EQ(name, GetGLTextureName(texture->GetTextureID())) << "replaced in place";
    EXPECT_EQ(second, ReadGLTextureLevel(texture->GetTextureID(), 0, 8, 8));

    // Sixteen pixels a side no longer fit the 8 by 8 storage. The alpha of 128 also differs from
    // the earlier 255, so the readback shows that alpha is carried through, and the reported width
    // must follow the new result.
    std::vector<uint8_t> larger = Solid(16, {0, 255, 0, 128});
    Upload(*texture, larger, 16);
    EXPECT_EQ(larger, ReadGLTextureLevel(texture->GetTextureID(), 0, 16, 16));
    EXPECT_EQ(16, texture->GetDataWidth());
}
