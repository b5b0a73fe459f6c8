#pragma once

#include <cstdint>

#include "Runtime/Core/LinkedList.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/RenderTextureCameraHooks.h"
#include "Runtime/Graphics/Texture.h"

class GfxDevice;
class RenderTexture;

// `RenderTextureFormat` codes with a role of their own.
enum
{
    kRTFormatARGB32 = 0,
    kRTFormatDepth = 1,
    kRTFormatShadowMap = 3,
    kRTFormatDefault = 7,
    kRTFormatDefaultHDR = 9,
};

// A texture the device renders into. Its settings are free until the device
// surfaces exist (colour, a single-sample resolve surface when the device
// cannot resolve a multisampled one by itself, and depth); they are made by
// Create, explicitly or on first activation, and go with Release. Also owns
// the active-target operations through which the engine switches render
// targets, and the list of every awoken render texture.
// Thread safety: main thread only (the device, the list and the surface
// registry have no locks).
class RenderTexture : public Texture
{
public:
    static constexpr int kClassID = 84;
    static constexpr bool kIsAbstract = false;
    typedef Texture Super;
    static const char* GetClassStringStatic() { return "RenderTexture"; }

    // 22 colour formats; depth formats 0 none, 1 16-bit, 2 deeper.
    static constexpr int kColorFormatCount = 22;
    static constexpr int kDepthFormatCount = 3;

    explicit RenderTexture(MemoryLabel label);
    ~RenderTexture() override;

    static void InitializeClass() {}
    static void CleanupClass() {}

    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_SERIALIZE()
    // Normalises the settings (stored ones included) and joins the list; makes no surfaces.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    // The estimate times the requested anti-aliasing, limited to what an int holds.
    int GetRuntimeMemorySize() const override;
    int64_t GetRuntimeMemorySize64() const;

    // The texture base's answers.
    int GetDimension() const override { return m_Dimension; }
    int GetCompareMode() const override { return m_ShadowSamplingMode; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    void ApplySettings() override;
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference*, int, bool, int) const override { return false; }

    // Setters: each refuses (with its "already created" error) once the
    // surfaces exist, and stores nothing it logs an error for.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetDimension(int dimension);
    void SetAntiAliasing(int samples);
    void SetMipMap(bool mipMap);
    void SetGenerateMips(bool generate);
    void SetSRGBReadWrite(bool sRGB);
    void SetDepthFormat(int format);
    void SetColorFormat(int format);
    // Allowed after creation; only ShadowMap textures have a mode to change.
    void SetShadowSamplingMode(int mode);
    // Set by the temporary pool only: the depth surface gets device flag 0x20.
    void SetDepthSurfaceOption(bool option) { m_DepthSurfaceOption = option; }

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetAntiAliasing() const { return m_AntiAliasing; }
    int GetColorFormat() const { return m_ColorFormat; }
    int GetDepthFormat() const { return m_DepthFormat; }
    int GetVolumeDepth() const { return m_VolumeDepth; }
    int GetShadowSamplingMode() const { return m_ShadowSamplingMode; }
    bool GetMipMap() const { return m_MipMap; }
    bool GetGenerateMips() const { return m_GenerateMips; }
    bool GetSRGB() const { return m_SRGB; }
    bool GetDepthSurfaceOption() const { return m_DepthSurfaceOption; }
    TextureID GetSecondaryTextureID() const { return m_SecondaryTextureID; }
    bool IsDepthTextureBound() const { return m_DepthTextureBound; }
    int64_t GetRegisteredMemorySize() const { return m_RegisteredMemorySize; }
    bool IsCreated() const { return m_ColorHandle != nullptr || m_DepthHandle != nullptr; }
    RenderSurfaceHandle GetColorSurfaceHandle() const { return m_ColorHandle; }
    RenderSurfaceHandle GetResolvedColorSurfaceHandle() const { return m_ResolvedColorHandle; }
    RenderSurfaceHandle GetDepthSurfaceHandle() const { return m_DepthHandle; }
    // Marks the texture as rendered upside down (a negative texel height).
    void SetVerticalTexelSizeSign(bool flipped);
    bool IsInRenderTextureList() const { return m_ListNode.IsInList(); }

    // Makes the surfaces; false, with the reason logged, leaves the texture
    // released. True at once when surfaces exist.
    bool Create();
    // Null for null, without render-texture support, or when Create made no surface.
    static RenderTexture* EnsureCreated(RenderTexture* texture);
    void Release();
    // Releases; when this is the active target the back buffer becomes active first (with an error).
    void DeactivateIfActive();
    void DiscardContents(bool color, bool depth);
    void DiscardAllContents() { DiscardContents(true, true); }
    // Null: the back buffer's surfaces.
    static void DiscardSurfaces(RenderTexture* texture, bool color, bool depth);
    void ResolveAntiAliasing();
    // Copies a region of the current target into this texture, clipped to it.
    void GrabPixels(int x, int y, int width, int height);

    // Null activates the back buffer. False when nothing changed.
    static bool SetActive(RenderTexture* texture, int mipLevel = 0, int cubeFace = -1, uint32_t flags = 0);
    // `textures` runs parallel to `colors` (only its first entry is read, and
    // it must be given unless the first colour surface is the back buffer's).
    // False, with nothing changed, for a count outside 1..8 or a volume target.
    static bool SetActiveSurfaces(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
        RenderTexture* const* textures, int mipLevel, int cubeFace, uint32_t flags);
    // The render texture whose surface is active at `index`; null for the back buffer.
    static RenderTexture* GetActive(int index = 0);
    // Back buffer active, then every listed texture released.
    static void ReleaseAll();
    static size_t GetRenderTextureListSize();

    // What device creation asks: the surface registry, and the back buffer as
    // `device`'s active target.
    static void CreateSurfaceMap();
    static void ActivateBackBuffer(GfxDevice& device);

    // Bytes of a texture of these settings, without anti-aliasing (64-bit:
    // large float textures pass 2 GiB once multiplied).
    static int64_t EstimateMemorySize(int width, int height, int volumeDepth, int format, int depthFormat,
        int dimension, bool mipMapped);
    // "depth" of the script side: bits 0 or less none, up to 16 16-bit, else deeper.
    static int DepthFormatFromBits(int bits);

private:
    bool RefuseWhenCreated(const char* message) const;
    bool IsMipMapSupported(bool wanted) const;
    void UpdateTexelSizeAndMipCount(bool mipMapped);
    void NormalizeSettings();
    bool CheckCreatable();
    int ChooseSampleCount(int surfaceFormat) const;
    void RegisterCreatedTexture(bool mipMapped);

    int m_Width = 256;
    int m_Height = 256;
    int m_AntiAliasing = 1;
    int m_VolumeDepth = 1;
    int m_ColorFormat = kRTFormatARGB32;
    int m_DepthFormat = 2;
    int m_Dimension = 2;
    int m_ShadowSamplingMode = 2;
    bool m_MipMap = false;
    bool m_GenerateMips = true;
    bool m_SRGB = false;
    bool m_DepthSurfaceOption = false;
    TextureID m_SecondaryTextureID;
    RenderSurfaceHandle m_ColorHandle = nullptr;
    RenderSurfaceHandle m_ResolvedColorHandle = nullptr;
    RenderSurfaceHandle m_DepthHandle = nullptr;
    int64_t m_RegisteredMemorySize = 0;
    bool m_DepthTextureBound = false;
    ListNode<RenderTexture> m_ListNode;
};
