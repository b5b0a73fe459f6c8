#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Objects/ObjectPlaceholder.h"

class GfxDevice;

// A texture the device renders into, in its least form: it keeps its
// settings, but no surfaces are made yet (EnsureCreated answers false), so
// the back buffer is the only target.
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

    // The settings of the texture's surfaces: samples per pixel (1, 2, 4 or
    // 8), colour format code (0-21), depth format (0 none, 1 16-bit, 2
    // deeper) and dimension (2, 3 volume, 4 cube).
    int GetAntiAliasing() const { return m_AntiAliasing; }
    void SetAntiAliasing(int samples) { m_AntiAliasing = samples; }
    int GetColorFormat() const { return m_ColorFormat; }
    void SetColorFormat(int format) { m_ColorFormat = format; }
    int GetDepthFormat() const { return m_DepthFormat; }
    void SetDepthFormat(int format) { m_DepthFormat = format; }
    int GetRenderTextureDimension() const { return m_Dimension; }
    int GetVolumeDepth() const { return m_VolumeDepth; }
    // The depth-compare mode: 0 compare, 1 no compare, 2 leave as is.
    int GetShadowSamplingMode() const { return m_ShadowSamplingMode; }
    bool GetDepthSurfaceOption() const { return m_DepthSurfaceOption; }
    TextureID GetSecondaryTextureID() const { return m_SecondaryTextureID; }
    RenderSurfaceHandle GetResolvedColorSurfaceHandle() const { return m_ResolvedColorHandle; }
    int GetRegisteredMemorySize() const { return m_RegisteredMemorySize; }
    bool IsDepthTextureBound() const { return m_DepthTextureBound; }
    bool GetMipMap() const { return m_MipMap; }
    bool GetGenerateMips() const { return m_GenerateMips; }
    bool GetSRGB() const { return m_SRGB; }
    // No surfaces can be made yet.
    bool EnsureCreated() { return false; }
    bool IsCreated() const { return m_ColorHandle != nullptr || m_DepthHandle != nullptr; }
    RenderSurfaceHandle GetColorSurfaceHandle() const { return m_ColorHandle; }
    RenderSurfaceHandle GetDepthSurfaceHandle() const { return m_DepthHandle; }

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
    int m_AntiAliasing = 1;
    int m_VolumeDepth = 1;
    int m_ColorFormat = 0;
    int m_DepthFormat = 2;
    int m_Dimension = 2;
    int m_ShadowSamplingMode = 2;
    bool m_MipMap = false;
    bool m_GenerateMips = true;
    bool m_SRGB = false;
    bool m_DepthSurfaceOption = false;
    TextureID m_SecondaryTextureID{};
    RenderSurfaceHandle m_ColorHandle = nullptr;
    RenderSurfaceHandle m_ResolvedColorHandle = nullptr;
    RenderSurfaceHandle m_DepthHandle = nullptr;
    int m_RegisteredMemorySize = 0;
    bool m_DepthTextureBound = false;
};

// Fills a render-target setup from the surfaces (their load and store bytes,
// which are then reset to 0) and passes it to the device's SetRenderTargets.
void BuildRenderTargetSetup(GfxDevice& device, int colorCount, RenderSurfaceHandle* colors,
    RenderSurfaceHandle depth, int mipLevel, int cubeFace, uint32_t flags);
