#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureFormat.h"

// A 2D texture in its least form: a size, a format and its pixels in memory,
// made from code and filled from encoded image bytes. Upload to the device
// and the stored form come with the texture assets.
// Thread safety: main thread.
class Texture2D : public ObjectPlaceholder<28, Texture, "Texture2D", false, 1>
{
public:
    static constexpr int kMaxSize = 16384;

    explicit Texture2D(MemoryLabel label);
    ~Texture2D() override;

    // A new texture object, entered in the instance-ID map, not yet initialised.
    static Texture2D* CreateFromCode();

    // Gives the texture its size, format and zeroed pixels. Refused with a
    // logged error for a size outside 0..16384 or a format the engine does not
    // know (or cannot hold uncompressed). `flags` and `imageCount` are kept as
    // given; only the first image's first mip level is held.
    bool InitTexture(int width, int height, TextureFormat format, int flags, int imageCount, int mipCount);

    // Decodes PNG or JPEG bytes into the texture, which takes the image's size;
    // its format stays, or becomes ARGB32 where it cannot hold the image. False
    // (texture unchanged) for bytes that are neither or do not decode.
    bool LoadImageFromMemory(const void* data, size_t size);

    TextureFormat GetTextureFormat() const { return m_Format; }
    int GetImageCount() const { return m_ImageCount; }
    int GetMipCount() const { return m_MipCount; }
    const uint8_t* GetRawImageData() const { return m_Pixels; }
    size_t GetRawImageDataSize() const { return m_PixelBytes; }
    // The pixel at (x, y), y from the bottom row, as R, G, B, A bytes; 0 outside.
    uint32_t GetPixelRGBA(int x, int y) const;

private:
    // Replaces the pixels with `bytes` zeroed bytes; false when the allocation failed.
    bool ResizePixels(size_t bytes);
    // Stores decoded RGBA rows (top row first) in the texture's own format.
    void StoreRGBA(const uint8_t* rgba, int width, int height);

    TextureFormat m_Format;
    int m_Flags;
    int m_ImageCount;
    int m_MipCount;
    uint8_t* m_Pixels;
    size_t m_PixelBytes;
};
