#pragma once

#include <cstdint>

#include "Runtime/Graphics/TextureFormat.h"

// A view of pixels owned elsewhere: `format`, `width`, `height`, `rowBytes`
// (may exceed width × bytes per pixel) and a pointer to row 0. The pointer is
// kept only when width and height are positive and the format is an
// uncompressed one; any other view is empty, and every image operation does
// nothing on an empty view. Copying a view never copies pixels.
// Thread safety: none; two threads must not write one image at once.
class ImageReference
{
public:
    ImageReference() = default;
    ImageReference(int width, int height, int rowBytes, TextureFormat format, void* pixels);

    // A view of the sub-rectangle, sharing pixels, format and rowBytes. The
    // origin is clamped into the image before the size is clipped.
    ImageReference ClipImage(int x, int y, int width, int height) const;
    // Mirrors the first width pixels of every row vertically, in place.
    void FlipRows();

    TextureFormat GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Image; }
    uint8_t* GetRowPtr(int y) const { return m_Image + static_cast<int64_t>(y) * m_RowBytes; }
    bool IsValid() const { return m_Image != nullptr; }

    // Whether a description may hold pixels at all.
    static bool CanHoldPixels(int width, int height, TextureFormat format);

protected:
    TextureFormat m_Format = 0;
    int m_Width = 0;
    int m_Height = 0;
    int m_RowBytes = 0;
    uint8_t* m_Image = nullptr;
};

// An image that owns its pixels: rowBytes is width × bytes per pixel, and the
// storage is one block of ImagePaddingBytes + rowBytes × height bytes (label
// NewDelete, alignment 16) whose last 16 bytes are slack. A description that
// cannot hold pixels, or whose storage would exceed kMaxImageStorageBytes, has
// none. Never copied implicitly; CopyFrom copies pixels.
class ImageData : public ImageReference
{
public:
    static constexpr int ImagePaddingBytes = 16;

    ImageData() = default;
    ImageData(int width, int height, TextureFormat format);
    ~ImageData();
    ImageData(const ImageData&) = delete;
    ImageData& operator=(const ImageData&) = delete;

    // Changes the description; pixel contents are not converted. Storage is
    // kept while it is large enough (exactly as large with `exactSize`), and
    // freed for a description that cannot hold pixels.
    void Reallocate(int width, int height, TextureFormat format, bool exactSize);
    // Takes `other`'s description and pixels (blit mode 0). Nothing when `other` is this image.
    void CopyFrom(const ImageReference& other, bool exactSize);
    // New storage for the description, filled from `source` with blit `mode`;
    // `source` may view this image's own pixels.
    void Reformat(const ImageReference& source, int width, int height, TextureFormat format, int mode);
    // Reformat from itself when the size or format changes.
    void ReallocateIfChanged(int width, int height, TextureFormat format, int mode);

private:
    // Null for a description that cannot hold pixels.
    static uint8_t* AllocateStorage(int width, int height, TextureFormat format);
    void FreeStorage();
    void SetDescription(int width, int height, TextureFormat format);
};

// Copies the rectangle of `source` at (x, y) with `destination`'s size into
// `destination` (converting, not scaling); pixels outside the overlap stay.
void BlitImageRect(const ImageReference& source, int x, int y, ImageReference& destination);
