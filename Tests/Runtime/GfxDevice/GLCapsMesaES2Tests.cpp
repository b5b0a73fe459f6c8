/*
 * Starts the layer at level 1 on a real driver and compares the caps it fills in with what the
 * driver reports, once in full and once in clamped mode. Each test starts the layer itself,
 * because the clamped switch must be on the command line before that happens.
 */
#include <vector>

#include "Runtime/Core/CommandLine.h"
#include "Tests/Runtime/GfxDevice/GLMesaChecks.h"
#include "Tests/Runtime/GfxDevice/GLMesaFixture.h"

class GLCapsMesaES2Tests : public GLMesaFixture
{
};

TEST_F(GLCapsMesaES2Tests, CapsFillOnLevelOneReadsTheWholeExtensionText)
{
    StartLayer(kGLES20, 2);
    const GraphicsCaps& caps = GetGraphicsCaps();
    GLMesaChecks::ExpectConsoleLines(s_Console, 3);
    EXPECT_EQ(caps.gles.apiLevel, 1);
    EXPECT_EQ(caps.gles.majorVersion, 2);
    EXPECT_EQ(caps.shaderCaps, 30);
    EXPECT_TRUE(caps.isGLES2);
    EXPECT_STREQ(caps.gles.shaderKeywordPrefixes[0], "gles ");
    EXPECT_STREQ(m_Layer.GetExtensionString().c_str(), GLMesaChecks::RawString(GL_EXTENSIONS).c_str());
    EXPECT_TRUE(caps.gles.debugLabels);
    GLMesaChecks::ExpectLimitsFromTheDriver(caps);
    GLMesaChecks::ExpectGuardedEntriesLoaded(caps, m_Layer.m_Api);
    GLMesaChecks::ExpectClearReadsBack(m_Layer.m_Api, kSize);
}

TEST_F(GLCapsMesaES2Tests, CapsFillClampedUsesOnlyWhatLevelOneGuarantees)
{
    static const char* const kArguments[] = {"player", "-force-clamped"};
    ParseCommandLine(2, kArguments);
    StartLayer(kGLES20, 2);
    // Cleared after the start so that later tests do not run clamped as well.
    ParseCommandLine(0, nullptr);
    const GraphicsCaps& caps = GetGraphicsCaps();
    GLMesaChecks::ExpectConsoleLines(s_Console, 3);
    EXPECT_TRUE(caps.gles.isClampedMode);
    EXPECT_EQ(caps.npot, 1);
    EXPECT_EQ(caps.maxAnisoLevel, 1);
    // These stay off whatever extensions the driver lists, because clamped mode keeps to what the
    // level guarantees.
    EXPECT_FALSE(caps.gles.hasTextureRG);
    EXPECT_FALSE(caps.gles.hasFloatTextures);
    EXPECT_FALSE(caps.gles.hasHalfTextures);
    EXPECT_FALSE(caps.supportsTextureFormat[10]);
    EXPECT_FALSE(caps.supportsTextureFormat[48]);
    GLMesaChecks::ExpectLimitsFromTheDriver(caps);
    GLMesaChecks::ExpectGuardedEntriesLoaded(caps, m_Layer.m_Api);
}
