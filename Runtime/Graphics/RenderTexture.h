#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture.h"

class GfxDevice;

// A texture the device renders into, in its least form: no render texture
// is made yet, so the back buffer is the only target.
// Thread safety: main thread.
class RenderTexture : public ObjectPlaceholder<84, Texture, "RenderTexture", false, 1>
{
public:
    explicit RenderTexture(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~RenderTexture() override {}

    // Makes `texture` the active target; null makes the back buffer active.
    static void SetActive(RenderTexture* texture, int mipLevel = 0, int cubeFace = -1, uint32_t flags = 0);
    // The active colour render texture: none while the back buffer is active.
    static RenderTexture* GetActive(int index = 0);
    // Makes the back buffer active and releases every live render texture (none here).
    static void ReleaseAll();

    // What device creation asks: the map of render-texture surfaces (empty),
    // and the back buffer as `device`'s active target.
    static void CreateSurfaceMap();
    static void DestroySurfaceMap();
    static size_t GetSurfaceMapSize();
    static bool SurfaceMapExists();
    static void ActivateBackBuffer(GfxDevice& device);
};

// Fills a render-target setup from the surfaces (their load and store bytes,
// which are then reset to 0) and passes it to the device's SetRenderTargets.
void BuildRenderTargetSetup(GfxDevice& device, int colorCount, RenderSurfaceHandle* colors,
    RenderSurfaceHandle depth, int mipLevel, int cubeFace, uint32_t flags);
