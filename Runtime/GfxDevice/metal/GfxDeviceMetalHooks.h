#pragma once

#include <cstdint>

#include "Runtime/Core/dynamic_array.h"

class GfxDevice;
class GpuProgramParameters;
class ShaderPropertySheet;
struct RenderSurfaceBase;

// What the Metal device needs of the shell and of the layers above it, which
// install these during their start-up. Null members: no Metal device, bundle
// or queue (creation then makes no device), nothing to initialise or start,
// no main display surfaces, no present notice, a requested size of 0 x 0, no
// quad clears and no rewritten parameter values.
struct GfxDeviceMetalHooks
{
    void* (*getMetalDevice)();
    // The framework bundle's path that descriptor classes are asked of.
    const char* (*getMetalBundle)();
    void* (*getMetalCommandQueue)();
    void (*initMainDisplayRendering)();
    RenderSurfaceBase* (*getMainDisplayColorBuffer)();
    RenderSurfaceBase* (*getMainDisplayDepthBuffer)();
    void (*startFrameRendering)();
    // Fills the shell's frame statistics from `device` as the OpenGL ES
    // present does and hands them to the shell.
    void (*notifyPresent)(GfxDevice& device);
    void (*getRequestedSurfaceSize)(int* width, int* height);
    // Clears the active viewport by drawing a quad with the global values.
    void (*clearWithQuad)(uint32_t flags, const float color[4], float depth, int stencil);
    // The values `sheet` overrides for a program's parameter set, as a
    // prepared value buffer; false when it overrides none.
    bool (*prepareOverrideValues)(const GpuProgramParameters& params, const ShaderPropertySheet& sheet,
        dynamic_array<uint8_t>& buffer);
    // Whether the OS is 8.1 or later, where the two stencil faces keep
    // their sides under an inverted projection; null counts as later.
    bool (*isOSVersionAtLeast81)();
};
void SetGfxDeviceMetalHooks(const GfxDeviceMetalHooks* hooks);
const GfxDeviceMetalHooks& GetGfxDeviceMetalHooks();
