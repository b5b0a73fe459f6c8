#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Serialize/Transfer/StreamingInfo.h"

class GfxDevice;
class ImageDecoder;
class ImageReference;
struct AsyncUploadCommand;
struct AsyncUploadSettings;

// The asset class of ordinary images: loaded from player data (pixels inside
// the object or streamed from a resource file) or made from code and
// scripts. Its pixels live in a SharedTextureData that the device may hold
// while it uploads; every change works on an unshared copy. Unreadable
// textures drop their CPU copy once the device has it.
// Thread safety: main thread; the transfer runs on the loading thread before
// the object is awoken.
class Texture2D : public Texture
{
public:
    static constexpr int kClassID = 28;
    static constexpr bool kIsAbstract = false;
    typedef Texture Super;
    static const char* GetClassStringStatic() { return "Texture2D"; }

    static constexpr int kMaxSize = 16384;
    // InitTexture flags.
    enum
    {
        kMipmapMask = 0x1,
        kNoFillMask = 0x10,
        kKeepDeviceTextureMask = 0x20,
        kNoCPUStorageMask = 0x40,
    };

    explicit Texture2D(MemoryLabel label);
    ~Texture2D() override;

    // The class's own start-up and clean-up have nothing to do: the texture
    // base's set up what 2D textures share.
    static void InitializeClass() {}
    static void CleanupClass() {}

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // A texture whose pixels lie in a resource file queues their upload here,
    // on the loading thread; AwakeFromLoad waits for it.
    void AwakeFromLoadThreaded() override;
    void Reset() override;
    int GetRuntimeMemorySize() const override { return int(sizeof(Texture2D)); }
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_SERIALIZE()

    int GetDimension() const override { return m_TextureDimension; }
    TextureID GetUnscaledTextureID() const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool CanUseNPOTSize() const override;
    int GetGLWidth() const override { return m_glWidth; }
    int GetGLHeight() const override { return m_glHeight; }
    void ApplySettings() override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    bool ExtractImage(ImageReference* image, int blitMode, bool matchMipToSize, int imageIndex) const override;
    virtual void UploadTexture(bool dontUseSubImage);

    // A new texture with an instance ID, reset and awoken with `awakeMode`.
    static Texture2D* CreateFromCode(AwakeFromLoadMode awakeMode = kDefaultAwakeFromLoad, MemoryLabel label = kMemBaseObject);

    // (Re)defines the texture; false, with the old definition kept, for an
    // out-of-range size, an unknown format or a size that overflows.
    virtual bool InitTexture(int width, int height, TextureFormat format, int flags = 0, int imageCount = 1,
        int mipCount = -1, void* nativeTexture = nullptr);
    void UpdateImageData();
    void UpdateImageDataDontTouchMipmap();
    virtual void RebuildMipMap();
    // Copy on write: gives the texture storage of its own before a change.
    void UnshareTextureData();
    // A view of mip `mipLevel` of image `imageIndex`; false without
    // uncompressed pixels.
    bool GetImageReference(ImageReference* image, int imageIndex, int mipLevel);
    // Uploads the pixels, after rebuilding the mips when asked; can give up
    // readability for good.
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);

    // The data's format, else the stored one (-1 reads as ARGB32).
    TextureFormat GetTextureFormat() const;
    TextureFormat GetStoredFormat() const { return m_TextureFormat; }
    // The device size of one side (Algorithms of the upload).
    static int GetGLSize(int size, bool hasMipMap, TextureFormat format);

    // Decodes PNG (as ARGB32) or JPEG (as RGB24) bytes into the texture, which
    // takes the image's size; bytes that are neither load the 8 × 8 question
    // mark and still succeed. `compress` makes a DXT5 texture on a device that
    // samples DXT. False only when the texture cannot be defined.
    bool LoadImageFromMemory(const void* data, size_t size, bool compress = false, bool markNonReadable = false);
    // PNG (kind 0) or JPEG (kind 1) bytes of mip 0; logs and returns false
    // for a compressed texture or a failed encode.
    bool EncodeTo(dynamic_array<uint8_t>& out, int kind, int quality);
    bool EncodeToPNG(dynamic_array<uint8_t>& out) { return EncodeTo(out, 0, 0); }

    // CPU pixel access (Texture2DPixels.cpp). Image index is 0 for a 2D
    // texture, the face for a cube map; y counts from the first stored row.
    // Every check logs with the texture's instance ID; nothing is uploaded.
    bool CheckReadable() const;
    void SetPixel(int imageIndex, int x, int y, const ColorRGBAf& colour);
    void SetPixels(int x, int y, int width, int height, int64_t colourCount, const ColorRGBAf* colours, int mipLevel,
        int imageIndex);
    ColorRGBAf GetPixelBilinear(int imageIndex, float u, float v);
    bool GetPixels(int x, int y, int width, int height, int mipLevel, ColorRGBAf* out, int imageIndex);
    bool GetPixels32(int x, int y, int width, int height, int mipLevel, ColorRGBA32* out, int imageIndex);
    void SetPixels32(int mipLevel, const ColorRGBA32* colours, int64_t colourCount);
    // Reads a rectangle of the active render target into mip 0 at the destination.
    void ReadPixels(int imageIndex, int sourceX, int sourceY, int width, int height, int destinationX,
        int destinationY, bool flip, bool recalculateMipMaps);
    // The pixel at (x, y), y from the bottom row, as R, G, B, A bytes; 0 outside.
    uint32_t GetPixelRGBA(int x, int y) const;

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetImageCount() const { return m_TexData != nullptr ? m_TexData->GetImageCount() : 0; }
    int GetMipCount() const { return m_MipCount; }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool IsUnreloadable() const { return m_IsUnreloadable; }
    bool IsPowerOfTwo() const { return m_PowerOfTwo; }
    bool IsTextureUploaded() const { return m_TextureUploaded; }
    TextureID GetSecondTextureID() const { return m_UnscaledTexID; }
    const SharedTextureData* GetSharedTextureData() const { return m_TexData; }
    const uint8_t* GetRawImageData() const { return m_TexData != nullptr ? m_TexData->GetData() : nullptr; }
    uint8_t* GetRawImageData() { return m_TexData != nullptr ? m_TexData->GetData() : nullptr; }
    size_t GetRawImageDataSize() const { return m_TexData != nullptr ? m_TexData->GetDataSize() : 0; }
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    // The fence of the queued upload of streamed pixels (0: none); loading
    // keeps the texture out of the scene until it passed.
    uint64_t GetAsyncUploadFence() const { return m_AsyncUploadFence; }
    void SetAsyncUploadFence(uint64_t fence) { m_AsyncUploadFence = fence; }
    // The pixels live in `file` at `offset` (tools that write player data):
    // the stored form then carries no image bytes, only where they are.
    void SetStreamedPixels(const char* file, uint32_t offset, uint32_t size);

    // The upload of one image set (Algorithms): master limit, device maximum
    // and the single texel that stands in when nothing fits.
    static void UploadTexture2DData(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
        TextureFormat format, int mipCount, uint32_t uploadFlags, int usageMode, int colorSpace,
        int masterTextureLimit, GfxDevice& device);

protected:
    void ReleaseTextureData();
    void DeleteGfxTextures();
    MemoryLabel GetStorageLabel() const;
    void SetTexelSizeFromGLSize();
    void UpdatePOTStatus();
    // Whether the stored description read from a file can be trusted; logs why not.
    bool CheckLoadedDescription(int width, int height, TextureFormat format, int mipCount, int imageCount,
        int64_t imageSize, uint32_t storedBytes);
    // Builds the two sets the upload hands to the device; each holds its own reference.
    void PrepareUploadSets(SharedTextureData*& mainSet, SharedTextureData*& unscaledSet);
    void FillPaddedSets(SharedTextureData* scaled, SharedTextureData* unscaled) const;
    void UploadSet(TextureID texture, SharedTextureData* set, uint32_t uploadFlags);
    // After reading: stored pixels missing from a texture that is not streamed.
    void CheckStoredPixelsPresent();
    // Streamed pixels go through the upload manager; false when this texture
    // cannot (it is not two-dimensional, its description does not match the
    // stored size, or every command is taken: then nothing is queued).
    bool QueueStreamedUpload();
    // Fills the mip count and, when the device cannot take the pixels as
    // stored (padding, or a block format it lacks), the converted images the
    // upload's job makes; the same decisions as PrepareUploadSets.
    void SetupAsyncUpload(AsyncUploadCommand& command, AsyncUploadSettings& settings);
    bool NeedsPaddingForDevice() const;
    bool StreamedSizeMatches() const;
    // Waits for the queued upload, then keeps no pixels.
    void FinishStreamedUpload();
    // The read for pixels that could not be queued: synchronous.
    void LoadStreamedData();
    // Reads the value stored as "image data" after the fields before it.
    template<class TransferFunction>
    void TransferImageData(TransferFunction& transfer, int width, int height, TextureFormat format, int mipCount,
        int imageCount, int imageSize);
    // Decoding one file format into the texture (Texture2DImageFile.cpp).
    bool TryDecodeImage(ImageDecoder& decoder, const void* data, size_t size, TextureFormat format,
        bool compress, dynamic_array<uint8_t>& compressBuffer);
    bool PrepareForDecodedImage(TextureFormat format, int width, int height);
    bool LoadFallbackImage();

    int m_TextureDimension = 0;
    int m_Width = 0;
    int m_Height = 0;
    TextureFormat m_TextureFormat = -1;
    int m_glWidth = 0;
    int m_glHeight = 0;
    uint32_t m_InitFlags = 0;
    bool m_PowerOfTwo = true;
    bool m_TextureUploaded = false;
    bool m_UnscaledTextureUploaded = false;
    bool m_IsReadable = true;
    bool m_ReadAllowed = true;
    bool m_IsUnreloadable = false;
    TextureID m_UnscaledTexID;
    StreamingInfo m_StreamData;
    uint64_t m_AsyncUploadFence = 0;
};
