#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/ThreadSharedObject.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Graphics/TextureFormat.h"

// The pixels of a 2D texture or cube map: every image with all its mip levels,
// back to back, shared by reference count with the device while it uploads.
// The owner copies the record before changing it when anyone else holds it.
// The record is always allocated with label Texture; its storage takes the
// label it is created with.
// Thread safety: the count changes atomically; the pixels are written only by
// the owner while the count is 1.
class SharedTextureData : public ThreadSharedObject
{
public:
    // Storage of imageSize x imageCount bytes plus one pixel's bytes for
    // uncompressed formats when `allocate`; filled with 0xCD when `fill`.
    static SharedTextureData* Create(MemoryLabel storageLabel, int width, int height, TextureFormat format,
        size_t imageSize, int imageCount, int mipCount, bool fill, bool allocate);
    // A new record with a copy of this one's storage and description.
    SharedTextureData* Clone() const;
    // Drops one reference (label Texture).
    void Release() { ThreadSharedObject::Release(kMemTexture); }

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    TextureFormat GetFormat() const { return m_Format; }
    size_t GetImageSize() const { return m_ImageSize; }
    int GetImageCount() const { return m_ImageCount; }
    int GetMipCount() const { return m_MipCount; }
    MemoryLabel GetStorageLabel() const { return m_Storage.get_label(); }
    // Null when nothing was allocated.
    uint8_t* GetData() { return m_Storage.empty() ? nullptr : m_Storage.data(); }
    const uint8_t* GetData() const { return m_Storage.empty() ? nullptr : m_Storage.data(); }
    // Bytes of all images, without the tail.
    size_t GetDataSize() const { return m_Storage.empty() ? 0 : m_ImageSize * size_t(m_ImageCount); }
    // Where mip `mip` of image `image` starts.
    size_t GetMipOffset(int image, int mip) const;

    SharedTextureData(MemoryLabel storageLabel, int width, int height, TextureFormat format, size_t imageSize,
        int imageCount, int mipCount);

private:
    dynamic_array<uint8_t> m_Storage;
    int m_Width;
    int m_Height;
    TextureFormat m_Format;
    size_t m_ImageSize;
    int m_ImageCount;
    int m_MipCount;
};
