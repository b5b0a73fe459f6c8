#pragma once

#include <cstdint>

#include "Runtime/Core/dynamic_array.h"

class GpuProgramParameters;
class ShaderPropertySheet;

// What the OpenGL ES device needs of the platform side, which stands above
// it and installs these during its start-up. Null members: no platform
// context (`createMasterContext` answers false, so the device refuses to
// start), a context that is always valid and never loses resources, no
// thread hand-over, no present, and the back buffer as large as the first
// viewport GL reports, and no per-draw property overrides.
struct GfxDeviceGLESHooks
{
    // Makes the main display's context of OpenGL ES `majorVersion` (2 or 3)
    // current; false when there is none.
    bool (*createMasterContext)(int majorVersion);
    bool (*isContextValid)();
    // False when the context cannot be recovered; `resourcesLost` tells
    // whether GL objects went with it.
    bool (*handleInvalidState)(bool* resourcesLost);
    void (*acquireContext)();
    void (*releaseContext)();
    // Hands the frame and its statistics to the shell, then swaps.
    void (*presentFrame)();
    // After the contexts are gone: the display's own GL objects go too.
    void (*afterContextRecreated)();
    // The display surface's size in pixels.
    void (*getSurfaceSize)(int* width, int* height);
    // The plug-ins' device events: (device, kind, 0) initialised, (null, kind, 1) shut down.
    void (*notifyDeviceEvent)(void* device, int deviceType, int event);
    // The prepared values of only what `sheet` holds for the program whose
    // parameters are `params` (the shader layer's form, which the device
    // applies over the pass's own); false when there is nothing.
    bool (*prepareOverrideValues)(const GpuProgramParameters& params, const ShaderPropertySheet& sheet,
        dynamic_array<uint8_t>& buffer);
};
void SetGfxDeviceGLESHooks(const GfxDeviceGLESHooks* hooks);
const GfxDeviceGLESHooks& GetGfxDeviceGLESHooks();
