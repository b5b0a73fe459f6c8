#pragma once

#include <cstdint>

class DynamicVBO;
class GfxDevice;

// What device creation asks of the graphics assets (installed by them): let
// the render-texture code make its surface map, and make the back buffer the
// active render target of a device. Null members do nothing.
struct GfxDeviceCreationHooks
{
    void (*createRenderTextureMap)();
    void (*activateBackBuffer)(GfxDevice& device);
    // Runs queued texture and mesh uploads; true once `fence` passed.
    void (*processUploads)(GfxDevice& device, int timeSliceMS, int bufferBudgetMB);
    bool (*isUploadFencePassed)(uint64_t fence);
    // The dynamic geometry buffer that streams through `device`'s buffers
    // (buffer mode, vertex and index bytes; 0 for the defaults). Null: the
    // in-memory form, which draws nothing.
    DynamicVBO* (*createDynamicVBO)(GfxDevice& device, int bufferMode, uint32_t vertexBytes, uint32_t indexBytes);
};
void SetGfxDeviceCreationHooks(const GfxDeviceCreationHooks* hooks);
const GfxDeviceCreationHooks& GetGfxDeviceCreationHooks();
