/*
 * Checks the graphics capability record at three points: the values it holds before a device fills
 * it, the flags that FinishGraphicsCaps derives from it, and the version check that turns it into
 * an error text. The cases work on local GraphicsCaps records, so the shared one behind
 * GetGraphicsCaps is never changed here. The derived flags depend on fields set earlier, so a
 * record has to be filled before it is finished.
 */
#include <gtest/gtest.h>

// GCC 12 reports the short string assignments below as overlapping copies (a
// known false positive of its restrict check).
#pragma GCC diagnostic ignored "-Wrestrict"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

TEST(GraphicsCapsTests, BeforeAnyDeviceTheRecordHoldsItsConservativeDefaults)
{
    const GraphicsCaps caps;
    EXPECT_EQ(256, caps.maxTextureSize);
    EXPECT_EQ(128, caps.maxRenderTextureSize);
    EXPECT_EQ(64, caps.maxCubeMapSize);
    EXPECT_EQ(20, caps.shaderCaps);
    EXPECT_EQ(16.0f, caps.videoMemoryMB);
    // Formats 0 to 21 start supported and the later ones unsupported, so a format added at the end
    // of the list has to default to off.
    for (int format = 0; format < kTextureFormatCount; ++format)
        EXPECT_EQ(format <= 21, caps.supportsTextureFormat[format]) << format;
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
        EXPECT_EQ(format == 7 || format == 9, caps.supportsRenderTextureFormat[format]) << format;
    EXPECT_EQ(0xFFFFFFFFu, caps.supportedSampleCounts[46]);
    EXPECT_TRUE(caps.hasShadowSamplers);
    EXPECT_TRUE(caps.isDesktop);
    EXPECT_TRUE(caps.immediateUsesDynamicVBO);
    EXPECT_EQ(0, caps.gles.apiLevel);
    EXPECT_EQ(0, caps.gles.majorVersion);
    EXPECT_EQ(nullptr, caps.gles.shaderKeywordPrefixes[9]);
    // The accessor must hand out one and the same record on each call, since other code changes
    // settings through it.
    EXPECT_EQ(&GetGraphicsCaps(), &GetGraphicsCaps());
}

TEST(GraphicsCapsTests, TheLegacyDeferredPathNeedsEveryConditionAndEnoughOrUnknownMemory)
{
    // Meets every condition, so that a refusal below can only come from what a case changes.
    // hasDeferredShading starts true to show that FinishGraphicsCaps clears it.
    GraphicsCaps ready;
    ready.shaderCaps = 30;
    ready.hasRenderToTexture = true;
    ready.supportsRenderTextureFormat[1] = true;
    ready.hasDepthStencilAttachment = true;
    ready.hasTwoSidedStencil = true;
    ready.hasDeferredShading = true;
    // 450 is the lowest known amount let through and 449 is refused, while 0 stands for unknown
    // memory and passes.
    const struct { int memory; bool allowed; } memories[] = {{400, false}, {0, true}, {450, true}, {449, false}};
    for (const auto& m : memories)
    {
        GraphicsCaps caps = ready;
        FinishGraphicsCaps(caps, m.memory);
        EXPECT_EQ(m.allowed, caps.hasPrePassRenderLoop) << m.memory;
        EXPECT_FALSE(caps.hasDeferredShading) << m.memory;
    }
    void (*const missing[])(GraphicsCaps&) = {
        [](GraphicsCaps& c) { c.shaderCaps = 20; },
        [](GraphicsCaps& c) { c.hasRenderToTexture = false; },
        [](GraphicsCaps& c) { c.supportsRenderTextureFormat[1] = false; },
        [](GraphicsCaps& c) { c.hasDepthStencilAttachment = false; },
        [](GraphicsCaps& c) { c.hasTwoSidedStencil = false; },
    };
    for (auto remove : missing)
    {
        GraphicsCaps caps = ready;
        remove(caps);
        // 1024 is well over the limit of 450, so only the removed condition can switch the path
        // off.
        FinishGraphicsCaps(caps, 1024);
        EXPECT_FALSE(caps.hasPrePassRenderLoop);
    }
}

TEST(GraphicsCapsTests, TheAPICheckNamesTheVersionTheDeviceLacks)
{
    // An empty message means the version is enough. Level 3 asks for 3.1, so 3.0 fails on the
    // minor number alone, and a major version of 0 gives the shorter text that names no found
    // version.
    const struct { GfxDeviceRenderer kind; int level, major, minor; const char* message; } cases[] = {
        {kGfxRendererOpenGLES3x, 2, 3, 0, ""},
        {kGfxRendererOpenGLES3x, 2, 0, 0, "Your GPU (R) or driver doesn't support OpenGL ES 3"},
        {kGfxRendererOpenGLES3x, 2, 2, 1, "OpenGL ES 3.0 is required. Your GPU (R) or OpenGL ES drivers only supports OpenGL 2.1"},
        {kGfxRendererOpenGLES20, 1, 1, 1, "OpenGL ES 2.0 is required. Your GPU (R) or OpenGL ES drivers only supports OpenGL 1.1"},
        {kGfxRendererOpenGLES20, 1, 2, 0, ""},
        {kGfxRendererOpenGLES3x, 3, 3, 0, "OpenGL ES 3.1 is required. Your GPU (R) or OpenGL ES drivers only supports OpenGL 3.0"},
        {kGfxRendererOpenGLES3x, 4, 3, 1, ""},
        {kGfxRendererOpenGLCoreDesktop, 13, 3, 1, "OpenGL 3.2 is required. Your GPU (R) or OpenGL drivers only supports OpenGL 3.1"},
        {kGfxRendererOpenGLCoreDesktop, 13, 4, 5, ""},
        {kGfxRendererMetal, 0, 0, 0, ""},
        {kGfxRendererNull, 0, 0, 0, ""},
    };
    for (const auto& c : cases)
    {
        GraphicsCaps caps;
        caps.rendererString = "R";
        caps.gles.apiLevel = c.level;
        caps.gles.majorVersion = c.major;
        caps.gles.minorVersion = c.minor;
        EXPECT_EQ(c.message, CheckGraphicsAPIRequirement(caps, c.kind)) << c.kind << " " << c.level;
    }
    // Without a device the default null device is asked: it always passes.
    EXPECT_EQ("", CheckGraphicsAPIRequirement(GraphicsCaps()));
}
