#include "Tests/Runtime/GfxDevice/GLMesaChecks.h"
#include "Tests/Runtime/GfxDevice/GLMesaFixture.h"

class GLCapsMesaES3Tests : public GLMesaFixture
{
protected:
    void SetUp() override { StartLayer(kGLES30, 3); }
};

TEST_F(GLCapsMesaES3Tests, CapsFillPrintsTheDriverAndFillsTheES3Level)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GLMesaChecks::ExpectConsoleLines(s_Console, 3);
    EXPECT_EQ(caps.gles.apiLevel, 2);
    EXPECT_EQ(caps.shaderCaps, 40);
    EXPECT_EQ(caps.gles.apiVersionNumber, 3);
    EXPECT_EQ(caps.gles.bgraKind, 2);
    EXPECT_TRUE(caps.gles.hasImmutableTextureStorage);
    EXPECT_EQ(caps.gles.bufferCopyKind, 2);
    EXPECT_TRUE(caps.gles.debugLabels);
    EXPECT_FALSE(caps.gles.hasKHRDebug);
    EXPECT_TRUE(caps.gles.isRendererPowerVR);
    EXPECT_EQ(caps.gles.shaderKeywordPrefixCount, 1);
    EXPECT_STREQ(caps.gles.shaderKeywordPrefixes[0], "gles3 ");
}

TEST_F(GLCapsMesaES3Tests, CapsFillLimitsMatchTheDriver)
{
    GLMesaChecks::ExpectLimitsFromTheDriver(GetGraphicsCaps());
}

TEST_F(GLCapsMesaES3Tests, CapsFillProbesAgreeWithARawCompletenessCheck)
{
    GLMesaChecks::ExpectProbesAgreeWithTheDriver(GetGraphicsCaps());
}

TEST_F(GLCapsMesaES3Tests, CapsFillLoadsEveryEntryASetFlagGuards)
{
    GLMesaChecks::ExpectGuardedEntriesLoaded(GetGraphicsCaps(), m_Layer.m_Api);
}

TEST_F(GLCapsMesaES3Tests, AClearThroughTheTableReadsBackInEveryPixel)
{
    GLMesaChecks::ExpectClearReadsBack(m_Layer.m_Api, kSize);
}

TEST_F(GLCapsMesaES3Tests, ObjectLabelsReachTheDriverThroughTheEXTEntry)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(m_Layer.SetObjectLabel(8, texture, 0, "probe"), 1);
    char label[16] = {};
    GLsizei length = 0;
    m_Layer.GetObjectLabel(8, texture, sizeof(label), &length, label);
    EXPECT_STREQ(label, "probe");
    glDeleteTextures(1, &texture);
}
