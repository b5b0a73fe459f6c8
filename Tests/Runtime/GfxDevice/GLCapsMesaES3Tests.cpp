/*
 * Checks the layer at level 2 on a real driver: the caps and entry points it has after its start,
 * object labels, clears and the state a reset leaves. The fixture starts the layer before each
 * test, so the tests only read results or call through it.
 */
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
    // Labels are available although KHR_debug is not, so they have to go through the EXT entry
    // that the label test below uses.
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
    // glGenTextures only reserves a name. The first bind creates the object, and a label can be
    // attached only to an object that exists.
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(m_Layer.SetObjectLabel(8, texture, 0, "probe"), 1);
    char label[16] = {};
    GLsizei length = 0;
    m_Layer.GetObjectLabel(8, texture, sizeof(label), &length, label);
    EXPECT_STREQ(label, "probe");
    glDeleteTextures(1, &texture);
}

TEST_F(GLCapsMesaES3Tests, AfterResetStateGLHoldsTheKnownValues)
{
    m_Layer.ResetState(nullptr);
    EXPECT_TRUE(m_Layer.m_CacheValid);
    // Several of these differ from GL's own defaults, which are GL_LESS, culling off,
    // counter-clockwise front faces and an unpack alignment of 4. They therefore show that the
    // reset wrote to the driver and did not just fill the cache.
    EXPECT_EQ(GLMesaChecks::Raw(GL_DEPTH_FUNC), GL_NEVER);
    EXPECT_EQ(GLMesaChecks::Raw(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE), GL_TRUE);
    EXPECT_EQ(GLMesaChecks::Raw(GL_FRONT_FACE), GL_CW);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_FALSE);
    EXPECT_EQ(GLMesaChecks::Raw(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(GLMesaChecks::Raw(GL_UNPACK_ALIGNMENT), 1);
}

TEST_F(GLCapsMesaES3Tests, TheLayerClearReadsBackTheComputedColour)
{
    m_Layer.ResetState(nullptr);
    const float color[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    m_Layer.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, color, 1.0f, 0);
    unsigned char pixels[kSize * kSize * 4] = {};
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    int wrong = 0;
    // Compares channel by channel. Adding 0.5 before the cast rounds to the nearest byte: 0.6
    // gives about 153.5 and so 153, even if the product falls slightly below 153.
    for (int i = 0; i < kSize * kSize; ++i)
        for (int c = 0; c < 4; ++c)
            wrong += pixels[i * 4 + c] != static_cast<unsigned char>(color[c] * 255.0f + 0.5f);
    EXPECT_EQ(wrong, 0);
}
