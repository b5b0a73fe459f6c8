#pragma once

#include <cstdint>

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureFormat.h"

// A volume texture: width × height × depth texels of one uncompressed
// format (1-9) with optional mip levels, kept as one plain CPU buffer (all
// levels, each level's slices one after another) and uploaded whole. No
// shared storage, padding, streaming or readability switch; the buffer lives
// as long as the object. Devices without volume textures keep it CPU-only.
// Thread safety: main thread; the transfer runs on the loading thread.
class Texture3D : public Texture
{
public:
    static constexpr int kClassID = 117;
    static constexpr bool kIsAbstract = false;
    static constexpr int kMaxSize = 2048;
    typedef Texture Super;
    static const char* GetClassStringStatic() { return "Texture3D"; }
    static void InitializeClass() {}
    static void CleanupClass() {}

    explicit Texture3D(MemoryLabel label);
    ~Texture3D() override;
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    int GetRuntimeMemorySize() const override { return int(m_DataSize); }
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_SERIALIZE()

    int GetDimension() const override { return 3; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    // Slice 0 of mip 0.
    bool ExtractImage(ImageReference* image, int blitMode, bool matchMipToSize, int imageIndex) const override;

    // Power-of-two sizes up to 2048, formats 1-9, under 2 GiB of levels; the
    // new buffer is filled with 0xCD. False, with the old definition kept,
    // after logging why.
    bool InitTexture(int width, int height, int depth, TextureFormat format, bool mipMaps);
    void UpdateImageData(bool rebuildMipMaps);
    void RebuildMipMap();
    // False without volume-texture support on the device.
    bool UploadTexture(bool force);

    static Texture3D* CreateFromCode(AwakeFromLoadMode awakeMode = kDefaultAwakeFromLoad, MemoryLabel label = kMemBaseObject);

    int GetDepth() const { return m_Depth; }
    TextureFormat GetTextureFormat() const { return m_Format; }
    uint8_t* GetImageData() { return m_Data; }
    const uint8_t* GetImageData() const { return m_Data; }
    uint32_t GetDataSize() const { return m_DataSize; }
    bool IsTextureUploaded() const { return m_TextureUploaded; }

private:
    void FreeData();
    void DeleteGfxTexture();
    void UpdateTexelSize();
    // Whether a description read from a file describes exactly `storedBytes`.
    bool CheckLoadedDescription(int mipCount, uint32_t storedBytes) const;
    template<class TransferFunction>
    void TransferImageData(TransferFunction& transfer, int mipCount);

    int m_Width = 0;
    int m_Height = 0;
    int m_Depth = 0;
    TextureFormat m_Format = kTexFormatARGB32;
    uint8_t* m_Data = nullptr;
    uint32_t m_DataSize = 0;
    bool m_TextureUploaded = false;
};
