/*
 * Checks the tables that turn small integer codes into GL constants and texture format rows.
 * Build() initialises a new record from an API level and a capability set, and the tests look up a
 * row index first and then read that row's fields. The functions of GLTranslationTablesGLES are
 * called without a record and get no capabilities. A code with no GL counterpart yields
 * kGLInvalidEnum, or -1 where a row index is returned.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/GLTranslationGLES.h"

namespace
{
// The capabilities go in through Init, so a test fills in `caps` before it calls this and builds
// again after changing them.
GLTranslationGLES Build(int apiLevel, const GraphicsCaps& caps)
{
    GLTranslationGLES translation;
    translation.Init(apiLevel, caps);
    return translation;
}
} // namespace

TEST(GLTranslationTests, BothFourChannelFloatFormatsShareTheRGBA32FRow)
{
    GraphicsCaps caps;
    const GLTranslationGLES t = Build(2, caps);
    EXPECT_EQ(t.GetTextureFormatRowIndex(6, false), 25);
    EXPECT_EQ(t.GetTextureFormatRowIndex(20, false), 25);
    EXPECT_EQ(t.GetFormatRow(25).internalFormat, static_cast<uint32_t>(GL_RGBA32F));
    EXPECT_TRUE(t.GetFormatRow(25).IsFloatingPoint());
}

TEST(GLTranslationTests, BothASTCRangesShareTheSameSixRows)
{
    GraphicsCaps caps;
    const GLTranslationGLES t = Build(2, caps);
    for (int i = 0; i < 6; ++i)
    {
        // Linear rows lie two apart; the row after each is left for the sRGB form, as 71 and 72
        // show in the counterpart test. For i = 5, codes 53 and 59 both give row 71.
        EXPECT_EQ(t.GetTextureFormatRowIndex(48 + i, false), 61 + 2 * i);
        EXPECT_EQ(t.GetTextureFormatRowIndex(54 + i, false), 61 + 2 * i);
    }
}

TEST(GLTranslationTests, RenderTextureFormatsWithoutARowAndTheDeviceDefault)
{
    GraphicsCaps caps;
    const GLTranslationGLES t = Build(2, caps);
    // -1 is no row, so a caller has to test for it before using the result with GetFormatRow.
    // Asking for sRGB does not change the answer.
    EXPECT_EQ(t.GetRenderTextureFormatRowIndex(21, false), -1);
    EXPECT_EQ(t.GetRenderTextureFormatRowIndex(21, true), -1);
    EXPECT_EQ(t.GetRenderTextureFormatRowIndex(7, false), 0);
    EXPECT_EQ(t.GetRenderTextureFormatRowIndex(0, false), 3);
    EXPECT_EQ(t.GetRenderTextureFormatRowIndex(0, true), 4);
}

TEST(GLTranslationTests, WithoutThreeDimensionalTexturesTheTargetIsTheMarker)
{
    GraphicsCaps caps;
    caps.has3DTextures = false;
    // The code is still accepted when the capability is off; what comes back is the marker, which
    // must not be passed on to GL.
    EXPECT_EQ(Build(1, caps).GetTextureTarget(3), kGLInvalidEnum);
    caps.has3DTextures = true;
    const GLTranslationGLES t = Build(2, caps);
    EXPECT_EQ(t.GetTextureTarget(2), static_cast<uint32_t>(GL_TEXTURE_2D));
    EXPECT_EQ(t.GetTextureTarget(3), static_cast<uint32_t>(GL_TEXTURE_3D));
    EXPECT_EQ(t.GetTextureTarget(4), static_cast<uint32_t>(GL_TEXTURE_CUBE_MAP));
}

// Each pair is a row and its expected sRGB row. A counterpart maps to itself, so applying the
// function twice does no harm: 1 gives 2, and 2 stays 2.
TEST(GLTranslationTests, SRGBCounterpartsOfRows)
{
    const int cases[][2] = {{11, 11}, {1, 2}, {2, 2}, {9, 10}, {33, 34}, {47, 47}, {49, 50}, {55, 56}, {57, 57},
        {71, 72}, {0, 0}, {32, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(GLTranslationTablesGLES::SRGBRow(c[0]), c[1]) << c[0];
}

TEST(GLTranslationTests, AttributeFormatKeys)
{
    using namespace GLTranslationTablesGLES;
    // Normalized, four components, unsigned byte.
    EXPECT_EQ(VertexFormatKey(1, 4, 2), 61u);
    // Float, three components, float.
    EXPECT_EQ(VertexFormatKey(0, 3, 0), 8u);
    // Kind 2 is the one the layer sends through glVertexAttribIPointer; here it has one component
    // and type code 4.
    EXPECT_EQ(VertexFormatKey(2, 1, 4), 66u);
}

TEST(GLTranslationTests, StaticTablesHoldTheirMarkersAndOrder)
{
    using namespace GLTranslationTablesGLES;
    EXPECT_EQ(CompareFunction(0), static_cast<GLenum>(GL_ALWAYS));
    EXPECT_EQ(CompareFunction(4), static_cast<GLenum>(GL_LEQUAL));
    // Codes 5 and 20 hold the marker while 21 is a real operation, so validity shows in the
    // returned value and not in the size of the code.
    EXPECT_EQ(BlendOperation(5), kGLInvalidEnum);
    EXPECT_EQ(BlendOperation(20), kGLInvalidEnum);
    EXPECT_EQ(BlendOperation(21), static_cast<GLenum>(GL_MULTIPLY_KHR));
    EXPECT_EQ(PrimitiveKind(2), kGLInvalidEnum);
    EXPECT_EQ(ColorBuffer(1), kGLInvalidEnum);
    EXPECT_EQ(ColorBuffer(10), static_cast<GLenum>(GL_COLOR_ATTACHMENT7));
    // Without mipmaps filter 2 has no GL value; the flag decides between the marker and the
    // trilinear filter.
    EXPECT_EQ(MinFilter(2, false), kGLInvalidEnum);
    EXPECT_EQ(MinFilter(2, true), static_cast<GLenum>(GL_LINEAR_MIPMAP_LINEAR));
    // This lookup runs the other way, from a GL stage to an index, yet reports an unknown input
    // with the same marker.
    EXPECT_EQ(ShaderStageIndex(GL_FRAGMENT_SHADER), 4u);
    EXPECT_EQ(ShaderStageIndex(GL_TEXTURE_2D), kGLInvalidEnum);
    EXPECT_EQ(Capability(6), static_cast<GLenum>(GL_DEPTH_TEST));
    EXPECT_EQ(ClearMask(3), static_cast<GLbitfield>(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
    // The alpha row presents its red channel as alpha.
    const GLenum* alpha = TextureSwizzle(7);
    EXPECT_EQ(alpha[0], static_cast<GLenum>(GL_ZERO));
    EXPECT_EQ(alpha[3], static_cast<GLenum>(GL_RED));
}

// The same row numbers are read from two records, one at level 2 with capabilities switched on and
// one at level 1 with the defaults. Row numbers are stable; what they hold is not: row 13 is GL_R8
// in one and GL_ALPHA in the other, row 49 ETC2 against ETC1.
TEST(GLTranslationTests, FormatRowsFollowTheCapabilities)
{
    GraphicsCaps caps;
    caps.gles.hasImmutableTextureStorage = true;
    caps.gles.hasSRGBTextures = true;
    caps.gles.hasPackedDepthStencil = true;
    caps.gles.bgraKind = 2;
    caps.hasStencil = true;
    const GLTranslationGLES t = Build(2, caps);
    EXPECT_EQ(t.GetFormatRow(3).flags, kGLFormatImmutable);
    EXPECT_EQ(t.GetFormatRow(4).internalFormat, static_cast<uint32_t>(GL_SRGB8_ALPHA8));
    EXPECT_EQ(t.GetFormatRow(13).internalFormat, static_cast<uint32_t>(GL_R8));
    // 7 is also the swizzle index checked in the static table test, which shows red as alpha.
    // GL_R8 needs that, having no alpha channel of its own.
    EXPECT_EQ(t.GetFormatRow(13).layoutCode, 7u);
    EXPECT_EQ(t.GetFormatRow(30).internalFormat, static_cast<uint32_t>(GL_DEPTH24_STENCIL8));
    EXPECT_TRUE(t.GetFormatRow(30).IsDepthWithStencil());
    EXPECT_EQ(t.GetFormatRow(51).flags, kGLFormatImmutable | 0x03u);
    EXPECT_EQ(t.GetFormatRow(49).internalFormat, static_cast<uint32_t>(GL_COMPRESSED_RGB8_ETC2));
    EXPECT_EQ(t.GetDepthFormatRowIndex(2), 30);

    // With default capabilities there is no immutable storage, so row 3 loses the flag it had
    // above, and the depth row falls back to 16 bits without stencil.
    GraphicsCaps es2;
    const GLTranslationGLES t1 = Build(1, es2);
    EXPECT_EQ(t1.GetFormatRow(13).internalFormat, static_cast<uint32_t>(GL_ALPHA));
    EXPECT_EQ(t1.GetFormatRow(10).internalFormat, static_cast<uint32_t>(GL_SRGB_ALPHA_EXT));
    EXPECT_EQ(t1.GetFormatRow(49).internalFormat, static_cast<uint32_t>(GL_ETC1_RGB8_OES));
    EXPECT_EQ(t1.GetFormatRow(19).type, static_cast<uint32_t>(GL_HALF_FLOAT_OES));
    EXPECT_EQ(t1.GetFormatRow(30).internalFormat, static_cast<uint32_t>(GL_DEPTH_COMPONENT16));
    EXPECT_EQ(t1.GetFormatRow(3).flags, 0u);
}
