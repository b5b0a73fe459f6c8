#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Platform/Foundation/ProcessorCount.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
// Render-texture format 1 is the depth format.
constexpr int kRenderTextureFormatDepth = 1;
constexpr int kMinimumDeferredMemoryMB = 450;

// Major * 10 + minor, as the API check compares versions.
int VersionNumber(const GraphicsCaps& caps)
{
    return caps.gles.majorVersion * 10 + caps.gles.minorVersion;
}

EngineString VersionMessage(const char* format, const GraphicsCaps& caps)
{
    return FormatString(format, caps.rendererString.c_str(), caps.gles.majorVersion, caps.gles.minorVersion);
}
}

GraphicsCaps::GraphicsCaps()
{
    std::memset(&gles, 0, sizeof(gles));
    for (int i = 0; i < kTextureFormatCount; ++i)
        supportsTextureFormat[i] = i <= 21;
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
    {
        supportsRenderTextureFormat[i] = i == 7 || i == 9;
        supportsRandomWriteFormat[i] = false;
    }
    for (uint32_t& counts : supportedSampleCounts)
        counts = 0xFFFFFFFFu;
}

GraphicsCaps& GetGraphicsCaps()
{
    // Built on first use and never destroyed: callers may ask during static
    // destruction, and its strings own no resource beyond memory.
    alignas(GraphicsCaps) static unsigned char s_Storage[sizeof(GraphicsCaps)];
    static GraphicsCaps* s_Caps = new (s_Storage) GraphicsCaps();
    return *s_Caps;
}

void FinishGraphicsCaps(GraphicsCaps& caps)
{
    FinishGraphicsCaps(caps, GetPhysicalMemoryMB());
}

void FinishGraphicsCaps(GraphicsCaps& caps, int physicalMemoryMB)
{
    const bool enoughMemory = physicalMemoryMB == 0 || physicalMemoryMB >= kMinimumDeferredMemoryMB;
    caps.hasPrePassRenderLoop = caps.shaderCaps >= 30 && caps.hasRenderToTexture &&
        caps.supportsRenderTextureFormat[kRenderTextureFormatDepth] && caps.hasDepthStencilAttachment &&
        caps.hasTwoSidedStencil && enoughMemory;
    // The shipped configuration never draws deferred shading; a test run
    // asks for it, and gets it where the legacy path would run and four
    // colour targets can be drawn at once.
    const char* forced = std::getenv("KEMRA_DEFERRED_SHADING");
    caps.hasDeferredShading = forced != nullptr && std::strcmp(forced, "1") == 0 && caps.hasPrePassRenderLoop &&
        caps.maxMRTs >= 4;
}

EngineString CheckGraphicsAPIRequirement(const GraphicsCaps& caps)
{
    return CheckGraphicsAPIRequirement(caps, GetGfxDevice().GetRenderer());
}

EngineString CheckGraphicsAPIRequirement(const GraphicsCaps& caps, GfxDeviceRenderer renderer)
{
    const int version = VersionNumber(caps);
    if (IsGfxRendererOpenGLES(renderer))
    {
        const int level = caps.gles.apiLevel;
        if ((level == 3 || level == 4) && version <= 30)
            return VersionMessage("OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", caps);
        if (level == 1 && version < 20)
            return VersionMessage("OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", caps);
        if (level == 2 && version == 0)
            return FormatString("Your GPU (%s) or driver doesn't support OpenGL ES 3", caps.rendererString.c_str());
        if (level == 2 && version < 30)
            return VersionMessage("OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", caps);
        return EngineString();
    }
    if (renderer == kGfxRendererOpenGLCoreDesktop && version < 32)
        return VersionMessage("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", caps);
    return EngineString();
}
