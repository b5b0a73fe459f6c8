#pragma once

#include <cstdint>

#include "Runtime/Core/StringUtilities.h"

// Which graphics interface a device drives.
enum GfxDeviceRenderer
{
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLCoreDesktop = 17,
};

// Whether `renderer` draws through the GL call layer: the OpenGL ES back ends
// and the desktop core profile.
inline bool IsGfxRendererOpenGL(int renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
        renderer == kGfxRendererOpenGLCoreDesktop;
}

// Whether `renderer` is one of the OpenGL ES back ends (not the desktop
// core profile).
inline bool IsGfxRendererOpenGLES(int renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x;
}

// The sizes of the per-format tables.
constexpr int kTextureFormatCount = 62;
constexpr int kRenderTextureFormatCount = 22;
constexpr int kRenderTextureSampleTableCount = 47;
constexpr int kGLESShaderKeywordPrefixCount = 10;

// The part of the record that only the OpenGL ES back end fills and reads.
// The record's constructor leaves it all zero.
struct GraphicsCapsGLES
{
    // 1 OpenGL ES 2.0, 2 to 4 the OpenGL ES 3 levels, 6 to 13 desktop core.
    int32_t apiLevel;
    bool isClampedMode;
    int32_t maxVertexAttributes;
    int32_t maxSamples;
    bool hasVertexTextureFetch;
    int32_t maxUniformBufferBindings;
    int32_t transformFeedbackBufferCount;
    int32_t maxStorageBufferBindings;
    int32_t maxAtomicCounterBufferBindings;
    int32_t maxUniformBlockSize;
    int32_t maxVertexUniformComponents;
    int32_t apiVersionNumber;
    const char* shaderKeywordPrefixes[kGLESShaderKeywordPrefixCount];
    int32_t shaderKeywordPrefixCount;
    int32_t defaultRenderTextureFormat;
    int32_t bufferCopyKind;
    uint32_t rendererFlags;
    uint32_t vendorFlags;
    uint32_t workaroundFlags;
    uint32_t extensionFlags;
    int32_t majorVersion;
    int32_t minorVersion;

    // Driver identity, from substring searches of the renderer and vendor.
    bool isRendererMali;
    bool isRendererAdreno;
    bool isRendererTegra;
    bool isRendererIntel;
    bool isRendererAMD;
    // Forced on: the contexts' clear-on-load path runs on every driver.
    bool isRendererPowerVR;
    bool isVendorVivante;
    bool isVendorNVIDIA;
    bool hasAdrenoWorkarounds;
    bool hasPowerVROrMali;
    bool hasMaliWorkarounds;
    bool canRenderToMipLevels;
    // Driver debug output stays off; labels go through the EXT entries.
    bool hasKHRDebug;
    bool debugOutputEnabled;
    bool debugLabels;
    bool hasNonLinearDepth;
    bool hasCoverageSample;
    bool hasDrawIndirect;
    bool hasBaseVertexDraws;
    bool hasMultiDrawIndirect;
    bool hasDirectStateAccess;
    bool hasAMD45Path;
    bool hasSRGBTextures;
    bool hasSRGBDecode;
    bool hasSRGBS3TC;
    bool hasSRGBPVRTC;
    bool hasImmutableTextureStorage;
    bool hasTextureMultisample;
    bool hasES2TextureStorage;
    // 0 none, 1 a BGRA8888 texture format, 2 swizzles.
    int32_t bgraKind;
    bool hasHalfFloatLinearFilter;
    bool hasFloatLinearFilter;
    bool hasSeamlessCubeMaps;
    bool hasStencilTexturing;
    bool hasSamplerObjects;
    bool hasInternalFormatQuery;
    bool hasPackedDepthStencil;
    bool hasInvalidateFramebuffer;
    bool hasFramebufferBlit;
    bool hasSeparateReadDrawFramebuffers;
    bool hasScaledMultisampleBlit;
    bool hasES2CompatibilityOnDesktop;
    bool hasMultipleRenderTargets;
    int32_t maxColorAttachments;
    bool has24BitDepth;
    bool hasES2CompatibilityWithoutIntel;
    bool hasSRGBWriteControl;
    uint32_t drawFramebufferTarget;
    bool hasFloatClearDepth;
    int32_t maxRenderbufferSize;
    bool hasMapBuffer;
    bool hasMapBufferRange;
    // Dynamic geometry appends a frame's chunks into one mapped buffer (mode 2).
    bool hasDynamicBufferAppend;
    bool hasCopyBuffers;
    bool isES31OrDesktop;
    bool hasIndirectParameters;
    bool hasQueryBuffer;
    bool hasClearBuffer;
    bool hasES3Compatibility;
    bool hasES31Compatibility;
    bool hasFragmentHighPrecision;
    bool hasShaderTextureLOD;
    bool isES3OrDesktop;
    bool etcWithoutImmutableStorage;
    bool dxtWithoutImmutableStorage;
    bool hasGeometryShaders;
    bool hasTessellation;
    bool hasBufferStorage;
    bool hasUniformBuffers;
    bool hasUniformBufferSkinning;
    bool hasPolygonMode;
    bool hasDisjointTimerQuery;
    bool hasPVRTC;
    bool hasATC;
    bool hasASTC;
    bool hasETC2;
    bool hasTextureRG;
    bool hasFloatTextures;
    bool hasHalfTextures;
    bool hasNorm16Textures;
    // Never set by the fill; kept for drivers that lose bindings after uploads.
    bool unbindAfterBufferUpload;
};

// What the GPU and its interface can do: one process-wide record, built with
// conservative defaults before any device exists, filled by the back end
// while its device initialises, finished by device creation and then read.
// Thread safety: written on the main thread before workers use graphics;
// read anywhere afterwards.
struct GraphicsCaps
{
    GraphicsCaps();

    // Identification.
    EngineString rendererString;
    EngineString vendorString;
    EngineString versionString;
    EngineString fullVersionString;
    EngineString driverVersionString;
    int32_t vendorID = 0;
    int32_t rendererID = 0;

    // Limits and general values.
    // 20 for shader model 2.0, 30 for 3.0 and so on.
    int32_t shaderCaps = 20;
    uint32_t defaultSuppliedChannels = 4;
    float videoMemoryMB = 16.0f;
    // Render textures follow the GL texture-coordinate convention.
    bool renderTexturesFollowGLConvention = false;
    bool usesHalfTexelOffset = false;
    int32_t reservedInt = 0;
    int32_t maxAnisoLevel = 1;
    int32_t maxTexUnits = 8;
    int32_t maxTexImageUnits = 1;
    int32_t maxTexCoords = 1;
    int32_t maxTextureSize = 256;
    int32_t maxCubeMapSize = 64;
    int32_t maxRenderTextureSize = 128;
    int32_t maxMRTs = 1;

    // Feature flags.
    bool aboveOpenGLES2 = false;
    bool hasAnisoFilter = false;
    bool hasDesktopCoreProfile = false;
    bool hasTextureMaxLevel = false;
    bool hasStereo = false;
    bool hasMultiSample = false;
    bool hasMultiSampleRenderToTexture = false;
    bool hasMultiSampleBackBuffer = false;
    bool hasBlendSourceColorFactors = false;
    bool hasSeparateAlphaBlend = false;
    bool hasBlendSub = false;
    bool hasBlendMinMax = false;
    bool hasBlendLogicOps = false;
    bool hasBlendAdvanced = false;
    bool hasBlendAdvancedCoherent = false;
    bool hasS3TCCompression = false;
    bool reportedDefaultTrue = true;
    bool hasTimerQuery = false;
    bool hasMipmappedRenderTextures = false;

    // Format tables.
    bool supportsTextureFormat[kTextureFormatCount];
    bool supportsRenderTextureFormat[kRenderTextureFormatCount];
    bool supportsRandomWriteFormat[kRenderTextureFormatCount];
    uint32_t supportedSampleCounts[kRenderTextureSampleTableCount];

    // Further flags and values.
    bool isGLES = false;
    bool hasNativeQuads = false;
    bool has3DTextures = false;
    // 0 none, 1 restricted, 2 full.
    int32_t npot = 0;
    // The kind that applies to render textures.
    int32_t npotRT = 0;
    bool npotRestrictedExcludesCompressed = false;
    // Linear colour space is possible (sRGB reads and writes).
    bool hasSRGBReadWrite = false;
    bool hasComputeShaders = false;
    bool hasInstancing = false;
    bool hasPartialViewportClear = true;
    bool hasRenderToTexture = false;
    bool hasRenderToCubemap = false;
    bool hasRandomWrite3D = false;
    bool hasStencil = false;
    bool hasShadowSamplers = true;
    bool hasDepthStencilAttachment = false;
    bool hasDepthTextures = false;
    bool hasDepthStencilTextures = false;
    bool hasNativeShadowMap = false;
    bool hasDiscardOnLoad = false;
    bool deferredAutomaticOption = false;
    bool hasTwoSidedStencil = false;
    bool isDesktop = true;
    bool hasTransformFeedback = false;
    bool hasHalfFloatVertices = false;
    bool hasSignedByteVertices = false;
    bool swappedVertexColorOrder = false;
    bool fontTextureThroughTextureObject = false;
    bool clearBeforeCopy = false;
    bool immediateUsesDynamicVBO = true;
    bool immediateAlternativeChannels = false;
    // Derived by FinishGraphicsCaps.
    bool hasPrePassRenderLoop = false;
    bool hasDeferredShading = false;
    bool hasSparseTextures = false;
    bool isGLES2 = false;
    bool noDepthTexturesForRenderTextures = false;
    bool noMipmapsForCubeRenderTextures = false;
    bool noMipmapsFor3DRenderTextures = false;
    bool shadowMapFlagA = false;
    bool deferredGBufferOption = false;
    bool sRGBOffWhileClearing = false;
    bool sRGBOnlyOnSRGBTargets = false;
    bool deferredDepthBias = false;
    bool shadowMapFlagB = false;

    GraphicsCapsGLES gles;
};

// The process-wide record; usable before any device exists.
GraphicsCaps& GetGraphicsCaps();

// Run once by device creation: derives the legacy deferred path flag (shader
// level 30, render textures, the depth format, a depth-stencil attachment,
// two-sided stencil and 450 MB of physical memory or an unknown amount) and
// clears the deferred shading flag, unless the environment's
// KEMRA_DEFERRED_SHADING is 1 (a test run's request) and the legacy path
// plus four render targets are there.
void FinishGraphicsCaps(GraphicsCaps& caps);
// The same rule with the physical memory given (0 = unknown).
void FinishGraphicsCaps(GraphicsCaps& caps, int physicalMemoryMB);

// Empty when the current device with `caps` meets the engine's minimum API
// version, else the message to show. Only OpenGL devices (kinds 8, 11 and 17)
// are checked; any other kind passes.
EngineString CheckGraphicsAPIRequirement(const GraphicsCaps& caps);
// The same for a device of `renderer`.
EngineString CheckGraphicsAPIRequirement(const GraphicsCaps& caps, GfxDeviceRenderer renderer);
