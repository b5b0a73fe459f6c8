/*
 * Fills a GraphicsCaps record for a Metal device in four steps that write separate fields, so
 * their order does not matter. InitMetalCaps runs them on a record the caller provides. The video
 * memory figure is not read from the device but derived from the machine's physical memory. A null
 * device is accepted throughout: it gives an empty name and the fallback sample counts.
 */
#include <cstdint>

#include "Platform/Foundation/ProcessorCount.h"
#include "Platform/Metal/MTLDevice.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

// Metal's capability fill: the device is asked only for its name and its
// multisample support; everything else is fixed for this back end. Fields
// not set here keep the record's defaults.

namespace
{
// Finds the smallest power of two not below the value by doubling from 1; 0 stays 0. The value
// must not exceed 2^31: past that, power would shift out to 0 and the loop would never end.
uint32_t NextPowerOfTwoMB(uint32_t value)
{
    uint32_t power = 1;
    while (power < value)
        power <<= 1;
    return value == 0 ? 0 : power;
}

// Bit n for each of 2, 4 and 8 the device supports; 2 and 4 when it does not say.
uint32_t SampleCountMask(MTLDevice* device)
{
    if (device == nullptr || !device->RespondsToSelector("supportsTextureSampleCount:"))
        return 0x14;
    // Support for 2 and 4 gives 0x04 | 0x10 = 0x14, the same as the fallback above; 8 adds 0x100.
    uint32_t mask = 0;
    for (int count : {2, 4, 8})
    {
        if (device->SupportsTextureSampleCount(count))
            mask |= 1u << count;
    }
    return mask;
}

void FillIdentity(GraphicsCaps& caps, MTLDevice* device)
{
    caps.rendererString = device != nullptr ? device->GetName().c_str() : "";
    caps.vendorString = "Apple";
    caps.driverVersionString = "Metal";
    // Copied from the driver version, which must therefore be set first.
    caps.versionString = caps.driverVersionString;
    caps.fullVersionString = caps.driverVersionString;
    caps.vendorID = 0;
    caps.rendererID = 0;
}

void FillLimitsAndFeatures(GraphicsCaps& caps)
{
    caps.shaderCaps = 30;
    caps.defaultSuppliedChannels = 0x86;
    caps.videoMemoryMB = MetalVideoMemoryMB(GetPhysicalMemoryMB());
    caps.reservedInt = 1;
    caps.maxAnisoLevel = 16;
    caps.maxTexUnits = 16;
    caps.maxTexImageUnits = 16;
    caps.maxTexCoords = 16;
    caps.maxTextureSize = 4096;
    caps.maxCubeMapSize = 4096;
    caps.maxRenderTextureSize = 4096;
    caps.maxMRTs = 4;
    caps.hasAnisoFilter = true;
    caps.hasDesktopCoreProfile = true;
    caps.hasTextureMaxLevel = true;
    caps.hasMultiSample = true;
    caps.hasBlendSourceColorFactors = true;
    caps.hasSeparateAlphaBlend = true;
    caps.hasBlendSub = true;
    caps.hasBlendMinMax = true;
    caps.hasMipmappedRenderTextures = true;
    caps.hasTimerQuery = false;
}

void FillFormats(GraphicsCaps& caps, MTLDevice* device)
{
    caps.supportsTextureFormat[9] = false;
    // Written as false rather than left out, since an entry not touched here keeps its default.
    // GetMetalPixelFormat gives 0 for 10 to 12.
    for (int format = 10; format <= 12; ++format)
        caps.supportsTextureFormat[format] = false;
    for (int format : {14, 15, 16, 17, 18, 19, 20, 30, 31, 32, 33, 41, 42, 43, 44, 45, 46, 47})
        caps.supportsTextureFormat[format] = true;
    for (int format : {0, 1, 2, 3, 4, 5, 6, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19})
        caps.supportsRenderTextureFormat[format] = true;
    // One query serves the whole array: each entry gets the same mask.
    const uint32_t mask = SampleCountMask(device);
    for (uint32_t& entry : caps.supportedSampleCounts)
        entry = mask;
}

void FillFlags(GraphicsCaps& caps)
{
    caps.has3DTextures = true;
    caps.npot = 2;
    caps.npotRT = 2;
    caps.hasSRGBReadWrite = true;
    caps.hasPartialViewportClear = false;
    caps.hasRenderToTexture = true;
    caps.hasRenderToCubemap = true;
    caps.hasStencil = true;
    caps.hasDepthStencilAttachment = true;
    caps.hasDepthTextures = true;
    caps.hasDepthStencilTextures = true;
    caps.hasShadowSamplers = true;
    caps.hasDiscardOnLoad = true;
    caps.deferredAutomaticOption = true;
    caps.hasTwoSidedStencil = true;
    caps.isDesktop = false;
    caps.hasTransformFeedback = false;
    caps.hasHalfFloatVertices = true;
    caps.isGLES2 = false;
    caps.immediateUsesDynamicVBO = true;
    caps.immediateAlternativeChannels = true;
    caps.swappedVertexColorOrder = false;
}
}

float MetalVideoMemoryMB(int physicalMemoryMB)
{
    // A negative size would turn into a huge unsigned value, beyond what NextPowerOfTwoMB can
    // take, so it becomes 0. 3000 MB rounds up to 4096 and gives 1024; dividing as float keeps
    // fractions, so 1 MB gives 0.25.
    return float(NextPowerOfTwoMB(uint32_t(physicalMemoryMB > 0 ? physicalMemoryMB : 0))) / 4.0f;
}

void InitMetalCaps(GraphicsCaps& caps, MTLDevice* device)
{
    ConsolePrintf("Initializing Metal device caps: %s\n", device != nullptr ? device->GetName().c_str() : "");
    FillIdentity(caps, device);
    FillLimitsAndFeatures(caps);
    FillFormats(caps, device);
    FillFlags(caps);
}
