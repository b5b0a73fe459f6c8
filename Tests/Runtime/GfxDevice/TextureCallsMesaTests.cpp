/*
 * Drives the GLES layer's texture and sampler calls on a live GL context and reads the outcome
 * back from GL itself. The tests compare what the layer returns, what it holds as bound and what
 * GL reports. Raw GL calls bypass the layer, so code here that changes a binding or the active
 * unit directly puts it back afterwards.
 */
#include "Runtime/GfxDevice/gles/GLTranslationGLES.h"
#include "Tests/Runtime/GfxDevice/GLMesaChecks.h"
#include "Tests/Runtime/GfxDevice/GLMesaFixture.h"

namespace
{
class TextureCallsMesaTests : public GLMesaFixture
{
protected:
    void SetUp() override
    {
        StartLayer(kGLES30, 3);
        m_Layer.ResetState(nullptr);
    }

    int RowOf(int textureFormat) { return m_Layer.GetTranslation().GetTextureFormatRowIndex(textureFormat, false); }

    GLint ImmutableLevels(GLuint texture)
    {
        GLint levels = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
        // The raw bind above bypasses the layer, so GL gets back the texture the layer holds as
        // bound; otherwise the two would disagree.
        glBindTexture(GL_TEXTURE_2D, m_Layer.GetBoundTexture(m_Layer.GetActiveTextureUnit()));
        return levels;
    }
};

constexpr int kFormatRGBA32 = 4;
constexpr int kFormatETC2RGB = 45;
constexpr int kFormatPVRTC2 = 30;
} // namespace

TEST_F(TextureCallsMesaTests, BlockCompressedChainsStopAtTheSmallestBlock)
{
    GLuint etc = m_Layer.GenTexture();
    // Nine levels are asked for, but 256, 128, 64, 32, 16, 8, 4 makes seven: the chain ends at the
    // 4x4 block.
    EXPECT_EQ(m_Layer.AllocateTextureStorage(etc, 2, RowOf(kFormatETC2RGB), 9, 256, 256, 1), 7);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(ImmutableLevels(etc), 7);

    GLuint rgba = m_Layer.GenTexture();
    // Without blocks the chain runs down to 1x1, so 256 gives all nine levels.
    EXPECT_EQ(m_Layer.AllocateTextureStorage(rgba, 2, RowOf(kFormatRGBA32), 9, 256, 256, 1), 9);
    EXPECT_EQ(ImmutableLevels(rgba), 9);

    GLuint pvrtc = m_Layer.GenTexture();
    // Of the three levels asked for, only the 64x64 one is counted.
    EXPECT_EQ(m_Layer.AllocateTextureStorage(pvrtc, 2, RowOf(kFormatPVRTC2), 3, 64, 64, 1), 1);
    // Mesa has no PVRTC: only the computed count matters here.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    m_Layer.DeleteTexture(etc);
    m_Layer.DeleteTexture(rgba);
    m_Layer.DeleteTexture(pvrtc);
}

TEST_F(TextureCallsMesaTests, AnImmutableTextureIsNotAllocatedAgain)
{
    GLuint texture = m_Layer.CreateTexture(2, RowOf(kFormatRGBA32), 3, 16, 16, 1);
    // CreateTexture already gave it storage, yet the call still returns the level count, 3.
    EXPECT_EQ(m_Layer.AllocateTextureStorage(texture, 2, RowOf(kFormatRGBA32), 3, 16, 16, 1), 3);
    // A second glTexStorage on an immutable texture would raise INVALID_OPERATION.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(ImmutableLevels(texture), 3);
    m_Layer.DeleteTexture(texture);
}

TEST_F(TextureCallsMesaTests, CallsThatBindRestoreThePreviousBinding)
{
    GLuint bound = m_Layer.CreateTexture(2, RowOf(kFormatRGBA32), 1, 4, 4, 1);
    m_Layer.BindTexture(bound, 2);
    GLuint other = m_Layer.CreateTexture(2, RowOf(kFormatRGBA32), 1, 4, 4, 1);
    const unsigned char pixel[4] = {1, 2, 3, 4};
    m_Layer.UploadTextureRegion(other, 2, RowOf(kFormatRGBA32), 0, 1, 1, 0, 1, 1, 1, 4, pixel);
    m_Layer.SetTextureSwizzle(bound, 2, 7);
    // The upload went to the other texture, so this holds only if the earlier one is bound again.
    // The swizzle query below relies on it, since it reads whatever is bound.
    EXPECT_EQ(GLMesaChecks::Raw(GL_TEXTURE_BINDING_2D), static_cast<GLint>(bound));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint swizzleAlpha = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, &swizzleAlpha);
    EXPECT_EQ(swizzleAlpha, GL_RED);
    m_Layer.DeleteTexture(bound);
    m_Layer.DeleteTexture(other);
}

TEST_F(TextureCallsMesaTests, DeletingATextureUnbindsItOnEveryUnitAndKeepsTheActiveUnit)
{
    GLuint texture = m_Layer.CreateTexture(2, RowOf(kFormatRGBA32), 1, 4, 4, 1);
    m_Layer.BindTextureOnUnit(0, texture, 2);
    m_Layer.BindTextureOnUnit(3, texture, 2);
    m_Layer.ActiveTextureUnit(1);
    m_Layer.DeleteTexture(texture);
    // The handle is taken by reference and overwritten with -1.
    EXPECT_EQ(texture, static_cast<GLuint>(-1));
    EXPECT_EQ(GLMesaChecks::Raw(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    for (int unit : {0, 3})
    {
        // GL reports the 2D binding of the active unit only, so each unit is selected before the
        // query.
        glActiveTexture(GL_TEXTURE0 + unit);
        EXPECT_EQ(GLMesaChecks::Raw(GL_TEXTURE_BINDING_2D), 0) << unit;
        EXPECT_EQ(m_Layer.GetBoundTexture(unit), 0u);
    }
    glActiveTexture(GL_TEXTURE1);
}

TEST_F(TextureCallsMesaTests, SamplersTakePointOrBilinearFilteringFromTheTables)
{
    struct Case
    {
        int filter;
        int wrap;
        GLint min;
        GLint wrapMode;
    };
    for (const Case& c : {Case{0, 1, GL_NEAREST, GL_CLAMP_TO_EDGE}, Case{1, 0, GL_LINEAR, GL_REPEAT}})
    {
        GLuint sampler = m_Layer.CreateSampler(c.filter, c.wrap, 0);
        GLint min = 0, mag = 0, wrap = 0;
        glGetSamplerParameteriv(sampler, GL_TEXTURE_MIN_FILTER, &min);
        glGetSamplerParameteriv(sampler, GL_TEXTURE_MAG_FILTER, &mag);
        glGetSamplerParameteriv(sampler, GL_TEXTURE_WRAP_S, &wrap);
        EXPECT_EQ(min, c.min);
        // Nearest and linear are valid for both filters, so one expected value serves min and mag.
        EXPECT_EQ(mag, c.min);
        EXPECT_EQ(wrap, c.wrapMode);
        m_Layer.DeleteSampler(sampler);
        EXPECT_EQ(sampler, static_cast<GLuint>(-1));
    }
}
