/*
 * Builds and copies records that keep a texture's images in one block of storage, each image
 * followed directly by the next, and works out where a given mip starts inside that block.
 */
#include "Runtime/Graphics/SharedTextureData.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/MemoryManager.h"

namespace
{
constexpr uint8_t kNewPixelFill = 0xCD;
}

SharedTextureData::SharedTextureData(MemoryLabel storageLabel, int width, int height, TextureFormat format,
    size_t imageSize, int imageCount, int mipCount)
    : m_Storage(storageLabel), m_Width(width), m_Height(height), m_Format(format), m_ImageSize(imageSize),
      m_ImageCount(imageCount), m_MipCount(mipCount)
{
}

SharedTextureData* SharedTextureData::Create(MemoryLabel storageLabel, int width, int height, TextureFormat format,
    size_t imageSize, int imageCount, int mipCount, bool fill, bool allocate)
{
    SharedTextureData* data = KEMRA_NEW(SharedTextureData, kMemTexture)(
        storageLabel, width, height, format, imageSize, imageCount, mipCount);
    // The record then carries only the description, and GetData returns null.
    if (!allocate)
        return data;
    // A tail pixel lets pixel writers touch one past the end; block formats have none.
    const size_t tail = IsCompressedTextureFormat(format) ? 0 : size_t(std::max(0, TextureFormatBytesPerPixel(format)));
    // Six images of 1024 bytes in a 4-byte format take 6 * 1024 + 4 = 6148 bytes.
    const size_t bytes = imageSize * size_t(imageCount) + tail;
    data->m_Storage.resize_uninitialized(bytes);
    if (fill && bytes > 0)
        std::memset(data->m_Storage.data(), kNewPixelFill, bytes);
    return data;
}

SharedTextureData* SharedTextureData::Clone() const
{
    SharedTextureData* copy = KEMRA_NEW(SharedTextureData, kMemTexture)(
        m_Storage.get_label(), m_Width, m_Height, m_Format, m_ImageSize, m_ImageCount, m_MipCount);
    copy->m_Storage = m_Storage;
    return copy;
}

size_t SharedTextureData::GetMipOffset(int image, int mip) const
{
    // For 4 x 4 images of 4-byte pixels with three mips (64 + 16 + 4 = 84 bytes), mip 1 of image 1
    // starts at 84 + 64 = 148.
    return size_t(image) * m_ImageSize + size_t(CalculateMipMapBytes(m_Width, m_Height, m_Format, mip));
}
