/*
 * Checks rules of the GL layer and the capability fill against a driver of plain functions, so no
 * GL context is needed. A test sets strings and integers on the fake driver, then runs Load for
 * the entry points alone, or Fill for the entry points and the capability record. Input to those
 * two steps has to be in place before they run, while the extension queries read the driver again
 * when called. The capability record and the parsed command line outlive a test, which is why the
 * fixture resets both before and after.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/CommandLine.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/GLCapsGLES.h"
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"
#include "Runtime/GfxDevice/gles/GLTranslationGLES.h"
#include "Tests/Runtime/GfxDevice/GLFakeDriver.h"

namespace
{
class GLLayerRulesTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetGraphicsCaps() = GraphicsCaps();
        ParseCommandLine(0, nullptr);
    }
    void TearDown() override
    {
        ParseCommandLine(0, nullptr);
        GetGraphicsCaps() = GraphicsCaps();
    }

    // The level goes into the shared record before the table is loaded: GLESHasExtension takes
    // just a name and finds the level there.
    void Load(int apiLevel)
    {
        m_Layer.MakeCurrent();
        GetGraphicsCaps().gles.apiLevel = apiLevel;
        m_Layer.LoadEntryPoints(apiLevel);
    }

    // The level is passed in and out, since the fill may lower it. The returned reference is the
    // shared record itself, so resetting that record also changes what a caller still holds.
    GraphicsCaps& Fill(int& apiLevel)
    {
        Load(apiLevel);
        FillCapsGLES(m_Layer, GetGraphicsCaps(), apiLevel);
        return GetGraphicsCaps();
    }

    // Declared before the layer, so the driver is there when the layer is constructed and outlives
    // it on destruction.
    GLFakeDriver m_Driver;
    GLLayerGLES m_Layer;
};

// The static vector keeps the pointer array alive after the return. The characters are not copied,
// so callers pass literals; the first entry stands in the program name's place.
void SetArguments(std::vector<const char*> arguments)
{
    static std::vector<const char*> s_Kept;
    s_Kept = std::move(arguments);
    ParseCommandLine(static_cast<int>(s_Kept.size()), s_Kept.data());
}
} // namespace

TEST_F(GLLayerRulesTests, TheEXTMultisampleStorageReplacesTheCoreEntryWhenBothAreExported)
{
    m_Driver.extraSymbols["glRenderbufferStorageMultisampleEXT"] = FakeRenderbufferStorageMultisampleEXTEntry();
    Load(kGLES30);
    ASSERT_NE(m_Layer.m_Api.glRenderbufferStorageMultisample, nullptr);
    // The call counters tell which function the slot holds, as both have the same signature.
    m_Layer.m_Api.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, 16, 16);
    EXPECT_EQ(m_Driver.Count("glRenderbufferStorageMultisampleEXT"), 1);
    EXPECT_EQ(m_Driver.Count("glRenderbufferStorageMultisample"), 0);
}

TEST_F(GLLayerRulesTests, TheCoreMultisampleStorageStaysWhenNoEXTEntryIsExported)
{
    // The extension lookup answers for any name, so it must not decide this.
    Load(kGLES30);
    m_Layer.m_Api.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, 16, 16);
    EXPECT_EQ(m_Driver.Count("glRenderbufferStorageMultisample"), 1);
}

TEST_F(GLLayerRulesTests, AbsentNamesStayNull)
{
    Load(kGLES30);
    EXPECT_EQ(m_Layer.m_Api.glDrawArrays, nullptr);
    EXPECT_EQ(m_Layer.m_Api.glTexImage3D, nullptr);
    EXPECT_EQ(m_Layer.m_Api.glBufferStorage, nullptr);
    // The control case: a name the fake does export is found, so the nulls above do not come from
    // a table that was left unloaded.
    EXPECT_NE(m_Layer.m_Api.glGetString, nullptr);
}

TEST_F(GLLayerRulesTests, AdvertisedExtensionsFillTheirGatedSlotsThroughTheExtensionLookup)
{
    m_Driver.extensionList = {"GL_OES_vertex_array_object", "GL_EXT_debug_label"};
    Load(kGLES30);
    EXPECT_NE(m_Layer.m_Api.glBindVertexArray, nullptr);
    EXPECT_NE(m_Layer.m_Api.glLabelObjectEXT, nullptr);
    // These two slots are gated by extensions missing from the list, so they stay null even though
    // the extension lookup would answer for their names.
    EXPECT_EQ(m_Layer.m_Api.glTexImage3D, nullptr);
    EXPECT_EQ(m_Layer.m_Api.glDrawBuffers, nullptr);
}

TEST_F(GLLayerRulesTests, NoExtensionsMakesEveryQueryFalseAndLoadsNoGatedEntry)
{
    // Both sources are filled, the list for later levels and the text for level one, so the switch
    // has to silence either of them.
    m_Driver.extensionList = {"GL_OES_texture_3D", "GL_OES_vertex_array_object", "GL_EXT_draw_buffers",
        "GL_EXT_texture_storage", "GL_KHR_debug", "GL_EXT_debug_label"};
    m_Driver.extensionText = "GL_OES_texture_3D GL_OES_vertex_array_object";
    SetArguments({"player", "-no-extensions"});
    Load(kGLES30);
    for (const std::string& name : m_Driver.extensionList)
        EXPECT_FALSE(GLESHasExtension(name.c_str())) << name;
    // Changing the level in the record is enough to send the query to the extension text; the
    // table need not be loaded again.
    GetGraphicsCaps().gles.apiLevel = kGLES20;
    EXPECT_FALSE(GLESHasExtension("GL_OES_texture_3D"));
    // Stronger than the null slots below: the loader did not even ask for an extension entry.
    EXPECT_TRUE(m_Driver.extensionLookups.empty());
    EXPECT_EQ(m_Layer.m_Api.glTexImage3D, nullptr);
    EXPECT_EQ(m_Layer.m_Api.glBindVertexArray, nullptr);
    EXPECT_EQ(m_Layer.m_Api.glDrawBuffers, nullptr);
    EXPECT_EQ(m_Layer.m_Api.glLabelObjectEXT, nullptr);
}

TEST_F(GLLayerRulesTests, TheIndexedExtensionStringPutsOneBlankBeforeEachName)
{
    Load(kGLES30);
    // An empty list gives an empty string, not a lone blank.
    EXPECT_EQ(m_Layer.GetExtensionString(), "");
    m_Driver.extensionList = {"GL_A", "GL_B_c"};
    EXPECT_EQ(m_Layer.GetExtensionString(), " GL_A GL_B_c");
}

TEST_F(GLLayerRulesTests, LevelOneReadsTheWholeExtensionText)
{
    m_Driver.extensionText = "GL_A GL_B";
    Load(kGLES20);
    EXPECT_EQ(m_Layer.GetExtensionString(), "GL_A GL_B");
}

TEST_F(GLLayerRulesTests, SubmitFlushesFinishesOrDoesNothing)
{
    Load(kGLES30);
    // Values other than 0 and 1 come first, while both counters are still zero, so one sum covers
    // both calls.
    m_Layer.Submit(2);
    m_Layer.Submit(-1);
    EXPECT_EQ(m_Driver.Count("glFlush") + m_Driver.Count("glFinish"), 0);
    m_Layer.Submit(0);
    EXPECT_EQ(m_Driver.Count("glFlush"), 1);
    m_Layer.Submit(1);
    EXPECT_EQ(m_Driver.Count("glFinish"), 1);
}

TEST_F(GLLayerRulesTests, LevelOneJudgesEveryOccurrenceAsAWholeWord)
{
    struct Case
    {
        const char* text;
        const char* name;
        bool expected;
    };
    // In the first case the hit at offset 0 is followed by '_', so the search has to go on to the
    // whole word at offset 13. In the fifth, the hit at offset 1 has an X before it and the one at
    // offset 10 counts. The empty name must be refused explicitly, because strstr finds it in any
    // text.
    const Case cases[] = {
        {"GL_X_foo_bar GL_X_foo", "GL_X_foo", true},
        {"GL_X_foo_bar GL_X_foo", "GL_X_foo_bar", true},
        {"GL_X_foox", "GL_X_foo", false},
        {"XGL_X_foo", "GL_X_foo", false},
        {"XGL_X_foo GL_X_foo ", "GL_X_foo", true},
        {"GL_A GL_X_foo", "GL_X_foo", true},
        {"GL_X_foo GL_A", "GL_X_foo", true},
        {"", "GL_X_foo", false},
        {"GL_X_foo", "", false},
    };
    Load(kGLES20);
    for (const Case& c : cases)
    {
        m_Driver.extensionText = c.text;
        EXPECT_EQ(GLESHasExtension(c.name), c.expected) << "'" << c.text << "' / '" << c.name << "'";
    }
}

TEST_F(GLLayerRulesTests, LaterLevelsMatchIndexedNamesExactly)
{
    m_Driver.extensionList = {"GL_X_foo_bar", "GL_X_foo"};
    Load(kGLES30);
    EXPECT_TRUE(GLESHasExtension("GL_X_foo"));
    EXPECT_TRUE(GLESHasExtension("GL_X_foo_bar"));
    // A common prefix of both names is no match.
    EXPECT_FALSE(GLESHasExtension("GL_X_fo"));
}

TEST_F(GLLayerRulesTests, LabelsGoThroughTheEXTEntryWhenOnlyDebugLabelIsAdvertised)
{
    m_Driver.extensionList = {"GL_EXT_debug_label"};
    int level = kGLES30;
    GraphicsCaps& caps = Fill(level);
    ASSERT_TRUE(caps.gles.debugLabels);
    EXPECT_FALSE(caps.gles.hasKHRDebug);
    EXPECT_FALSE(caps.gles.debugOutputEnabled);
    // Fill does not start the translation object, so the test does it by hand before a label is
    // set.
    m_Layer.m_Translation->Init(level, caps);
    EXPECT_EQ(m_Layer.SetObjectLabel(10, 1, 0, "label"), 1);
    EXPECT_EQ(m_Driver.Count("glLabelObjectEXT"), 1);
}

TEST_F(GLLayerRulesTests, LabelsCallNothingWithoutDebugLabels)
{
    Load(kGLES30);
    // Without Fill, debugLabels keeps the value of a fresh record, and the call returns 0 without
    // reaching the driver.
    EXPECT_EQ(m_Layer.SetObjectLabel(10, 1, 0, "label"), 0);
    EXPECT_EQ(m_Driver.Count("glLabelObjectEXT"), 0);
}

TEST(GLVersionTextTests, TheVersionTextGivesNumberDriverTextAndFullText)
{
    GraphicsCaps caps;
    ApplyGLVersionText(caps, "OpenGL ES 3.0 Vendor 123");
    EXPECT_EQ(caps.gles.apiVersionNumber, 3);
    EXPECT_EQ(caps.driverVersionString, "Vendor 123");
    EXPECT_EQ(caps.fullVersionString, "OpenGL ES 3.0 Vendor 123");

    GraphicsCaps desktop;
    // Text without the OpenGL ES prefix leaves the ES number at 0, and the full text gains "OpenGL
    // " in front.
    ApplyGLVersionText(desktop, "2.1 Driver");
    EXPECT_EQ(desktop.gles.apiVersionNumber, 0);
    EXPECT_EQ(desktop.fullVersionString, "OpenGL 2.1 Driver");

    GraphicsCaps blanks;
    // Runs of blanks are skipped between the leading words, but the two blanks inside the driver's
    // own text are kept.
    ApplyGLVersionText(blanks, "OpenGL  ES   3.2 Mesa  22.3.6");
    EXPECT_EQ(blanks.gles.apiVersionNumber, 3);
    EXPECT_EQ(blanks.driverVersionString, "Mesa  22.3.6");
}

TEST_F(GLLayerRulesTests, ADesktopRequestIsLoweredToWhatTheContextProvides)
{
    struct Case
    {
        int requested;
        int major;
        int minor;
        int expected;
    };
    // A request of 13 becomes 7 on a 3.3 context and 9 on 4.1, but stays 13 on 5.0. A request of 6
    // on 4.5 stays 6: a newer context does not raise it.
    const Case cases[] = {{13, 3, 3, 7}, {13, 4, 1, 9}, {6, 4, 5, 6}, {13, 3, 2, 6}, {13, 5, 0, 13}};
    for (const Case& c : cases)
    {
        GetGraphicsCaps() = GraphicsCaps();
        m_Driver.integers[GL_MAJOR_VERSION] = c.major;
        m_Driver.integers[GL_MINOR_VERSION] = c.minor;
        int level = c.requested;
        GraphicsCaps& caps = Fill(level);
        EXPECT_EQ(level, c.expected) << c.requested << " on " << c.major << "." << c.minor;
        // The lowered level must reach both the caller's variable and the record, or later queries
        // would follow a different level.
        EXPECT_EQ(caps.gles.apiLevel, c.expected);
    }
}

TEST_F(GLLayerRulesTests, OldRadeonsGetNoBGRAOnAnyLevel)
{
    m_Driver.renderer = "ATI Radeon HD 4850";
    // The swizzle extension is advertised on purpose: the renderer rule has to win over it.
    m_Driver.extensionText = "GL_EXT_texture_swizzle";
    for (int requested : {1, 2, 6, 13})
    {
        GetGraphicsCaps() = GraphicsCaps();
        int level = requested;
        EXPECT_EQ(Fill(level).gles.bgraKind, 0) << requested;
    }
}

TEST_F(GLLayerRulesTests, NoSamplesMeansOneSampleAndNoMultisampling)
{
    // A driver answer of 0 is stored as 1, so a sample count taken from the record is still
    // usable.
    m_Driver.integers[GL_MAX_SAMPLES] = 0;
    int level = kGLES30;
    GraphicsCaps& caps = Fill(level);
    EXPECT_EQ(caps.gles.maxSamples, 1);
    EXPECT_FALSE(caps.hasMultiSample);
    EXPECT_FALSE(caps.hasMultiSampleRenderToTexture);
}

TEST_F(GLLayerRulesTests, AdrenoOnES3GetsNoUniformBufferSkinning)
{
    m_Driver.renderer = "Adreno (TM) 530";
    int level = kGLES30;
    GraphicsCaps& caps = Fill(level);
    // Uniform buffers themselves stay available, so the renderer rule turns off the skinning flag
    // alone.
    EXPECT_TRUE(caps.gles.hasUniformBuffers);
    EXPECT_FALSE(caps.gles.hasUniformBufferSkinning);
}

TEST_F(GLLayerRulesTests, VertexAttributesAreCappedAtEleven)
{
    for (int driverValue : {16, 8})
    {
        GetGraphicsCaps() = GraphicsCaps();
        m_Driver.integers[GL_MAX_VERTEX_ATTRIBS] = driverValue;
        int level = kGLES30;
        // The smaller of the driver's value and 11 is stored: 16 gives 11, while 8 stays 8.
        EXPECT_EQ(Fill(level).gles.maxVertexAttributes, driverValue == 16 ? 11 : 8);
    }
}

TEST_F(GLLayerRulesTests, ClampedLevelOneUsesOnlyWhatTheLevelGuarantees)
{
    m_Driver.version = "OpenGL ES 2.0 Fake";
    m_Driver.extensionText = "GL_EXT_texture_compression_s3tc GL_IMG_texture_compression_pvrtc "
                             "GL_KHR_texture_compression_astc_ldr GL_OES_compressed_ETC1_RGB8_texture "
                             "GL_EXT_texture_rg GL_OES_texture_float GL_OES_texture_half_float "
                             "GL_OES_texture_npot GL_EXT_texture_filter_anisotropic";
    m_Driver.integers[GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT] = 16;
    // Must precede Fill, which reads the mode. The driver offers the extensions and an anisotropy
    // of 16, so the low values below come from the clamp.
    SetArguments({"player", "-force-clamped"});
    int level = kGLES20;
    GraphicsCaps& caps = Fill(level);
    EXPECT_TRUE(caps.gles.isClampedMode);
    for (int format : {10, 11, 12, 30, 31, 32, 33, 34, 35, 36, 41, 45, 47, 48, 59})
        EXPECT_FALSE(caps.supportsTextureFormat[format]) << format;
    EXPECT_EQ(caps.npot, 1);
    EXPECT_EQ(caps.maxAnisoLevel, 1);
    EXPECT_FALSE(caps.gles.hasTextureRG);
    EXPECT_FALSE(caps.gles.hasFloatTextures);
    EXPECT_FALSE(caps.gles.hasHalfTextures);
}

TEST_F(GLLayerRulesTests, UnclampedLevelOneTakesTheExtensions)
{
    m_Driver.version = "OpenGL ES 2.0 Fake";
    m_Driver.extensionText = "GL_EXT_texture_compression_s3tc GL_EXT_texture_rg GL_OES_texture_float "
                             "GL_OES_texture_npot GL_EXT_texture_filter_anisotropic";
    m_Driver.integers[GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT] = 16;
    int level = kGLES20;
    // The counterpart without the switch: npot rises from 1 to 2, anisotropy from 1 to 16, and
    // format 10 becomes available.
    GraphicsCaps& caps = Fill(level);
    EXPECT_TRUE(caps.supportsTextureFormat[10]);
    EXPECT_EQ(caps.npot, 2);
    EXPECT_EQ(caps.maxAnisoLevel, 16);
    EXPECT_TRUE(caps.gles.hasTextureRG);
    EXPECT_TRUE(caps.gles.hasFloatTextures);
}

TEST_F(GLLayerRulesTests, TheRendererIsTreatedAsPowerVROnThisPlatform)
{
    int level = kGLES30;
    GraphicsCaps& caps = Fill(level);
    // The fake renderer string does not mention PowerVR, so these flags do not depend on it.
    EXPECT_TRUE(caps.gles.isRendererPowerVR);
    EXPECT_TRUE(caps.gles.hasPowerVROrMali);
    EXPECT_TRUE(caps.hasDiscardOnLoad);
}

TEST_F(GLLayerRulesTests, EveryOpenGLESLevelAndNoDesktopLevelIsMarkedOpenGLES)
{
    // Point-light shadow cubes and the point-size enable depend on this mark.
    struct Case
    {
        int level;
        bool gles;
        bool desktop;
    };
    const Case cases[] = {{kGLES20, true, false}, {kGLES30, true, false}, {kGLES31AEP, true, false},
        {13, false, true}};
    for (const Case& c : cases)
    {
        GetGraphicsCaps() = GraphicsCaps();
        // The context reports 4.5 for the OpenGL ES cases too, so the mark has to follow the level
        // and not these integers.
        m_Driver.integers[GL_MAJOR_VERSION] = 4;
        m_Driver.integers[GL_MINOR_VERSION] = 5;
        int level = c.level;
        GraphicsCaps& caps = Fill(level);
        EXPECT_EQ(c.gles, caps.isGLES) << c.level;
        EXPECT_EQ(c.desktop, caps.isDesktop) << c.level;
    }
}
