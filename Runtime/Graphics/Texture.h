#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

class ImageReference;
class SharedTextureData;

// The sampler settings of a texture, stored as "GLTextureSettings".
struct GLTextureSettings
{
    int32_t m_FilterMode = 1;  // 0 point, 1 bilinear, 2 trilinear
    int32_t m_Aniso = 1;       // 0: never anisotropic
    float m_MipBias = 0.0f;
    int32_t m_WrapMode = 0;    // 0 repeat, 1 clamp

    static const char* GetTypeString() { return "GLTextureSettings"; }
    static constexpr bool kMightContainPPtr = false;

    void Reset() { *this = GLTextureSettings(); }
    // Clamps values loaded from data into their ranges, silently.
    void CheckConsistency();
    // The anisotropy the device receives under the process-wide limits.
    int GetEffectiveAniso() const;
    // Pushes the settings of texture `texture` to the device.
    void Apply(TextureID texture, int dimension, bool hasMipMap, int colorSpace, int compareMode) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
        // The device's tables are indexed by these modes: a damaged file's
        // value is brought into range as it is read, before any upload.
        if constexpr (TransferFunction::kIsReading)
            CheckConsistency();
    }
};

// The abstract root of every sampled image: one device texture identity from
// birth to clean-up, its sampler settings, usage mode, colour space, texel
// size and mip count. Also owns the process-wide sampling policy (anisotropy
// limits and mode, master texture limit) and the registry from identities
// back to textures.
// Thread safety: main thread, but for construction (the loading thread); the
// limits change only between frames.
class Texture : public NamedObject
{
public:
    static constexpr int kClassID = 27;
    static constexpr bool kIsAbstract = true;
    typedef NamedObject Super;
    static const char* GetClassStringStatic() { return "Texture"; }

    explicit Texture(MemoryLabel label);
    ~Texture() override {}

    void MainThreadCleanup() override;
    void CheckConsistency() override;
    void Reset() override;
    int GetClassFlag() const override { return 1; }
    int GetClassID() const override { return kClassID; }

    // Only the name: every kind stores the texture fields itself.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

    // 2 two-dimensional, 3 volume, 4 cube.
    virtual int GetDimension() const = 0;
    // How the device compares depth when sampling: 0 against the reference, 1 not, 2 as is.
    virtual int GetCompareMode() const { return 2; }
    virtual TextureID GetUnscaledTextureID() const { return m_TexID; }
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual bool CanUseNPOTSize() const { return false; }
    virtual int GetGLWidth() const { return GetDataWidth(); }
    virtual int GetGLHeight() const { return GetDataHeight(); }
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int CountMipmaps() const { return m_MipCount; }
    virtual void ApplySettings();
    virtual void UnloadFromGfxDevice(bool forceUnloadAll) = 0;
    virtual void UploadToGfxDevice() = 0;
    // Copies the pixels into `image`; false when there are none to copy.
    virtual bool ExtractImage(ImageReference* image, int blitMode, bool matchMipToSize, int imageIndex) const = 0;

    TextureID GetTextureID() const { return m_TexID; }
    GLTextureSettings& GetSettings() { return m_TextureSettings; }
    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    void SetFilterMode(int mode);
    void SetAnisoLevel(int level);
    void SetWrapMode(int mode);
    int GetUsageMode() const { return m_LightmapFormat; }
    void SetUsageMode(int mode);
    int GetStoredColorSpace() const { return m_ColorSpace; }
    void SetStoredColorSpace(int colorSpace);
    void SetStoredColorSpaceNoDirtyNoApply(int colorSpace) { m_ColorSpace = colorSpace; }
    // The colour space the device samples with: the stored one only in a linear project.
    int GetActiveSamplingColorSpace() const;
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }

    // The identity registry.
    static Texture* FindTextureByID(TextureID texture);
    // Keeps an existing entry of the identity.
    static void RegisterTextureID(TextureID texture, Texture* owner);
    static size_t GetRegisteredTextureCount();

    // The process-wide sampling policy.
    static void SetAnisoLimits(int minAniso, int maxAniso);
    static void GetAnisoLimits(int& minAniso, int& maxAniso);
    static void SetGlobalAnisotropicMode(int mode, bool force);
    static int GetGlobalAnisotropicMode();
    static void SetMasterTextureLimit(int limit, bool reloadTextures);
    static int GetMasterTextureLimit();
    static void ReloadAllTextures(bool unload, bool reload, bool forceUnloadAll);

    // Creates the identity registry and installs the graphics assets' seams:
    // the texture side of shader property sheets, what device creation asks
    // of render textures and uploads, and the formats uploads need.
    static void InitializeClass();
    static void CleanupClass();

protected:
    static void UnregisterTextureID(TextureID texture);
    void SetTexelSize(float x, float y)
    {
        m_TexelSizeX = x;
        m_TexelSizeY = y;
    }

    GLTextureSettings m_TextureSettings;
    TextureID m_TexID;
    // Used by 2D textures and cube maps; the base never touches it.
    SharedTextureData* m_TexData = nullptr;
    // The usage mode; 6 marks an always-padded texture.
    int m_LightmapFormat = 0;
    // 1 when the pixels are stored gamma-encoded.
    int m_ColorSpace = 0;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    int m_MipCount = 1;
};

// Names a device texture another part of the engine owns (the screen's
// lower-resolution colour surface), so a material can sample it. Not a
// registered class; its owner sets the size.
class LowerResBlitTexture : public Texture
{
public:
    explicit LowerResBlitTexture(MemoryLabel label) : Texture(label) {}
    ~LowerResBlitTexture() override {}

    void MainThreadCleanup() override;
    int GetDimension() const override { return 2; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    void ApplySettings() override {}
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference*, int, bool, int) const override { return false; }

    // Takes the size of the surface it stands for; with `flipped` the
    // vertical texel size is negative, so that a source stored top row first
    // is not shown upside down.
    void SetBlitSourceSize(int width, int height, bool flipped)
    {
        m_Width = width;
        m_Height = height;
        const float texelY = height > 0 ? 1.0f / (float)height : 1.0f;
        SetTexelSize(width > 0 ? 1.0f / (float)width : 1.0f, flipped ? -texelY : texelY);
    }

    int m_Width = 0;
    int m_Height = 0;
};

// The record the application shell keeps per camera texture.
struct WebCamFrameRecord
{
    uint32_t reserved;
    void* latestFrame;
    TextureID textureID;
    int32_t newFrame;
};

// Called by the shell for every captured camera frame: stores the frame,
// flags it new and binds the native texture to the record's identity.
extern "C" void KemraWebCamFrameArrived(void* nativeTexture, WebCamFrameRecord* record);
