/*
 * Handles pixel views and images that own their storage, including clipping, row flipping and
 * rectangle copies. Views only do arithmetic on a base pointer and a row stride; ImageData adds
 * allocation and leaves copying and converting pixels to BlitImage. Its description and its
 * storage are set by separate helpers, so a change has to bring both into step. A null pixel
 * pointer marks an image without pixels.
 */
#include "Runtime/Graphics/ImageReference.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Graphics/ImageBlitter.h"

namespace
{
// The bytes of a description's rows, 0 when it cannot hold pixels or its
// storage would not fit the allocator's sizes.
uint64_t StorageBytes(int width, int height, TextureFormat format)
{
    if (!ImageReference::CanHoldPixels(width, height, format))
        return 0;
    // The product is taken in 64 bits: 32768 rows of 131072 bytes make 4294967296, which would
    // wrap to 0 in 32 bits.
    const uint64_t bytes = static_cast<uint64_t>(GetRowBytesFromWidthAndFormat(width, format)) * height;
    return bytes > kMaxImageStorageBytes ? 0 : bytes;
}
}

bool ImageReference::CanHoldPixels(int width, int height, TextureFormat format)
{
    return width > 0 && height > 0 && format > 0 && IsUncompressedTextureFormat(format);
}

// An unusable description keeps its numbers but loses the pointer, so test IsValid rather than the
// size.
ImageReference::ImageReference(int width, int height, int rowBytes, TextureFormat format, void* pixels)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes),
      m_Image(CanHoldPixels(width, height, format) ? static_cast<uint8_t*>(pixels) : nullptr)
{
}

ImageReference ImageReference::ClipImage(int x, int y, int width, int height) const
{
    if (m_Image == nullptr)
        return ImageReference(0, 0, 0, m_Format, nullptr);
    // Clamping the origin does not shorten the size: x = -5 with width 10 on an 8 pixel wide image
    // gives origin 0 and width 8. An origin at or past the far edge gives size 0, and so an empty
    // view.
    const int cx = x < 0 ? 0 : std::min(x, m_Width);
    const int cy = y < 0 ? 0 : std::min(y, m_Height);
    const int64_t right = std::min<int64_t>(static_cast<int64_t>(cx) + width, m_Width);
    const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(cy) + height, m_Height);
    const int clippedWidth = static_cast<int>(std::max<int64_t>(right - cx, 0));
    const int clippedHeight = static_cast<int>(std::max<int64_t>(bottom - cy, 0));
    uint8_t* pixels = GetRowPtr(cy) + static_cast<int64_t>(cx) * TextureFormatBytesPerPixel(m_Format);
    return ImageReference(clippedWidth, clippedHeight, m_RowBytes, m_Format, pixels);
}

void ImageReference::FlipRows()
{
    if (m_Width == 0 || m_Height == 0 || m_Image == nullptr || static_cast<int64_t>(m_RowBytes) * (m_Height - 1) <= 0)
        return;
    // Swapping the pixel bytes of two rows equals swapping them in the
    // format's own units (halves, floats or whole pixels).
    const size_t bytes = static_cast<size_t>(m_Width) * TextureFormatBytesPerPixel(m_Format);
    uint8_t* top = GetRowPtr(0);
    uint8_t* bottom = GetRowPtr(m_Height - 1);
    // With 5 rows this swaps 0 with 4 and 1 with 3, then stops where both pointers meet on row 2.
    // They only approach each other with a positive stride, which the test above ensures.
    while (top < bottom)
    {
        std::swap_ranges(top, top + bytes, bottom);
        top += m_RowBytes;
        bottom -= m_RowBytes;
    }
}

ImageData::ImageData(int width, int height, TextureFormat format)
{
    SetDescription(width, height, format);
    m_Image = AllocateStorage(width, height, format);
}

ImageData::~ImageData()
{
    FreeStorage();
}

uint8_t* ImageData::AllocateStorage(int width, int height, TextureFormat format)
{
    const uint64_t bytes = StorageBytes(width, height, format);
    if (bytes == 0)
        return nullptr;
    return static_cast<uint8_t*>(
        AllocateWithLabel(ImagePaddingBytes + bytes, 16, kMemNewDelete, kAllocateOptionNone, __FILE__, __LINE__));
}

void ImageData::FreeStorage()
{
    if (m_Image != nullptr)
        FreeWithLabel(m_Image, kMemNewDelete);
    m_Image = nullptr;
}

// Leaves m_Image alone, so the caller must make the storage match. A row size that does not fit an
// int is stored as 0.
void ImageData::SetDescription(int width, int height, TextureFormat format)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    const int64_t rowBytes = GetRowBytesFromWidthAndFormat(width, format);
    m_RowBytes = rowBytes > INT32_MAX || rowBytes < 0 ? 0 : static_cast<int>(rowBytes);
}

void ImageData::Reallocate(int width, int height, TextureFormat format, bool exactSize)
{
    // Measured before SetDescription overwrites the fields. The size comes from the current
    // description, not the real block: without exactSize, going from 100×100 to 50×50 keeps the
    // block, but returning to 100×100 in the same format allocates again.
    const int64_t oldSize = TextureFormatBytesPerPixel(m_Format) + static_cast<int64_t>(m_Height) * m_RowBytes;
    SetDescription(width, height, format);
    const int64_t newSize = TextureFormatBytesPerPixel(format) + static_cast<int64_t>(height) * m_RowBytes;
    // A description without pixels must not keep storage, nor a pointer to it.
    if (StorageBytes(width, height, format) == 0)
    {
        FreeStorage();
        return;
    }
    const bool keep = exactSize ? oldSize == newSize : oldSize >= newSize;
    if (keep && m_Image != nullptr)
        return;
    FreeStorage();
    m_Image = AllocateStorage(width, height, format);
}

void ImageData::CopyFrom(const ImageReference& other, bool exactSize)
{
    // Reallocate could free the very pixels to be copied. This test catches only the same object;
    // a separate view of this image's pixels has to go through Reformat.
    if (&other == this)
        return;
    Reallocate(other.GetWidth(), other.GetHeight(), other.GetFormat(), exactSize);
    BlitImage(*this, other, kBlitModeCopy);
}

void ImageData::Reformat(const ImageReference& source, int width, int height, TextureFormat format, int mode)
{
    // The source may be this image: it is read before the old storage goes.
    uint8_t* storage = AllocateStorage(width, height, format);
    const int64_t rowBytes = GetRowBytesFromWidthAndFormat(width, format);
    // Without storage the target is an empty view, so the blit does nothing and the image ends up
    // with the new description but no pixels.
    ImageReference target(width, height, storage != nullptr ? static_cast<int>(rowBytes) : 0, format, storage);
    const ImageReference sourceView = source;
    BlitImage(target, sourceView, mode);
    FreeStorage();
    SetDescription(width, height, format);
    m_Image = storage;
}

void ImageData::ReallocateIfChanged(int width, int height, TextureFormat format, int mode)
{
    if (width == m_Width && height == m_Height && format == m_Format)
        return;
    Reformat(*this, width, height, format, mode);
}

void BlitImageRect(const ImageReference& source, int x, int y, ImageReference& destination)
{
    if (!source.IsValid() || !destination.IsValid())
        return;
    // The sums are 64-bit so that x plus a width cannot overflow. For a 10 wide source, x = -3 and
    // an 8 wide destination, the overlap is source columns 0 to 4, and these 5 pixels land from
    // destination column 0 - (-3) = 3.
    const int64_t left = std::max<int64_t>(0, x);
    const int64_t top = std::max<int64_t>(0, y);
    const int64_t right = std::min<int64_t>(source.GetWidth(), static_cast<int64_t>(x) + destination.GetWidth());
    const int64_t bottom = std::min<int64_t>(source.GetHeight(), static_cast<int64_t>(y) + destination.GetHeight());
    const int width = static_cast<int>(std::max<int64_t>(right - left, 0));
    const int height = static_cast<int>(std::max<int64_t>(bottom - top, 0));
    if (width == 0 || height == 0)
        return;
    const ImageReference from = source.ClipImage(static_cast<int>(left), static_cast<int>(top), width, height);
    ImageReference to =
        destination.ClipImage(static_cast<int>(left - x), static_cast<int>(top - y), width, height);
    BlitImage(to, from, kBlitModeCopy);
}
