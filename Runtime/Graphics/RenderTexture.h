#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Objects/ObjectPlaceholder.h"

class GfxDevice;

// A texture the device renders into, in its least form: no render texture
// is made yet, so the back buffer is the only target.
// Thread safety: main thread.
class RenderTexture : public ObjectPlaceholder<84, Texture, "RenderTexture", false, 1>
{
public:
    explicit RenderTexture(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~RenderTexture() override {}

    // The least answers of the texture base: two-dimensional, of the size
    // set (none at first), with nothing to upload or extract.
    int GetDimension() const override { return 2; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference*, int, bool, int) const override { return false; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    // Sets the size and the texel size from it.
    void SetSize(int width, int height);
    // A texture rendered upside down keeps a negative texel height.
    void SetVerticalTexelSizeSign(bool flipped);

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

private:
    int m_Width = 0;
    int m_Height = 0;
};

// Fills a render-target setup from the surfaces (their load and store bytes,
// which are then reset to 0) and passes it to the device's SetRenderTargets.
void BuildRenderTargetSetup(GfxDevice& device, int colorCount, RenderSurfaceHandle* colors,
    RenderSurfaceHandle depth, int mipLevel, int cubeFace, uint32_t flags);
