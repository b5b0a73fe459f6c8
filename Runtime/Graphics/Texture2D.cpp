#include "Runtime/Graphics/Texture2D.h"

#include <cstring>
#include <vector>

#include <png.h>
#include <turbojpeg.h>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/STLAllocator.h"

namespace
{
typedef std::vector<uint8_t, stl_allocator<uint8_t, kMemTempAlloc>> DecodedPixels;

const uint8_t kPNGSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool DecodePNG(const void* data, size_t size, DecodedPixels& rgba, int& width, int& height)
{
    if (size < sizeof(kPNGSignature) || std::memcmp(data, kPNGSignature, sizeof(kPNGSignature)) != 0)
        return false;
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return false;
    image.format = PNG_FORMAT_RGBA;
    if (image.width > (png_uint_32)Texture2D::kMaxSize || image.height > (png_uint_32)Texture2D::kMaxSize)
    {
        png_image_free(&image);
        return false;
    }
    rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
    {
        png_image_free(&image);
        return false;
    }
    width = (int)image.width;
    height = (int)image.height;
    return true;
}

bool DecodeJPEG(const void* data, size_t size, DecodedPixels& rgba, int& width, int& height)
{
    tjhandle decoder = tjInitDecompress();
    if (decoder == nullptr)
        return false;
    int subsampling = 0;
    int colorspace = 0;
    bool ok = tjDecompressHeader3(decoder, static_cast<const unsigned char*>(data), (unsigned long)size, &width,
                  &height, &subsampling, &colorspace) == 0 &&
        width > 0 && height > 0 && width <= Texture2D::kMaxSize && height <= Texture2D::kMaxSize;
    if (ok)
    {
        rgba.resize((size_t)width * (size_t)height * 4);
        ok = tjDecompress2(decoder, static_cast<const unsigned char*>(data), (unsigned long)size, rgba.data(), width,
                 0, height, TJPF_RGBA, 0) == 0;
    }
    tjDestroy(decoder);
    return ok;
}

// The formats whose pixels the least form stores decoded images in.
bool CanHoldDecodedImage(TextureFormat format)
{
    return format == kTexFormatARGB32 || format == kTexFormatRGBA32 || format == kTexFormatRGB24 ||
        format == kTexFormatAlpha8;
}
}

Texture2D::Texture2D(MemoryLabel label)
    : ObjectPlaceholder(label), m_Format(kTexFormatARGB32), m_Flags(0), m_ImageCount(0), m_MipCount(0),
      m_Pixels(nullptr), m_PixelBytes(0)
{
    SetDimension(2);
}

Texture2D::~Texture2D()
{
    KEMRA_FREE(kMemTexture, m_Pixels);
}

Texture2D* Texture2D::CreateFromCode()
{
    return static_cast<Texture2D*>(CreateObjectFromClassID(kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}

bool Texture2D::InitTexture(int width, int height, TextureFormat format, int flags, int imageCount, int mipCount)
{
    if (width < 0 || height < 0 || width > kMaxSize || height > kMaxSize)
    {
        LogError("Texture has out of range width / height");
        return false;
    }
    if (!IsKnownTextureFormat(format) || !IsUncompressedTextureFormat(format) || TextureFormatBytesPerPixel(format) <= 0)
    {
        LogError("TextureFormat is invalid!");
        return false;
    }
    const size_t bytes = (size_t)width * (size_t)height * (size_t)TextureFormatBytesPerPixel(format);
    if (!ResizePixels(bytes))
        return false;
    m_Format = format;
    m_Flags = flags;
    m_ImageCount = imageCount;
    m_MipCount = mipCount;
    SetSize(width, height);
    return true;
}

bool Texture2D::LoadImageFromMemory(const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return false;
    DecodedPixels rgba;
    int width = 0;
    int height = 0;
    if (!DecodePNG(data, size, rgba, width, height) && !DecodeJPEG(data, size, rgba, width, height))
        return false;
    const TextureFormat format = CanHoldDecodedImage(m_Format) ? m_Format : kTexFormatARGB32;
    if (!ResizePixels((size_t)width * (size_t)height * (size_t)TextureFormatBytesPerPixel(format)))
        return false;
    m_Format = format;
    m_ImageCount = m_ImageCount > 0 ? m_ImageCount : 1;
    m_MipCount = 1;
    SetSize(width, height);
    StoreRGBA(rgba.data(), width, height);
    return true;
}

uint32_t Texture2D::GetPixelRGBA(int x, int y) const
{
    if (m_Pixels == nullptr || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight())
        return 0;
    const int bpp = TextureFormatBytesPerPixel(m_Format);
    const uint8_t* p = m_Pixels + ((size_t)y * (size_t)GetWidth() + (size_t)x) * (size_t)bpp;
    uint8_t r = 0, g = 0, b = 0, a = 255;
    switch (m_Format)
    {
        case kTexFormatARGB32: a = p[0]; r = p[1]; g = p[2]; b = p[3]; break;
        case kTexFormatRGBA32: r = p[0]; g = p[1]; b = p[2]; a = p[3]; break;
        case kTexFormatRGB24: r = p[0]; g = p[1]; b = p[2]; break;
        case kTexFormatAlpha8: r = g = b = 255; a = p[0]; break;
        default: return 0;
    }
    return (uint32_t)r << 24 | (uint32_t)g << 16 | (uint32_t)b << 8 | a;
}

bool Texture2D::ResizePixels(size_t bytes)
{
    uint8_t* pixels = nullptr;
    if (bytes > 0)
    {
        pixels = static_cast<uint8_t*>(KEMRA_MALLOC(kMemTexture, bytes));
        if (pixels == nullptr)
            return false;
        std::memset(pixels, 0, bytes);
    }
    KEMRA_FREE(kMemTexture, m_Pixels);
    m_Pixels = pixels;
    m_PixelBytes = bytes;
    return true;
}

// Textures keep their bottom row first, as the device samples them.
void Texture2D::StoreRGBA(const uint8_t* rgba, int width, int height)
{
    const int bpp = TextureFormatBytesPerPixel(m_Format);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* source = rgba + (size_t)(height - 1 - y) * (size_t)width * 4;
        uint8_t* target = m_Pixels + (size_t)y * (size_t)width * (size_t)bpp;
        for (int x = 0; x < width; ++x, source += 4, target += bpp)
        {
            switch (m_Format)
            {
                case kTexFormatARGB32: target[0] = source[3]; std::memcpy(target + 1, source, 3); break;
                case kTexFormatRGBA32: std::memcpy(target, source, 4); break;
                case kTexFormatRGB24: std::memcpy(target, source, 3); break;
                default: target[0] = source[3]; break;
            }
        }
    }
}
