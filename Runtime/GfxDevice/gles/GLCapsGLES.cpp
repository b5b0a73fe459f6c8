/*
 * Turns what a GL context reports, its version, strings, extensions and limits, into the
 * capability tables the renderer reads. FillCapsGLES settles the API level first, then runs the
 * Fill helpers in an order where later ones read fields that earlier ones set, such as vendor
 * flags, clamped mode and compute support. Many features follow one pattern: granted by a range of
 * levels, otherwise by an extension, which clamped mode may switch off.
 * ProbeRenderTextureFormatsGLES comes afterwards, since it reads those tables, and tests formats
 * by building small framebuffers in the driver.
 */
#include "Runtime/GfxDevice/gles/GLCapsGLES.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Platform/Foundation/ProcessorCount.h"
#include "Runtime/Core/CommandLine.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"
#include "Runtime/GfxDevice/gles/GLTranslationGLES.h"

namespace
{
// Desktop limits the ES headers do not carry.
constexpr GLenum kMaxTransformFeedbackBuffers = 0x8E70;
constexpr GLenum kStereo = 0x0C33;

bool Ext(const char* name)
{
    return GLESHasExtension(name);
}

// An extension fallback: off when clamped, so only what the level guarantees is used.
bool ExtUnclamped(bool clamped, const char* name)
{
    return !clamped && Ext(name);
}

// The match is case-sensitive and may fall anywhere in the text, so "Mali" is found in "Mali-G78"
// but not in "MALI".
bool Contains(const EngineString& text, const char* part)
{
    return std::strstr(text.c_str(), part) != nullptr;
}

// Names ranges of the API level. Levels 1 to 4 are ES, with 1 standing for ES 2, and 6 to 13 are
// desktop GL, where 6 covers 3.0 to 3.2, 7 is 3.3 and 8 to 13 are 4.0 to 4.5. Level 5 is in
// neither group, so it gets only what extensions or plain "not level 1" tests grant. The ES ranges
// nest: es31 implies es3, which implies es.
struct Levels
{
    int level;
    bool InRange(int low, int high) const { return level >= low && level <= high; }
    bool es() const { return InRange(1, 4); }
    bool es3() const { return InRange(2, 4); }
    bool es31() const { return InRange(3, 4); }
    bool desktop() const { return InRange(6, 13); }
};

// Maps ES and desktop levels onto one shader scale. Desktop 4.0 is level 8 and gives 40, 4.1 is
// level 9 and gives 41, and 4.3 is level 11 and gives 50. Levels 1 and 5 fall through to 30.
int ShaderCapsLevel(const Levels& l)
{
    if (l.InRange(3, 4) || l.InRange(11, 13))
        return 50;
    if (l.InRange(9, 10))
        return 41;
    if (l.level == 2 || l.InRange(6, 8))
        return 40;
    return 30;
}

// Rounds up, leaving exact powers alone: 3000 gives 4096 and 4096 stays 4096. Zero and negative
// values give 1.
int NextPowerOfTwo(int value)
{
    int result = 1;
    while (result < value)
        result <<= 1;
    return result;
}

// The bit counts describe the framebuffer bound at the time of the call, so the answer depends on
// that binding. Only an exact 5-6-5 layout picks format 4; desktop levels return before any query.
int DefaultRenderTextureFormat(GLLayerGLES& layer, const Levels& l)
{
    if (l.desktop())
        return 0;
    const bool is565 = layer.GetInteger(GL_RED_BITS) == 5 && layer.GetInteger(GL_GREEN_BITS) == 6 &&
        layer.GetInteger(GL_BLUE_BITS) == 5;
    return is565 ? 4 : 0;
}

// Runs before the other Fill helpers because they read the strings and the clamped flag set here.
void FillIdentity(GLLayerGLES& layer, GraphicsCaps& caps)
{
    GraphicsCapsGLES& g = caps.gles;
    auto text = [&](int which) {
        // The driver may return null for a string, which becomes empty so that later searches and
        // prints need no null check.
        const char* value = layer.GetDriverString(which);
        return EngineString(value != nullptr ? value : "");
    };
    caps.vendorString = text(0);
    caps.rendererString = text(1);
    caps.versionString = text(2);
    g.isClampedMode = HasCommandLineArgument("force-clamped");
    // Set before the version text is parsed, because the parser replaces it only for an ES version
    // that has a fourth part.
    caps.driverVersionString = "n/a";
    ApplyGLVersionText(caps, caps.versionString.c_str());
}

// Derives vendor flags from the strings FillIdentity stored. Later helpers use them to turn
// features off or pick another path, so this has to precede them.
void FillVendorFlags(GraphicsCaps& caps)
{
    GraphicsCapsGLES& g = caps.gles;
    const EngineString& renderer = caps.rendererString;
    g.isRendererMali = Contains(renderer, "Mali");
    g.isRendererAdreno = Contains(renderer, "Adreno");
    g.isRendererTegra = Contains(renderer, "Tegra");
    g.isRendererIntel = Contains(renderer, "Intel");
    g.isRendererAMD = Contains(renderer, "AMD") || Contains(renderer, "ATI");
    g.isVendorVivante = Contains(caps.vendorString, "Vivante");
    g.isVendorNVIDIA = Contains(caps.vendorString, "NVIDIA");
    // Forced on this platform: the contexts' clear-on-load path runs everywhere.
    g.isRendererPowerVR = true;
    caps.hasDiscardOnLoad = true;
    // Its clear ignores the viewport: a partial one is cleared by drawing.
    caps.hasPartialViewportClear = false;
    g.hasAdrenoWorkarounds = g.isRendererAdreno;
    // Holds for every renderer here, because the PowerVR flag above is set without a test.
    g.hasPowerVROrMali = g.isRendererPowerVR || g.isRendererMali;
    g.canRenderToMipLevels = true;
}

// Needs the strings and the parsed version number. On a desktop context the GLES line prints 0, as
// the parser sets a number only for "OpenGL ES" text.
void PrintDriverInfo(GLLayerGLES& layer, const GraphicsCaps& caps)
{
    ConsolePrintf("Renderer: %s\n", caps.rendererString.c_str());
    ConsolePrintf("Vendor:   %s\n", caps.vendorString.c_str());
    ConsolePrintf("Version:  %s\n", caps.versionString.c_str());
    ConsolePrintf("GLES:     %d\n", caps.gles.apiVersionNumber);
    const EngineString extensions = layer.GetExtensionString();
    if (extensions.empty())
        ConsolePrintf("glGetString(GL_EXTENSIONS) - failure");
    else
        PrintMessageLines(extensions.c_str());
}

// Sets the two multisampling flags and the sample limit together, so that neither flag stays on
// while the driver reports no samples. Levels with core support need no extension; otherwise
// render-to-texture support is enough, and only then are the older framebuffer extensions asked.
void FillMultisampling(GLLayerGLES& layer, GraphicsCaps& caps, const Levels& l)
{
    GraphicsCapsGLES& g = caps.gles;
    const bool clamped = g.isClampedMode;
    caps.hasMultiSampleRenderToTexture = HasMultisampledRenderToTexture(clamped);
    bool multisample = false;
    // The order matters at levels 1 and 5: clamped mode stops in the second branch, where the
    // render-to-texture flag is already false, so the extensions below are not consulted.
    if (l.InRange(2, 4) || l.InRange(6, 13))
        multisample = true;
    else if (caps.hasMultiSampleRenderToTexture || clamped)
        multisample = caps.hasMultiSampleRenderToTexture;
    else if (Ext("GL_ARB_framebuffer_object") || Ext("GL_APPLE_framebuffer_multisample"))
        multisample = true;
    else if (Ext("GL_NV_framebuffer_multisample"))
        multisample = Ext("GL_NV_framebuffer_blit");
    caps.hasMultiSample = multisample;
    g.maxSamples = 1;
    if (caps.hasMultiSample || caps.hasMultiSampleRenderToTexture)
    {
        const bool img = Ext("GL_IMG_multisampled_render_to_texture");
        // The IMG extension has its own enum for the sample limit, so the query must match the
        // extension present.
        g.maxSamples = layer.GetInteger(img ? GL_MAX_SAMPLES_IMG : GL_MAX_SAMPLES);
        // A limit of 0 overrides what level or extensions promised. The limit goes back to 1, so
        // code that divides by it or compares with it still works.
        if (g.maxSamples == 0)
        {
            caps.hasMultiSample = false;
            caps.hasMultiSampleRenderToTexture = false;
            g.maxSamples = 1;
        }
    }
}

// Reads the clamped flag and the parsed version number, so it runs after FillIdentity. The npot
// value set here is copied for render textures by FillFramebufferFlags.
void FillTextureFlags(GraphicsCaps& caps, const Levels& l)
{
    GraphicsCapsGLES& g = caps.gles;
    const bool clamped = g.isClampedMode;
    g.hasSRGBTextures = l.desktop() || l.es3() || ExtUnclamped(clamped, "GL_EXT_sRGB") ||
        ExtUnclamped(clamped, "GL_EXT_texture_sRGB");
    g.hasSRGBDecode = ExtUnclamped(clamped, "GL_EXT_texture_sRGB_decode");
    g.hasSRGBS3TC = (l.desktop() && HasS3TC(clamped)) || Ext("GL_NV_sRGB_formats");
    g.hasSRGBPVRTC = l.es() && Ext("GL_EXT_pvrtc_sRGB");
    caps.hasDesktopCoreProfile = l.desktop();
    caps.hasTextureMaxLevel = l.level == 1 ? Ext("GL_APPLE_texture_max_level") : true;
    caps.aboveOpenGLES2 = l.level != 1;
    // 2 stands for non-power-of-two textures from a core level or a full extension; other contexts
    // get 1.
    if (l.desktop() || l.es3())
        caps.npot = 2;
    else
        caps.npot = (ExtUnclamped(clamped, "GL_OES_texture_npot") ||
                        ExtUnclamped(clamped, "GL_ARB_texture_non_power_of_two"))
            ? 2
            : 1;
    g.hasImmutableTextureStorage = HasTextureStorage(l.level, clamped, g.apiVersionNumber);
    g.hasTextureMultisample = l.desktop() || l.es31() || ExtUnclamped(clamped, "GL_ARB_texture_multisample");
    caps.hasSparseTextures = ExtUnclamped(clamped, "GL_ARB_sparse_texture") ||
        ExtUnclamped(clamped, "GL_EXT_sparse_texture");
    // The same test limited to level 1, telling storage that comes from an extension on ES 2 apart
    // from core storage.
    g.hasES2TextureStorage = l.level == 1 && HasTextureStorage(1, clamped, g.apiVersionNumber);
}

// The first match wins, so the renderer names come before the levels: "Radeon HD 4870" contains
// "Radeon HD 4" and gives 0 even on a level that would give 2. FillTextureFormatSupport needs a
// nonzero result for format 14 and exactly 2 for format 9.
int BGRAKind(const GraphicsCaps& caps, const Levels& l)
{
    const EngineString& renderer = caps.rendererString;
    if (Contains(renderer, "Radeon HD 2") || Contains(renderer, "Radeon HD 3") || Contains(renderer, "Radeon HD 4"))
        return 0;
    if (l.InRange(2, 4) || l.InRange(7, 13))
        return 2;
    if (l.level == 6)
        return 1;
    if (caps.gles.isClampedMode)
        return 0;
    // Swizzling is asked before the BGRA extensions because it gives the higher kind, and a driver
    // may expose both.
    if (Ext("GL_ARB_texture_swizzle") || Ext("GL_EXT_texture_swizzle"))
        return 2;
    if (Ext("GL_APPLE_texture_format_BGRA8888") || Ext("GL_EXT_texture_format_BGRA8888"))
        return 1;
    return Ext("GL_IMG_texture_format_BGRA8888") ? 1 : 0;
}

void FillSamplingFlags(GraphicsCaps& caps, const Levels& l)
{
    GraphicsCapsGLES& g = caps.gles;
    const bool clamped = g.isClampedMode;
    caps.isDesktop = l.desktop();
    caps.has3DTextures = l.level == 1 ? Ext("GL_OES_texture_3D") : true;
    g.hasHalfFloatLinearFilter =
        l.level == 1 ? (Ext("GL_OES_texture_half_float_linear") || Ext("GL_ARB_texture_float")) : true;
    // ES 3 does not make 32-bit float textures filterable, so every ES level must show the
    // extension here, while half floats above need it only at level 1.
    g.hasFloatLinearFilter = l.desktop() ? true : (Ext("GL_OES_texture_float_linear") || Ext("GL_ARB_texture_float"));
    g.hasSeamlessCubeMaps = l.desktop() || HasCommandLineArgument("force-desktop-glcontext");
    g.hasStencilTexturing = l.InRange(11, 13) || l.es31() || ExtUnclamped(clamped, "GL_ARB_stencil_texturing");
    g.hasSamplerObjects = l.InRange(7, 13) || l.es3() || ExtUnclamped(clamped, "GL_ARB_sampler_objects");
    g.hasInternalFormatQuery = l.InRange(11, 13) || ExtUnclamped(clamped, "GL_ARB_internalformat_query2");
}

// Reads integer limits from the driver and cuts some to what the engine uses. A driver reporting
// 96 combined texture units, for example, is recorded with 32.
void FillLimits(GLLayerGLES& layer, GraphicsCaps& caps, const Levels& l)
{
    const bool clamped = caps.gles.isClampedMode;
    caps.maxTexUnits = std::min(layer.GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32);
    caps.maxTexImageUnits = caps.maxTexUnits;
    caps.maxTexCoords = caps.maxTexUnits;
    caps.gles.hasVertexTextureFetch = layer.GetInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0;
    caps.maxTextureSize = layer.GetInteger(GL_MAX_TEXTURE_SIZE);
    caps.maxCubeMapSize = layer.GetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    caps.maxAnisoLevel = 1;
    // The anisotropy limit is an extension enum, so it is queried only when an extension defines
    // it. Otherwise the level stays 1, which also turns the filter flag off.
    if (!clamped && (Ext("GL_EXT_texture_filter_anisotropic") || Ext("WEBKIT_EXT_texture_filter_anisotropic")))
        caps.maxAnisoLevel = layer.GetInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT);
    caps.hasAnisoFilter = caps.maxAnisoLevel > 1;
    caps.gles.defaultRenderTextureFormat = DefaultRenderTextureFormat(layer, l);
}

// Works upwards: the combined depth-stencil texture flag needs depth textures, the combined
// attachment and the packed format, so those three must be set before it.
void FillDepthFlags(GraphicsCaps& caps, const Levels& l)
{
    GraphicsCapsGLES& g = caps.gles;
    const bool full = l.InRange(2, 4) || l.InRange(6, 13);
    if (l.level == 1)
        caps.hasDepthStencilAttachment = g.isRendererAdreno ? Ext("GL_OES_depth_texture_cube_map") : true;
    else
        caps.hasDepthStencilAttachment = full;
    caps.hasDepthTextures = l.level != 1 || Ext("GL_OES_depth_texture") || Ext("GL_GOOGLE_depth_texture") ||
        Ext("WEBGL_depth_texture") || Ext("GL_WEBGL_depth_texture") || Ext("GL_ARB_depth_texture");
    if (l.level == 1)
        g.hasPackedDepthStencil = Ext("GL_OES_packed_depth_stencil") || Ext("GL_EXT_packed_depth_stencil");
    else
        g.hasPackedDepthStencil = full;
    caps.hasDepthStencilTextures = caps.hasDepthTextures && caps.hasDepthStencilAttachment && g.hasPackedDepthStencil;
    caps.hasTwoSidedStencil = true;
    caps.hasStencil = true;
}

// Depends on the vendor flags and on npot from FillTextureFlags. Its read/draw split result is
// used by FillCompatibilityFlags, which must come later.
void FillFramebufferFlags(GLLayerGLES& layer, GraphicsCaps& caps, const Levels& l)
{
    GraphicsCapsGLES& g = caps.gles;
    const bool clamped = g.isClampedMode;
    g.hasInvalidateFramebuffer = l.InRange(11, 13) || l.es3() || ExtUnclamped(clamped, "GL_ARB_invalidate_subdata") ||
        ExtUnclamped(clamped, "GL_EXT_discard_framebuffer");
    if (l.desktop() || l.es3())
        g.hasFramebufferBlit = true;
    else
        g.hasFramebufferBlit = (ExtUnclamped(clamped, "GL_NV_framebuffer_blit") && Ext("GL_NV_read_buffer")) ||
            ExtUnclamped(clamped, "GL_ARB_framebuffer_blit");
    g.hasSeparateReadDrawFramebuffers = g.hasFramebufferBlit || Ext("GL_APPLE_framebuffer_multisample");
    g.hasScaledMultisampleBlit = ExtUnclamped(clamped, "GL_EXT_framebuffer_multisample_blit_scaled");
    if (l.desktop())
        g.hasES2CompatibilityOnDesktop =
            !Ext("GL_ARB_ES2_compatibility") || g.isRendererIntel || g.isRendererAMD;
    g.hasMultipleRenderTargets = HasMultipleRenderTargets(l.level);
    // Clamped to 1 to 8, so a failed query giving 0 still leaves one attachment and a driver
    // reporting 16 is used with 8.
    g.maxColorAttachments = g.hasMultipleRenderTargets
        ? std::clamp(layer.GetInteger(GL_MAX_COLOR_ATTACHMENTS), 1, 8)
        : 1;
    caps.maxMRTs = g.maxColorAttachments;
    g.has24BitDepth = l.level == 1 ? Ext("GL_OES_depth24") : true;
    caps.aboveOpenGLES2 = l.level != 1;
    caps.npotRT = caps.npot;
}

// Combines the level with the vendor flags and the read/draw split found by FillFramebufferFlags.
// The renderbuffer limit read here is needed later by FillRenderTextureFlags.
void FillCompatibilityFlags(GLLayerGLES& layer, GraphicsCaps& caps, const Levels& l)
{
    GraphicsCapsGLES& g = caps.gles;
    const bool clamped = g.isClampedMode;
    caps.isGLES2 = g.apiLevel == 1;
    caps.isGLES = l.es();
    caps.isDesktop = l.desktop();
    if (l.es())
        g.hasES2CompatibilityWithoutIntel = true;
    else if (l.InRange(9, 13))
        g.hasES2CompatibilityWithoutIntel = !g.isRendererIntel;
    else if (l.InRange(5, 8))
        g.hasES2CompatibilityWithoutIntel =
            ExtUnclamped(clamped, "GL_ARB_ES2_compatibility") && !g.isRendererIntel;
    g.hasSRGBWriteControl = l.desktop() || ExtUnclamped(clamped, "GL_EXT_sRGB_write_control") ||
        ExtUnclamped(clamped, "GL_ARB_framebuffer_sRGB");
    // Every framebuffer attachment in the cache uses this target, so it must be one the context
    // accepts. The separate draw target is chosen only for Vivante, and only when the context can
    // split reading from drawing.
    g.drawFramebufferTarget =
        g.hasSeparateReadDrawFramebuffers && g.isVendorVivante ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    g.hasFloatClearDepth = l.InRange(9, 13) || l.es() || ExtUnclamped(clamped, "GL_ARB_ES2_compatibility");
    g.maxRenderbufferSize = layer.GetInteger(GL_MAX_RENDERBUFFER_SIZE);
}

// Buffer features, each from its core level or an extension that clamped mode can hide.
void FillBufferFlags(GraphicsCaps& caps, const Levels& l)
{
    GraphicsCapsGLES& g = caps.gles;
    const bool clamped = g.isClampedMode;
    caps.hasShadowSamplers = l.level == 1 ? Ext("GL_EXT_shadow_samplers") : true;
    caps.hasNativeShadowMap = caps.hasShadowSamplers;
    g.hasMapBuffer = l.desktop() || ExtUnclamped(clamped, "GL_OES_mapbuffer") ||
        ExtUnclamped(clamped, "GL_ARB_vertex_buffer_object");
    g.hasMapBufferRange = l.desktop() || l.es3() || ExtUnclamped(clamped, "GL_EXT_map_buffer_range") ||
        ExtUnclamped(clamped, "GL_ARB_map_buffer_range");
    // Appending chunks writes ranges of a buffer in use: only mapped ranges can.
    g.hasDynamicBufferAppend = g.hasMapBufferRange;
    g.hasCopyBuffers = l.desktop() || l.es3() || ExtUnclamped(clamped, "GL_ARB_copy_buffer");
    caps.hasHalfFloatVertices = l.desktop() || l.es3() || ExtUnclamped(clamped, "GL_OES_vertex_half_float");
    g.isES31OrDesktop = l.desktop() || l.es31();
    g.hasIndirectParameters = ExtUnclamped(clamped, "GL_ARB_indirect_parameters");
    g.hasQueryBuffer = l.InRange(12, 13) || ExtUnclamped(clamped, "GL_ARB_query_buffer_object") ||
        ExtUnclamped(clamped, "GL_AMD_query_buffer_object");
    g.hasClearBuffer = l.InRange(12, 13) || ExtUnclamped(clamped, "GL_ARB_clear_buffer_object");
    // Requires a desktop level, so an ES context does not report compatibility with itself.
    g.hasES3Compatibility = l.desktop() && ExtUnclamped(clamped, "GL_ARB_ES3_compatibility");
    g.hasES31Compatibility = l.desktop() && ExtUnclamped(clamped, "GL_ARB_ES3_1_compatibility");
}

// Fills shader stage support, keyword prefixes and uniform limits from the level, then from
// extensions.
void FillShaderFlags(GLLayerGLES& layer, GraphicsCaps& caps, const Levels& l)
{
    GraphicsCapsGLES& g = caps.gles;
    const bool clamped = g.isClampedMode;
    g.hasFragmentHighPrecision = true;
    // ES 2 lets a fragment shader lack high precision, which the driver reports as zero range and
    // zero precision. The flag starts true, so a context without this entry point keeps it on.
    if (l.level == 1 && layer.m_Api.glGetShaderPrecisionFormat != nullptr)
    {
        GLint range[2] = {0, 0};
        GLint precision = 0;
        layer.m_Api.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        g.hasFragmentHighPrecision = range[0] != 0 || range[1] != 0 || precision != 0;
    }
    g.hasShaderTextureLOD = l.level == 1 ? Ext("GL_EXT_shader_texture_lod") : true;
    g.isES3OrDesktop = l.desktop() || l.es3();
    g.etcWithoutImmutableStorage = false;
    g.dxtWithoutImmutableStorage = g.isVendorVivante;
    g.shaderKeywordPrefixCount = 0;
    // Desktop gets "glcore ", level 1 "gles " and levels 2 to 4 "gles3 ". The trailing blank is
    // part of each prefix. Level 5 gets none and its count stays 0.
    const char* prefix = l.desktop() ? "glcore " : l.level == 1 ? "gles " : l.es3() ? "gles3 " : nullptr;
    if (prefix != nullptr)
        g.shaderKeywordPrefixes[g.shaderKeywordPrefixCount++] = prefix;
    // Level 4 keeps its geometry and tessellation extensions even when clamped; lower levels lose
    // them.
    const bool extensionsAllowed = !clamped || l.level == 4;
    g.hasGeometryShaders = l.desktop() ||
        (extensionsAllowed && (Ext("GL_ARB_geometry_shader4") || Ext("GL_OES_geometry_shader") ||
                                  Ext("GL_EXT_geometry_shader")));
    g.hasTessellation = l.InRange(8, 13) ||
        (extensionsAllowed && (Ext("GL_ARB_tessellation_shader") || Ext("GL_OES_tessellation_shader") ||
                                  Ext("GL_EXT_tessellation_shader")));
    // From desktop 4.0 the driver is asked, with a cap of 4. ES 3 and desktop 3.x have one buffer;
    // levels 1 and 5 have none, which also clears the flag below.
    if (l.InRange(8, 13))
        g.transformFeedbackBufferCount = std::min(layer.GetInteger(kMaxTransformFeedbackBuffers), 4);
    else
        g.transformFeedbackBufferCount = (l.InRange(2, 4) || l.level == 6 || l.level == 7) ? 1 : 0;
    caps.hasTransformFeedback = g.transformFeedbackBufferCount > 0;
    // ES 2 reports this limit in vectors of four components, so 128 vectors become 512 and the
    // field has one unit on all levels.
    g.maxVertexUniformComponents = l.level == 1 ? layer.GetInteger(GL_MAX_VERTEX_UNIFORM_VECTORS) * 4
                                                : layer.GetInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
}

// Covers uniform buffers, vertex attributes, blending and timer queries.
void FillUniformAndBlendFlags(GLLayerGLES& layer, GraphicsCaps& caps, const Levels& l)
{
    GraphicsCapsGLES& g = caps.gles;
    const bool clamped = g.isClampedMode;
    g.hasBufferStorage = l.InRange(12, 13) || ExtUnclamped(clamped, "GL_ARB_buffer_storage") ||
        ExtUnclamped(clamped, "GL_EXT_buffer_storage");
    g.hasUniformBuffers = l.desktop() || l.es3() || ExtUnclamped(clamped, "GL_ARB_uniform_buffer_object");
    // The block limits are queried only when uniform buffers exist, since their enums are unknown
    // to other contexts.
    if (g.hasUniformBuffers)
    {
        g.maxUniformBlockSize = layer.GetInteger(GL_MAX_UNIFORM_BLOCK_SIZE);
        g.maxUniformBufferBindings = std::min(layer.GetInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS), 64);
    }
    // Adreno keeps uniform buffers for other uses but not for skinning.
    g.hasUniformBufferSkinning = g.hasUniformBuffers && !g.isRendererAdreno;
    // At most 11 attributes are used, so a driver that reports 16 is recorded with 11.
    g.maxVertexAttributes = std::min(layer.GetInteger(GL_MAX_VERTEX_ATTRIBS), 11);
    g.hasMaliWorkarounds = g.isRendererMali;
    caps.hasSeparateAlphaBlend = true;
    caps.hasBlendSub = true;
    caps.hasBlendSourceColorFactors = true;
    caps.hasBlendMinMax = l.level == 1 ? Ext("GL_EXT_blend_minmax") : true;
    // As with geometry shaders, level 4 may use the extension despite clamping. The coherent
    // variant below has no such exception.
    caps.hasBlendAdvanced = (!clamped || l.level == 4) &&
        (Ext("GL_KHR_blend_equation_advanced") || Ext("GL_NV_blend_equation_advanced"));
    caps.hasBlendAdvancedCoherent = ExtUnclamped(clamped, "GL_KHR_blend_equation_advanced_coherent") ||
        ExtUnclamped(clamped, "GL_NV_blend_equation_advanced_coherent");
    g.hasPolygonMode = l.desktop();
    caps.hasTimerQuery = l.InRange(7, 13) || ExtUnclamped(clamped, "GL_ARB_timer_query") ||
        ExtUnclamped(clamped, "GL_NV_timer_query") || ExtUnclamped(clamped, "GL_EXT_disjoint_timer_query") ||
        ExtUnclamped(clamped, "GL_INTEL_timer_query");
    g.hasDisjointTimerQuery = ExtUnclamped(clamped, "GL_EXT_disjoint_timer_query");
}

// Runs before FillTextureFormatSupport, which turns these family flags into answers for single
// formats.
void FillCompressedFormats(GraphicsCaps& caps, const Levels& l)
{
    GraphicsCapsGLES& g = caps.gles;
    const bool clamped = g.isClampedMode;
    g.hasPVRTC = ExtUnclamped(clamped, "GL_IMG_texture_compression_pvrtc") ||
        ExtUnclamped(clamped, "WEBGL_compressed_texture_pvrtc");
    g.hasATC = ExtUnclamped(clamped, "GL_AMD_compressed_ATC_texture") ||
        ExtUnclamped(clamped, "GL_ATI_texture_compression_atitc") ||
        ExtUnclamped(clamped, "WEBGL_compressed_texture_atc");
    g.hasASTC = (!clamped || l.level == 4) &&
        (Ext("GL_KHR_texture_compression_astc_ldr") || Ext("WEBGL_compressed_texture_astc_ldr"));
    // AMD renderers lose ETC2 before the level is looked at, so even desktop 4.3 and above reports
    // false for them.
    if (g.isRendererAMD)
        g.hasETC2 = false;
    else
        g.hasETC2 = l.InRange(11, 13) || l.es3() || ExtUnclamped(clamped, "GL_ARB_ES3_compatibility") ||
            ExtUnclamped(clamped, "WEBGL_compressed_texture_es3");
    g.hasTextureRG = HasTextureRG(l.level, clamped);
    g.hasFloatTextures = l.desktop() || l.es3() || ExtUnclamped(clamped, "GL_OES_texture_float") ||
        ExtUnclamped(clamped, "GL_ARB_texture_float");
    g.hasHalfTextures = l.desktop() || l.es3() || ExtUnclamped(clamped, "GL_OES_texture_half_float") ||
        ExtUnclamped(clamped, "GL_ARB_texture_float");
    // ES needs the extension at every level; other contexts have 16-bit normalised formats in
    // core.
    g.hasNorm16Textures = l.es() ? Ext("GL_EXT_texture_norm16") : true;
    caps.hasS3TCCompression = HasS3TC(clamped);
}

// Expands the family flags into one entry per engine texture format, so it needs
// FillCompressedFormats and the BGRA kind done first. Entries not assigned here keep the value
// they had.
void FillTextureFormatSupport(GraphicsCaps& caps, const Levels& l)
{
    const GraphicsCapsGLES& g = caps.gles;
    const bool clamped = g.isClampedMode;
    bool* supported = caps.supportsTextureFormat;
    const bool s3tc = caps.hasS3TCCompression;
    // The full S3TC extension covers all three formats, but some drivers offer them one by one, so
    // each is also tested by its own extensions.
    supported[10] = s3tc || ExtUnclamped(clamped, "GL_EXT_texture_compression_dxt1") ||
        ExtUnclamped(clamped, "GL_ANGLE_texture_compression_dxt1");
    supported[11] = s3tc || ExtUnclamped(clamped, "GL_CHROMIUM_texture_compression_dxt3") ||
        ExtUnclamped(clamped, "GL_ANGLE_texture_compression_dxt3");
    supported[12] = s3tc || ExtUnclamped(clamped, "GL_CHROMIUM_texture_compression_dxt5") ||
        ExtUnclamped(clamped, "GL_ANGLE_texture_compression_dxt5");
    for (int format = 30; format <= 33; ++format)
        supported[format] = g.hasPVRTC;
    supported[35] = supported[36] = g.hasATC;
    // ETC2 decoders also read ETC1 data, so ETC2 support is enough without the ETC1 extension.
    supported[34] = g.hasETC2 || ExtUnclamped(clamped, "GL_OES_compressed_ETC1_RGB8_texture") ||
        ExtUnclamped(clamped, "WEBGL_compressed_texture_etc1");
    for (int format = 41; format <= 47; ++format)
        supported[format] = g.hasETC2;
    for (int format = 48; format <= 59; ++format)
        supported[format] = g.hasASTC;
    // One- and two-channel half floats need both the channel layout and the component type; the
    // four-channel one below needs only the type.
    supported[15] = supported[16] = g.hasTextureRG && g.hasHalfTextures;
    supported[17] = g.hasHalfTextures;
    supported[18] = supported[19] = g.hasTextureRG && g.hasFloatTextures;
    supported[20] = g.hasFloatTextures;
    supported[9] = g.hasNorm16Textures && g.bgraKind == 2;
    supported[2] = supported[5] = supported[6] = false;
    supported[7] = true;
    supported[8] = l.desktop();
    supported[14] = g.bgraKind != 0;
}

// Clears the whole table first, so a context without compute shaders ends with every entry false.
// Desktop levels add six formats to the six common to all.
void FillRandomWriteSupport(GraphicsCaps& caps, const Levels& l)
{
    std::fill(std::begin(caps.supportsRandomWriteFormat), std::end(caps.supportsRandomWriteFormat), false);
    if (!caps.hasComputeShaders)
        return;
    for (int format : {0, 2, 11, 14, 17, 19})
        caps.supportsRandomWriteFormat[format] = true;
    if (l.desktop())
        for (int format : {8, 12, 13, 15, 16, 18})
            caps.supportsRandomWriteFormat[format] = true;
}
} // namespace

// Splits the version text at blanks. "OpenGL ES 3.0 build 7 beta" gives "OpenGL", "ES", "3.0" and
// "build 7 beta", so the version number is 3 and the driver version is the fourth part. Other
// text, null included, leaves the number at 0 and the driver version untouched.
void ApplyGLVersionText(GraphicsCaps& caps, const char* version)
{
    GraphicsCapsGLES& g = caps.gles;
    g.apiVersionNumber = 0;
    // Up to four parts; runs of blanks make no empty parts and the fourth
    // part keeps the rest of the text, blanks included.
    EngineString parts[4];
    int count = 0;
    const char* at = version != nullptr ? version : "";
    while (*at != '\0' && count < 4)
    {
        while (*at == ' ')
            ++at;
        if (*at == '\0')
            break;
        if (count == 3)
        {
            parts[count++] = at;
            break;
        }
        const char* end = std::strchr(at, ' ');
        const size_t length = end != nullptr ? static_cast<size_t>(end - at) : std::strlen(at);
        parts[count++].assign(at, length);
        at += length;
    }
    if (count >= 3 && parts[0] == "OpenGL" && parts[1] == "ES")
    {
        // atoi stops at the dot, so only the major version is kept: "3.2" gives 3.
        g.apiVersionNumber = std::atoi(parts[2].c_str());
        if (count == 4)
            caps.driverVersionString = parts[3];
    }
    // Desktop drivers start with the number, so "4.5.0 build" becomes "OpenGL 4.5.0 build", while
    // ES text already has the prefix. A null version takes the second branch, as its count is 0.
    caps.fullVersionString = (count > 0 && parts[0] == "OpenGL") ? EngineString(version)
                                                                  : EngineString("OpenGL ") + (version ? version : "");
}

// Turns a desktop version into a level: 3.2 gives 6, 3.3 gives 7, 4.3 gives 11 and 4.5 gives 13.
// Other major versions give 13, which makes the minimum in ResolveAPILevel keep the requested
// level.
int ProvidedDesktopAPILevel(int majorVersion, int minorVersion)
{
    if (majorVersion == 4)
        return 8 + minorVersion;
    if (majorVersion == 3)
        return minorVersion > 2 ? 7 : 6;
    return 13;
}

bool HasTextureRG(int apiLevel, bool clamped)
{
    if ((apiLevel >= 2 && apiLevel <= 4) || (apiLevel >= 6 && apiLevel <= 13))
        return true;
    if (clamped)
        return false;
    return GLESHasExtension("GL_EXT_texture_rg") || GLESHasExtension("GL_ARB_texture_rg");
}

// Core from ES 3 and desktop 4.2, which is level 10. Below that clamped mode refuses, and
// otherwise the extensions decide.
bool HasTextureStorage(int apiLevel, bool clamped, int glesVersionNumber)
{
    if ((apiLevel >= 2 && apiLevel <= 4) || (apiLevel >= 10 && apiLevel <= 13))
        return true;
    if (clamped)
        return false;
    if (GLESHasExtension("GL_ARB_texture_storage"))
        return true;
    if (!GLESHasExtension("GL_EXT_texture_storage"))
        return false;
    // At level 1 with only the EXT form, the maximum mip level extension is expected too. Without
    // it the driver's own version must be above 2, so a level 1 context on an ES 3 driver passes
    // and one on ES 2 does not.
    if (apiLevel == 1 && !GLESHasExtension("GL_APPLE_texture_max_level"))
        return glesVersionNumber > 2;
    return true;
}

bool HasMultipleRenderTargets(int apiLevel)
{
    if ((apiLevel >= 2 && apiLevel <= 4) || (apiLevel >= 6 && apiLevel <= 13))
        return true;
    if (apiLevel == 1)
        return GLESHasExtension("WEBGL_draw_buffers") ||
            (GLESHasExtension("GL_NV_draw_buffers") && GLESHasExtension("GL_NV_fbo_color_attachments"));
    return false;
}

bool HasS3TC(bool clamped)
{
    return !clamped &&
        (GLESHasExtension("GL_EXT_texture_compression_s3tc") || GLESHasExtension("WEBGL_compressed_texture_s3tc") ||
            GLESHasExtension("WEBKIT_WEBGL_compressed_texture_s3tc"));
}

bool HasMultisampledRenderToTexture(bool clamped)
{
    return !clamped &&
        (GLESHasExtension("GL_EXT_multisampled_render_to_texture") ||
            GLESHasExtension("GL_IMG_multisampled_render_to_texture"));
}

// Records the context version and lowers a desktop request to what the driver provides. Asking for
// 13 on a 4.3 context gives 11, and asking for 7 there stays 7.
static int ResolveAPILevel(GLLayerGLES& layer, GraphicsCaps& caps, int requested)
{
    GraphicsCapsGLES& g = caps.gles;
    g.majorVersion = 0;
    g.minorVersion = 0;
    // ES 2 has no version integers to query, so the version is set by hand and the driver is not
    // asked.
    if (requested == 1)
    {
        g.majorVersion = 2;
        return 1;
    }
    g.majorVersion = layer.GetInteger(GL_MAJOR_VERSION);
    g.minorVersion = layer.GetInteger(GL_MINOR_VERSION);
    if (requested <= 5)
        return requested;
    return std::min(requested, ProvidedDesktopAPILevel(g.majorVersion, g.minorVersion));
}

// The extension tests here ignore clamped mode. The compute result is needed by FillCapsGLES for
// 3D random writes and by FillRandomWriteSupport.
static void FillComputeAndDrawFlags(GLLayerGLES& layer, GraphicsCaps& caps, const Levels& l)
{
    GraphicsCapsGLES& g = caps.gles;
    // Below the core levels, compute counts only when image access and storage buffers come with
    // it, so all three extensions are required.
    caps.hasComputeShaders = l.InRange(11, 13) || l.es31() ||
        (Ext("GL_ARB_compute_shader") && Ext("GL_ARB_shader_image_load_store") &&
            Ext("GL_ARB_shader_storage_buffer_object"));
    if (caps.hasComputeShaders)
    {
        g.maxStorageBufferBindings = std::min(layer.GetInteger(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
        g.maxAtomicCounterBufferBindings = std::min(layer.GetInteger(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
    }
    g.hasDrawIndirect = l.InRange(8, 13) || l.es31() || Ext("GL_ARB_draw_indirect");
    g.hasBaseVertexDraws = l.desktop() || Ext("GL_EXT_draw_elements_base_vertex") ||
        Ext("GL_OES_draw_elements_base_vertex") || Ext("GL_ARB_draw_elements_base_vertex");
    g.hasMultiDrawIndirect =
        l.InRange(11, 13) || Ext("GL_EXT_multi_draw_indirect") || Ext("GL_ARB_multi_draw_indirect");
    caps.hasInstancing = l.desktop() || l.es3() || Ext("GL_NV_draw_instanced") || Ext("GL_EXT_draw_instanced") ||
        Ext("GL_ARB_draw_instanced");
}

// Render textures: both levels render into textures, cube faces and mip
// chains; the largest target is what both textures and renderbuffers allow.
static void FillRenderTextureFlags(GraphicsCaps& caps)
{
    caps.hasRenderToTexture = true;
    caps.hasRenderToCubemap = true;
    caps.hasMipmappedRenderTextures = true;
    // Falls back to the texture limit when the driver gave no renderbuffer limit. With 16384 for
    // textures and 8192 for renderbuffers, the result is 8192.
    const int renderbuffer = caps.gles.maxRenderbufferSize > 0 ? caps.gles.maxRenderbufferSize : caps.maxTextureSize;
    caps.maxRenderTextureSize = std::min(caps.maxTextureSize, renderbuffer);
}

// The level is both input and output: the caller passes the wanted one and gets back the one in
// use. The call order below is part of the logic, so check which fields a helper reads before
// moving it. The context must be current, as the helpers query it.
void FillCapsGLES(GLLayerGLES& layer, GraphicsCaps& caps, int& apiLevel)
{
    GraphicsCapsGLES& g = caps.gles;
    apiLevel = ResolveAPILevel(layer, caps, apiLevel);
    g.apiLevel = apiLevel;
    // Built from the resolved level, not the requested one, so no helper grants features the
    // context is too old for.
    const Levels l{apiLevel};
    caps.defaultSuppliedChannels = 0x86;
    caps.shaderCaps = ShaderCapsLevel(l);
    FillIdentity(layer, caps);
    g.defaultRenderTextureFormat = DefaultRenderTextureFormat(layer, l);
    FillVendorFlags(caps);
    // An estimate: physical memory is rounded up to a power of two and a quarter of it taken, so
    // 3000 MB counts as 4096 and gives 1024.
    caps.videoMemoryMB = static_cast<float>(NextPowerOfTwo(GetPhysicalMemoryMB())) / 4.0f;
    caps.hasStereo = l.desktop() && layer.GetInteger(kStereo) == 1;
    g.hasKHRDebug = false;
    g.debugOutputEnabled = false;
    g.debugLabels = Ext("GL_EXT_debug_label");
    g.hasNonLinearDepth = ExtUnclamped(g.isClampedMode, "GL_NV_depth_nonlinear");
    g.hasCoverageSample = ExtUnclamped(g.isClampedMode, "GL_NV_coverage_sample");
    FillComputeAndDrawFlags(layer, caps, l);
    PrintDriverInfo(layer, caps);
    g.hasDirectStateAccess = l.level == 13 || Ext("GL_ARB_direct_state_access");
    // Joins major and minor into one number, so 4.5 is 45 and passes while 3.3 is 33 and does not.
    g.hasAMD45Path = g.majorVersion * 10 + g.minorVersion >= 45 && g.isRendererAMD;
    g.bufferCopyKind = (l.desktop() || l.es3() || Ext("GL_ARB_copy_buffer")) ? 2 : 1;
    FillMultisampling(layer, caps, l);
    FillTextureFlags(caps, l);
    g.bgraKind = BGRAKind(caps, l);
    FillSamplingFlags(caps, l);
    FillLimits(layer, caps, l);
    // Has to wait for both inputs: compute support from FillComputeAndDrawFlags and 3D textures
    // from FillSamplingFlags.
    caps.hasRandomWrite3D = caps.has3DTextures && caps.hasComputeShaders;
    FillDepthFlags(caps, l);
    FillFramebufferFlags(layer, caps, l);
    FillCompatibilityFlags(layer, caps, l);
    FillBufferFlags(caps, l);
    FillShaderFlags(layer, caps, l);
    FillUniformAndBlendFlags(layer, caps, l);
    FillCompressedFormats(caps, l);
    // Needs the texture size from FillLimits and the renderbuffer size from
    // FillCompatibilityFlags.
    FillRenderTextureFlags(caps);
    FillTextureFormatSupport(caps, l);
    FillRandomWriteSupport(caps, l);
}

// A 16 x 16 texture of the format's row as colour attachment 0 of a fresh
// framebuffer: whether the driver calls that complete.
static bool CanRenderToFormat(GLLayerGLES& layer, int renderTextureFormat)
{
    const int row = layer.GetTranslation().GetRenderTextureFormatRowIndex(renderTextureFormat, false);
    // Without a row in the format table there is nothing to create, so the format is refused
    // before any GL object is made.
    if (row <= 0)
        return false;
    const GLEntryPointsGLES& api = layer.m_Api;
    GLuint texture = layer.CreateTexture(2, row, 1, 16, 16, 1);
    GLuint framebuffer = layer.GenFramebuffer();
    const GLuint previous = layer.GetFramebufferBinding(0);
    layer.BindFramebuffer(0, framebuffer);
    api.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = layer.CheckFramebufferStatus(framebuffer, false);
    // The earlier binding returns before the deletes, so the test framebuffer is no longer bound
    // when it goes, and it goes before the texture attached to it.
    layer.BindFramebuffer(0, previous);
    layer.DeleteFramebuffer(framebuffer, previous);
    layer.DeleteTexture(texture);
    return complete;
}

// Fills the render texture table by trying formats in the driver, as extensions alone do not prove
// that a format can be rendered to. FillCapsGLES must have run: the level, the clamped flag, depth
// textures and shadow samplers are read from its results.
void ProbeRenderTextureFormatsGLES(GLLayerGLES& layer, GraphicsCaps& caps)
{
    const GraphicsCapsGLES& g = caps.gles;
    const Levels l{g.apiLevel};
    const bool clamped = g.isClampedMode;
    const bool full = l.InRange(2, 4) || l.InRange(6, 13);
    const bool rg = HasTextureRG(l.level, clamped);
    const bool floatRenderable = full ||
        (!clamped && (Ext("GL_EXT_color_buffer_float") || Ext("GL_ARB_texture_float") ||
                         Ext("WEBGL_color_buffer_float")));
    const bool halfRenderable =
        full || (!clamped && (Ext("GL_EXT_color_buffer_half_float") || Ext("GL_ARB_texture_float")));
    const bool packed1010102 = l.level == 1 ? Ext("GL_EXT_texture_type_2_10_10_10_REV") : true;
    bool* supported = caps.supportsRenderTextureFormat;
    // The extension test comes first and short-circuits, so a format that is not allowed is set to
    // false without creating a texture or framebuffer.
    auto probe = [&](int format, bool allowed) { supported[format] = allowed && CanRenderToFormat(layer, format); };
    supported[0] = true;
    supported[1] = caps.hasDepthTextures;
    supported[3] = caps.hasShadowSamplers;
    probe(4, true);
    probe(5, true);
    probe(6, true);
    // One- and two-channel float formats need both RG textures and renderable floats; the probe
    // then has the last word.
    probe(14, rg && floatRenderable);
    probe(12, rg && floatRenderable);
    probe(11, floatRenderable);
    probe(15, rg && halfRenderable);
    probe(13, rg && halfRenderable);
    probe(2, halfRenderable);
    probe(8, packed1010102);
    probe(17, l.level != 1);
    probe(18, l.level != 1);
    probe(19, l.level != 1);
    // Follows RG support directly, with no test framebuffer.
    supported[16] = rg;
    supported[10] = false;
}
