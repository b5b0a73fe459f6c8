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
    kGfxRendererOpenGLES31 = 17,
};

// The number of render-texture formats the per-format flags cover.
constexpr int kRenderTextureFormatCount = 22;
// The number of texture formats (values 0 to 61) the per-format flags cover.
constexpr int kTextureFormatSupportCount = 62;

// What the active device can do. The device fills it when it is created;
// everything else only reads it. A field left at zero means "not supported".
struct GraphicsCaps
{
    // Set by the device to its own kind.
    GfxDeviceRenderer renderer = kGfxRendererNull;
    EngineString rendererString;
    EngineString vendorString;
    EngineString versionString;
    int32_t vendorID = 0;
    int32_t rendererID = 0;
    // 20 for shader model 2.0, 30 for 3.0 and so on.
    int32_t shaderCaps = 0;
    float videoMemoryMB = 0.0f;
    // Whether the device samples a texture format natively; formats it lacks
    // are decompressed in software before upload. 0 to 21 until a device says otherwise.
    bool supportsTextureFormat[kTextureFormatSupportCount] = {true, true, true, true, true, true, true, true, true, true,
        true, true, true, true, true, true, true, true, true, true, true, true};
    bool hasRenderToTexture = false;
    bool supportsRenderTextureFormat[kRenderTextureFormatCount] = {};
    // 0 none, 1 restricted, 2 full.
    int32_t npotRT = 0;
    bool usesHalfTexelOffset = false;
    bool hasSRGBReadWrite = false;
};

// The active device's capabilities (the default null device's until one is created).
GraphicsCaps& GetGraphicsCaps();

// Empty when a device with `caps` meets the engine's minimum, else the
// reason, ready to be shown to the user. The null device always passes; a
// drawing device needs shader level 2.0.
EngineString CheckGraphicsAPIRequirement(const GraphicsCaps& caps);
