#pragma once

#include <vector>

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Substance/SubstanceTypes.h"

class ProceduralMaterial;

// The baked or readable pixels' description.
struct TextureParameters
{
    DECLARE_SERIALIZE_NO_PPTR(TextureParameters)
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevels = 0;
    int32_t textureFormat = 62;
};

// One generated result as the generation thread hands it to the main thread:
// the kit's buffer (owned, label Substance) and its description.
struct SubstanceTextureResult
{
    uint8_t* pixels = nullptr;
    size_t byteCount = 0;
    int width = 0;
    int height = 0;
    int mipCount = 0;
    int kitFormat = 0;
};

// The texture one output of a procedural material is generated into. Its
// device pixels come from generated results, from the baked pixels stored
// with it, or from a one-pixel opaque blue placeholder.
//
// Thread safety: main thread only, but for the threaded after-load hook.
class ProceduralTexture : public Texture
{
public:
    static constexpr int kClassID = 186;
    static constexpr bool kIsAbstract = false;
    typedef Texture Super;
    static const char* GetClassStringStatic() { return "ProceduralTexture"; }
    static constexpr int kNoDeviceFormat = 62;

    explicit ProceduralTexture(MemoryLabel label);
    ~ProceduralTexture() override;
    int GetClassID() const override { return kClassID; }
    int GetClassFlag() const override { return 0; }
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override { DeriveFormats(); }
    DECLARE_OBJECT_SERIALIZE()

    int GetDimension() const override { return 2; }
    int GetDataWidth() const override { return m_DeviceWidth; }
    int GetDataHeight() const override { return m_DeviceHeight; }
    bool HasMipMap() const override { return m_DeviceMipCount != 1; }
    int CountMipmaps() const override { return m_DeviceMipCount; }
    void UnloadFromGfxDevice(bool) override { Unload(); }
    void UploadToGfxDevice() override { Reload(); }
    bool ExtractImage(ImageReference* image, int blitMode, bool matchMipToSize, int imageIndex) const override;

    static ProceduralTexture* CreateFromCode(AwakeFromLoadMode mode, MemoryLabel label);
    static ProceduralTexture* CloneFrom(const ProceduralTexture& source, ProceduralMaterial* material);
    void Unload();
    void ResetDeviceParameters();
    bool Reload();
    // Uploads a generated result (mode 0 in place when size, mips and format
    // are unchanged, else a new device texture). Borrows the result.
    void UploadResult(SubstanceTextureResult& result);
    // RGBA32 pixels of the baked size; false, with a warning, when refused.
    bool GetPixels32(uint8_t* pixels) const;
    void DeriveFormats();

    ProceduralOutputDesc& GetOutput() { return m_Output; }
    const ProceduralOutputDesc& GetOutput() const { return m_Output; }
    void SetSubstanceMaterial(ProceduralMaterial* material);
    ProceduralMaterial* GetSubstanceMaterial() const;
    bool HasMaterialLink() const { return m_MaterialLink != nullptr; }
    int GetDeviceFormat() const { return m_DeviceFormat; }
    std::vector<uint8_t>& GetBakedData() { return m_BakedData; }
    TextureParameters& GetBakedParameters() { return m_BakedParameters; }

    // True when the baked description is a texture whose first level the
    // baked bytes hold.
    bool BakedPixelsFit() const;
    static constexpr int kMaxBakedEdge = 16384;

private:
    // Baked pixels that do not fit their description upload as the
    // placeholder.
    void UploadBaked();
    void UploadPlaceholder();
    void RebindMaterialTextures();
    int GetUploadColorSpace() const;

    PPtr<ProceduralMaterial> m_SubstanceMaterial;
    ProceduralMaterial* m_MaterialLink = nullptr;
    int32_t m_DeviceWidth = 0;
    int32_t m_DeviceHeight = 0;
    int32_t m_DeviceMipCount = 0;
    int32_t m_DeviceFormat = kNoDeviceFormat;
    std::vector<uint8_t> m_BakedData;
    TextureParameters m_BakedParameters;
    TextureID m_RebindSourceTextureID = 0;
    ProceduralOutputDesc m_Output;
};

// Output format (0..3) to the engine format it is generated in.
TextureFormat SubstanceOutputFormatToTextureFormat(int format);
// A kit pixel format to the engine format its results upload as; unknown
// formats log an error and upload as RGBA32.
TextureFormat SubstanceKitFormatToTextureFormat(int kitFormat);
// The kit pixel format an output is shuffled into for its engine format.
uint32_t TextureFormatToSubstanceKitFormat(int textureFormat);

template<class TransferFunction>
void TextureParameters::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(width, "width");
    transfer.Transfer(height, "height");
    transfer.Transfer(mipLevels, "mipLevels");
    transfer.Transfer(textureFormat, "textureFormat");
}
