// Filling textures from PNG and JPEG bytes and encoding them back.
#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/DXTCompressor.h"
#include "Runtime/Graphics/ImageDecoder.h"
#include "Runtime/Graphics/ImageEncoding.h"
#include "Runtime/Graphics/ImageReference.h"
#include "Runtime/Graphics/PixelAccess.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
constexpr int kFallbackSize = 8;
constexpr uint8_t kJPEGFirstByte = 0xFF;
constexpr uint8_t kPNGFirstByte = 0x89;

// An 8 × 8 white square with a red mark; with stored row 0 at the bottom it
// reads as a question mark. One character per pixel, stored row 0 first.
const char* const kFallbackRows[kFallbackSize] = {
    "...RR...",
    "...RR...",
    "........",
    "...RR...",
    "....RR..",
    ".RR..RR.",
    ".RR..RR.",
    "..RRRR..",
};

// Writes 8 × 8 × 3 = 192 bytes row after row with no padding, so `rgb` must point at tightly
// packed RGB24 pixels. LoadFallbackImage provides that by defining the texture as 8 × 8 RGB24
// first.
void FillFallbackImage(uint8_t* rgb)
{
    for (int y = 0; y < kFallbackSize; ++y)
        for (int x = 0; x < kFallbackSize; ++x, rgb += 3)
        {
            // The first mark in row 0 is at x = 3, so bytes 9 to 11 become ff 00 00, while the
            // white pixel before it is ff ff ff.
            const bool mark = kFallbackRows[y][x] == 'R';
            rgb[0] = 0xff;
            rgb[1] = rgb[2] = mark ? 0x00 : 0xff;
        }
}

bool IsDXTFormat(TextureFormat format)
{
    return format >= kTexFormatDXT1 && format <= kTexFormatDXT5;
}

bool DeviceSamplesDXT()
{
    return GetGraphicsCaps().hasS3TCCompression;
}
} // namespace

// Keeps the present storage when size and format already match, so loading images of one size
// repeatedly redefines nothing. Otherwise the texture is redefined with a single image, and
// whether it has mips carries over from before.
bool Texture2D::PrepareForDecodedImage(TextureFormat format, int width, int height)
{
    if (width == GetDataWidth() && height == GetDataHeight() && m_TexData != nullptr && format == GetTextureFormat())
        return true;
    const int flags = kNoFillMask | (HasMipMap() ? kMipmapMask : 0);
    return InitTexture(width, height, format, flags, 1, -1);
}

// Makes one attempt with one decoder. A failure can come after the texture was redefined or partly
// written, so on false the caller must try again or put other pixels in.
bool Texture2D::TryDecodeImage(ImageDecoder& decoder, const void* data, size_t size, TextureFormat format,
    bool compress, dynamic_array<uint8_t>& compressBuffer)
{
    decoder.SetSource(data, size);
    // The sizes are compared as unsigned values before the casts to int below, so a huge width
    // from the file cannot turn negative and pass.
    if (decoder.HasError() || decoder.GetWidth() > uint32_t(kMaxSize) || decoder.GetHeight() > uint32_t(kMaxSize))
        return false;
    const int width = int(decoder.GetWidth()), height = int(decoder.GetHeight());
    if (!PrepareForDecodedImage(compress ? kTexFormatDXT5 : format, width, height))
        return false;
    if (compress)
    {
        // The decoder writes RGBA32 rows; the compressor turns them into the DXT5 chain.
        const uint64_t bytes = HasMipMap() ? CalculateFullMipChainBytes(width, height, kTexFormatRGBA32)
                                           : CalculateImageSize(width, height, kTexFormatRGBA32);
        if (bytes > kMaxImageStorageBytes)
            return false;
        // The buffer belongs to the caller, so a second attempt with the other decoder can reuse
        // it. A 4 × 4 image takes 4 × 4 × 4 = 64 bytes for its first level.
        compressBuffer.resize_uninitialized(size_t(bytes));
        decoder.Decode(compressBuffer.data(), width * 4, true, kTexFormatRGBA32);
        return !decoder.HasError() &&
            CompressRGBA32ChainToDXT5(compressBuffer.data(), width, height, m_MipCount, GetRawImageData());
    }
    ImageReference image;
    if (!GetImageReference(&image, 0, 0))
        return false;
    // Without compression the decoder writes straight into mip 0, using the row size of the image
    // view. Lower mips are left to UpdateImageData in the caller.
    decoder.Decode(image.GetImageData(), image.GetRowBytes(), true, format);
    return !decoder.HasError();
}

bool Texture2D::LoadFallbackImage()
{
    if (!InitTexture(kFallbackSize, kFallbackSize, kTexFormatRGB24, 0, 1, -1))
        return false;
    FillFallbackImage(GetRawImageData());
    return true;
}

bool Texture2D::LoadImageFromMemory(const void* data, size_t size, bool compress, bool markNonReadable)
{
    // Must come before decoding: when PrepareForDecodedImage keeps the storage, the decoder writes
    // in place, and the device may still be reading shared pixels.
    UnshareTextureData();
    compress = compress && DeviceSamplesDXT();
    dynamic_array<uint8_t> compressBuffer(kMemTempAlloc);
    bool loaded = false;
    if (data != nullptr && size != 0)
    {
        const uint8_t first = *static_cast<const uint8_t*>(data);
        if (first == kJPEGFirstByte)
        {
            JpegDecoder jpeg;
            loaded = TryDecodeImage(jpeg, data, size, kTexFormatRGB24, compress, compressBuffer);
        }
        // Data starting with 0xFF that failed as JPEG is also offered to the PNG decoder. Any
        // other first byte skips both decoders and leads to the fallback image.
        if (!loaded && (first == kJPEGFirstByte || first == kPNGFirstByte))
        {
            PngDecoder png;
            loaded = TryDecodeImage(png, data, size, kTexFormatARGB32, compress, compressBuffer);
        }
    }
    // The fallback redefines the texture, which also discards whatever a failed decode left
    // behind.
    if (!loaded && !LoadFallbackImage())
        return false;
    // Set before the upload below, since an unreadable texture gives up its CPU copy once the
    // device has the pixels.
    if (markNonReadable)
    {
        m_IsReadable = false;
        m_IsUnreloadable = true;
    }
    // Tests the format the texture really ended up with, not `compress`, because the fallback is
    // RGB24 even when compression was asked for. A DXT5 chain already has its mips from the
    // compressor; other formats get theirs rebuilt.
    if (IsDXTFormat(GetTextureFormat()))
        UpdateImageDataDontTouchMipmap();
    else
        UpdateImageData();
    return true;
}

bool Texture2D::EncodeTo(dynamic_array<uint8_t>& out, int kind, int quality)
{
    if (IsCompressedTextureFormat(GetTextureFormat()))
    {
        LogString(kPixelWriteFormatMessage, 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    ImageReference image;
    if (!GetImageReference(&image, 0, 0))
    {
        LogString("Unable to retrieve image reference", 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    // `quality` matters only for JPEG. A kind other than 0 or 1 encodes nothing and counts as a
    // failure.
    const bool encoded = (kind == 0 && EncodeImageToPNG(image, out)) || (kind == 1 && EncodeImageToJPG(image, out, quality));
    if (!encoded)
        LogString(FormatString("Failed to encode to %s", kind == 0 ? "PNG" : "JPG").c_str(), 0, __FILE__, __LINE__,
            kLogModeError, GetInstanceID());
    return encoded;
}
