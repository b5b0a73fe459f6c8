/*
 * Checks the textures made at start-up by their content and by where they are bound. The fixture
 * makes a fresh set for each test and removes it afterwards; the tests look a texture up by name
 * and read its raw pixels from memory, comparing them with known texels or with rules such as
 * mirrored dither slices. The last test compares texture IDs with the device's built-in parameters
 * and with the defaults for each dimension.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Shaders/ShaderValueResolvers.h"
#include "Tests/Runtime/Graphics/TextureFixture.h"

namespace
{
class BuiltinTextureTests : public TextureFixture
{
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        // Set before the textures are made, because the lookup table test reads its texels as
        // 16-bit words.
        GetGraphicsCaps().supportsTextureFormat[kTexFormatAlphaLum16] = true;
        InitializeBuiltinTextures();
    }
    void TearDown() override
    {
        // The textures go first, while the fixture they were made under is still up.
        CleanupBuiltinTextures();
        TextureFixture::TearDown();
    }

    static const uint8_t* Bytes(const char* name)
    {
        Texture2D* texture = GetBuiltinTexture(name);
        // EXPECT and not ASSERT, because a fatal check cannot be used in a function that returns a
        // value.
        EXPECT_NE(nullptr, texture) << name;
        return texture != nullptr ? texture->GetRawImageData() : nullptr;
    }
    static uint16_t Word(const uint8_t* bytes, int index)
    {
        // Copied out instead of cast, so alignment does not matter. The index counts words: index
        // 3 reads bytes 6 and 7.
        uint16_t word;
        std::memcpy(&word, bytes + 2 * index, 2);
        return word;
    }
};

void ExpectBytesNear(const uint8_t (&expected)[4], const uint8_t* actual)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_LE(std::abs(int(expected[i]) - int(actual[i])), 1) << "byte " << i;
}
} // namespace

TEST_F(BuiltinTextureTests, TheNeutralTexturesHoldTheirColours)
{
    struct Row
    {
        const char* name;
        int width, height;
        uint32_t texel;  // R lowest
    };
    // With R in the lowest byte, 0x7FFF7F7F is R 7F, G 7F, B FF, A 7F, and KemraRed has an alpha
    // of 0.
    const Row rows[] = {{"KemraNormalMap", 4, 4, 0x7FFF7F7Fu}, {"KemraWhite", 4, 4, 0xFFFFFFFFu},
        {"KemraBlack", 4, 4, 0u}, {"KemraRed", 4, 4, 0x000000FFu}, {"KemraGrey", 4, 4, 0x7F7F7F7Fu},
        {"KemraDefault2D", 16, 16, 0x80808080u}};
    for (const Row& row : rows)
    {
        Texture2D* texture = GetBuiltinTexture(row.name);
        ASSERT_NE(nullptr, texture) << row.name;
        EXPECT_EQ(row.width, texture->GetDataWidth()) << row.name;
        EXPECT_EQ(kTexFormatRGBA32, texture->GetTextureFormat());
        const size_t bytes = texture->GetRawImageDataSize();
        // Runs over the whole raw data, smaller mips included, so each level must have the same
        // fill.
        for (size_t i = 0; i < bytes; i += 4)
        {
            uint32_t texel;
            std::memcpy(&texel, texture->GetRawImageData() + i, 4);
            ASSERT_EQ(row.texel, texel) << row.name << " byte " << i;
        }
    }
    Texture2D* red = GetBuiltinTexture("KemraRed");
    EXPECT_EQ(3, red->GetMipCount());
    // Three levels of 16, 4 and 1 texels: 21 texels, or 84 bytes.
    EXPECT_EQ(size_t(4 * 4 + 2 * 2 + 1) * 4, red->GetRawImageDataSize());
}

TEST_F(BuiltinTextureTests, LookupTablesFollowTheirRules)
{
    const uint8_t* nh = Bytes("KemraNHxRoughness");
    // Row 2, column 255 of a table 256 texels wide. One step of difference is allowed for
    // rounding.
    EXPECT_NEAR(41282, Word(nh, 2 * 256 + 255), 1);
    EXPECT_NEAR(942, Word(nh, 63 * 256 + 255), 1);
    const uint8_t* attenuation = Bytes("KemraAttenuation");
    EXPECT_EQ(65535, Word(attenuation, 0));
    EXPECT_EQ(63973, Word(attenuation, 1));
    EXPECT_EQ(7, Word(attenuation, 1023));
    EXPECT_EQ(255u, BuiltinAttenuationTexel(0, 1024, 255.0f));
    // The same curve on a scale of 255: 63973 / 65535 * 255 is about 248.9, rounded to 249. The
    // last texel, 7 of 65535, becomes 0 on this scale.
    EXPECT_EQ(249u, BuiltinAttenuationTexel(1, 1024, 255.0f));
    EXPECT_EQ(0u, BuiltinAttenuationTexel(1023, 1024, 255.0f));
    const uint8_t* halo = Bytes("KemraHalo");
    // The middle of a 64-wide image with one byte a texel; the corner below has to be 0.
    EXPECT_EQ(255, halo[32 * 64 + 32]);
    EXPECT_EQ(0, halo[0]);
    // All four bytes of a texel equal its column. Row 1 is read, not row 0, so the ramp has to
    // repeat down the image.
    const uint8_t* ramp = Bytes("KemraGrayscaleRamp");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0x9A, ramp[256 * 4 + 0x9A * 4 + i]);  // row 1, column 0x9A
    EXPECT_EQ(1, GetBuiltinTexture("KemraGrayscaleRamp")->GetSettings().m_WrapMode);
}

TEST_F(BuiltinTextureTests, RandomRotationsComeFromTheFixedSeed)
{
    const uint8_t* rotation = Bytes("KemraRandomRotation");
    const uint8_t first[4] = {0x11, 0xC0, 0x3F, 0x11};
    const uint8_t third[4] = {0x45, 0xF1, 0x0E, 0x45};
    ExpectBytesNear(first, rotation);
    // Byte 8 is the third texel. An extra random number drawn before or between the texels would
    // shift the sequence and show here.
    ExpectBytesNear(third, rotation + 8);
}

TEST_F(BuiltinTextureTests, DitherSlicesGrowAndMirror)
{
    const uint8_t* dither = Bytes("KemraDitherMask2D");
    auto setIn = [&](int slice) {
        int set = 0;
        for (int j = 0; j < 16; ++j)
            set += dither[slice * 16 + j] == 255;
        return set;
    };
    // Up to slice 7, the slices checked have as many texels set as their number; from slice 8 on,
    // one more. Slice 8 is slice 7 inverted, so it has 16 - 7 = 9.
    EXPECT_EQ(0, setIn(0));
    EXPECT_EQ(7, setIn(7));
    EXPECT_EQ(9, setIn(8));
    EXPECT_EQ(16, setIn(15));
    for (int j = 0; j < 16; ++j)
        EXPECT_EQ(255 - dither[7 * 16 + j], dither[8 * 16 + j]);
    EXPECT_EQ(0, GetBuiltinTexture("KemraDitherMask2D")->GetSettings().m_FilterMode);
}

TEST_F(BuiltinTextureTests, TheyAreBoundToTheBuiltinPropertiesAndDefaults)
{
    BuiltinShaderParams& params = GetGfxDevice().GetBuiltinParamValues();
    EXPECT_EQ(GetBuiltinTexture("KemraWhite")->GetTextureID(), params.GetTextureParam(0).textureID);
    EXPECT_EQ(GetBuiltinTexture("KemraNormalMap")->GetTextureID(), params.GetTextureParam(7).textureID);
    EXPECT_EQ(GetBuiltinTexture("KemraGrey")->GetTextureID(), params.GetTextureParam(4).textureID);
    EXPECT_EQ(GetBuiltinBlackTextureID(), params.GetTextureParam(14).textureID);
    EXPECT_EQ(2, params.GetTextureParam(18).dimension);
    // No volume textures: "_DitherMaskLOD" binds (0, 0).
    EXPECT_EQ(0, params.GetTextureParam(15).textureID);
    EXPECT_EQ(0, params.GetTextureParam(15).dimension);
    const TextureID default2D = GetBuiltinTexture("KemraDefault2D")->GetTextureID();
    // Without this, the comparisons below would also hold if every ID were 0.
    EXPECT_NE(0, default2D);
    EXPECT_EQ(default2D, GetBuiltinDefaultTextureIDForDimension(2));
    EXPECT_EQ(default2D, GetBuiltinTexEnv(5).textureID);
    // Dimension 0 has no default texture, so the lookup gives the null ID.
    EXPECT_EQ(0, GetBuiltinDefaultTextureIDForDimension(0));

    // A second call makes nothing new.
    InitializeBuiltinTextures();
    EXPECT_EQ(default2D, GetBuiltinTexture("KemraDefault2D")->GetTextureID());
}
