/*
 * Sends texture pixels from memory to GL, either as a whole texture with its faces and mips or as
 * one rectangle of a mip. Both paths ask GetUploadFormat which engine format GL receives, look up
 * that format's translation row, and hand the pixels to the GL layer untouched or by way of one
 * temporary buffer. Sizes, conversion and decoding come from a table of hooks that may be null, so
 * the hooks are checked before they are called. Formats that need software decoding are accepted
 * for whole textures and refused for rectangles.
 */
#include "Runtime/GfxDevice/gles/TextureUploadGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureUploadHooks.h"
#include "Runtime/GfxDevice/gles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/gles/GLTranslationGLES.h"

namespace
{
// Engine format values the upload rules name.
enum
{
    kAlpha8 = 1,
    kARGB4444 = 2,
    kRGBA32 = 4,
    kARGB32 = 5,
    kARGBFloat = 6,
    kBGR24 = 8,
    kAlphaLum16 = 9,
    kDXT3 = 11,
    kDXT5 = 12,
    kRGBA4444 = 13,
    kBGRA32 = 14,
    kRGBAFloat = 20,
};

enum UploadKind
{
    kUploadDirect,
    kUploadConvert,
    kUploadDecompress,
};

bool NeedsDecompression(int format)
{
    const TextureUploadHooks& hooks = GetTextureUploadHooks();
    return hooks.needsDecompression != nullptr && hooks.needsDecompression(format);
}

// Without a size hook a level counts as 0 bytes, which both upload functions treat as nothing to
// upload.
uint64_t LevelBytes(int width, int height, int format)
{
    const TextureUploadHooks& hooks = GetTextureUploadHooks();
    return hooks.imageSize != nullptr ? hooks.imageSize(width, height, format) : 0;
}

// Clamped to at least 1 so the result can serve directly as a lower bound on a width or height.
int MinimalBlockSize(int format)
{
    const TextureUploadHooks& hooks = GetTextureUploadHooks();
    return hooks.minimalBlockSize != nullptr ? std::max(1, hooks.minimalBlockSize(format)) : 1;
}

bool Supported(int format)
{
    // The range tests must come first, because the format value indexes the capability array.
    return format >= 0 && format < kTextureFormatCount && GetGraphicsCaps().supportsTextureFormat[format];
}

// Decodes one level into RGBA32 `buffer`; zeros when the decoder refuses it.
void DecompressLevel(int format, int width, int height, int depth, const uint8_t* source, size_t sourceBytes,
    uint8_t* buffer)
{
    const TextureUploadHooks& hooks = GetTextureUploadHooks();
    const size_t bytes = size_t(width) * size_t(height) * 4 * size_t(depth);
    // Clearing before the null test means a missing decoder also yields zeros, not the previous
    // level's pixels left in the shared buffer.
    std::memset(buffer, 0, bytes);
    if (hooks.decompress == nullptr)
        return;
    // Clears again, since a decoder may have written part of the level before it reported failure.
    if (!hooks.decompress(format, width, height, source, sourceBytes, width, height, buffer))
        std::memset(buffer, 0, bytes);
    // For these two formats the four bytes of each pixel are reversed in place: 1, 2, 3, 4 becomes
    // 4, 3, 2, 1. A level that was zeroed stays zero.
    if (format == kDXT3 || format == kDXT5)
        for (size_t i = 0; i + 3 < bytes; i += 4)
        {
            std::swap(buffer[i], buffer[i + 3]);
            std::swap(buffer[i + 1], buffer[i + 2]);
        }
}
} // namespace

int GetUploadFormat(int format)
{
    // Asked before the other rules, so a format that must be decoded ends up as RGBA32 even if it
    // has a case in the switch below.
    if (NeedsDecompression(format))
        return kRGBA32;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (format == kAlpha8)
        return caps.gles.apiLevel > 5 && caps.gles.bgraKind != 2 ? kRGBA32 : format;
    switch (format)
    {
        case kARGB4444: return kRGBA4444;
        case kARGB32: return kRGBA32;
        case kARGBFloat:
            // Prefers the same channel order, then the other float order, and falls back to RGBA32
            // only when neither float format is supported.
            if (Supported(kARGBFloat))
                return kARGBFloat;
            return Supported(kRGBAFloat) ? kRGBAFloat : kRGBA32;
        case kBGR24: return 3;
        case kBGRA32: return Supported(kBGRA32) ? kBGRA32 : kRGBA32;
        default: return format;
    }
}

size_t UploadTextureGLES(GfxDeviceGLES& device, GLuint texture, int dimension, int format, const uint8_t* data,
    size_t dataSize, size_t faceStride, int width, int height, int depth, int mipCount, bool sRGB)
{
    if (data == nullptr || width <= 0 || height <= 0 || mipCount <= 0)
        return 0;
    GLLayerGLES& layer = device.GetLayer();
    const GLTranslationGLES& translation = layer.GetTranslation();
    const GraphicsCaps& caps = GetGraphicsCaps();
    device.BindTextureUnit(texture, dimension, 0, 4);
    // The swizzle is taken from the row of the engine format, not of the upload format chosen
    // below.
    if (caps.gles.bgraKind == 2 &&
        (format == kAlpha8 || format == kBGR24 || format == kAlphaLum16 || format == kBGRA32))
        layer.SetTextureSwizzle(texture, dimension, int(translation.GetTextureFormatRow(format, false).layoutCode));

    const int uploadFormat = GetUploadFormat(format);
    UploadKind kind = kUploadDirect;
    // Tested before the formats are compared: decoding also changes the format to RGBA32, so the
    // comparison alone would take it for a plain conversion.
    if (NeedsDecompression(format))
    {
        kind = kUploadDecompress;
        if (GetTextureUploadHooks().warnDecompression != nullptr)
            GetTextureUploadHooks().warnDecompression(format);
    }
    else if (uploadFormat != format)
        kind = kUploadConvert;
    // Leaves before the temporary buffer exists, so nothing has to be freed here.
    if (kind == kUploadConvert && GetTextureUploadHooks().convertImages == nullptr)
        return 0;
    const int row = translation.GetTextureFormatRowIndex(uploadFormat, sRGB);
    // Immutable formats get their storage for all levels up front, and the count that call returns
    // replaces mipCount as the limit of the loop below.
    if (translation.GetFormatRow(row).flags & kGLFormatImmutable)
        mipCount = layer.AllocateTextureStorage(texture, dimension, row, mipCount, width, height, depth);

    uint8_t* buffer = nullptr;
    if (kind != kUploadDirect)
    {
        // One buffer sized for the top level serves all faces and levels, as later levels are
        // never larger. Width and height are raised to a full block: a width of 2 with a block of
        // 4 is sized as 4.
        const int block = MinimalBlockSize(uploadFormat);
        const uint64_t bytes = LevelBytes(std::max(width, block), std::max(height, block), uploadFormat) *
            uint64_t(std::max(depth, 1));
        buffer = static_cast<uint8_t*>(KEMRA_MALLOC(kMemTempAlloc, size_t(bytes)));
    }

    size_t uploaded = 0;
    const int faces = dimension == 4 ? 6 : 1;
    for (int face = 0; face < faces; ++face)
    {
        // Each face starts from its own stride, so a face that stops early does not shift the data
        // of the next one.
        size_t offset = size_t(face) * faceStride;
        for (int level = 0; level < mipCount; ++level)
        {
            const uint8_t* source = data + offset;
            // Halved per level but never below 1: a width of 5 gives 5, 2, 1, 1.
            const int w = std::max(width >> level, 1);
            const int h = std::max(height >> level, 1);
            const int d = std::max(depth >> level, 1);
            const size_t sourceBytes = size_t(LevelBytes(w, h, format)) * size_t(d);
            const size_t uploadBytes = size_t(LevelBytes(w, h, uploadFormat)) * size_t(d);
            // The offset is compared first so that the unsigned subtraction cannot wrap. The break
            // ends only this face's mip chain; the remaining faces are still tried.
            if (sourceBytes == 0 || offset > dataSize || sourceBytes > dataSize - offset)
                break;
            const void* pixels = source;
            if (kind == kUploadConvert)
            {
                GetTextureUploadHooks().convertImages(format, uploadFormat, w, h, d, source, buffer);
                pixels = buffer;
            }
            else if (kind == kUploadDecompress)
            {
                DecompressLevel(format, w, h, d, source, sourceBytes, buffer);
                pixels = buffer;
            }
            layer.UploadTextureLevel(texture, dimension, dimension == 4 ? face : -1, row, level, w, h, d,
                int(uploadBytes), pixels);
            // The two counters advance by different sizes: the return value counts bytes given to
            // GL, while the offset moves by bytes of source data. A level of 16 source bytes that
            // converts to 64 adds 64 and 16.
            uploaded += uploadBytes;
            offset += sourceBytes;
        }
    }
    KEMRA_FREE(kMemTempAlloc, buffer);
    return uploaded;
}

size_t UploadTextureRegionGLES(GfxDeviceGLES& device, GLuint texture, int format, const uint8_t* data,
    size_t dataSize, int mipLevel, int x, int y, int width, int height, bool sRGB)
{
    if (data == nullptr || texture == 0 || width <= 0 || height <= 0 || x < 0 || y < 0 || mipLevel < 0 ||
        NeedsDecompression(format))
        return 0;
    // Checked against the source format, because `data` is still unconverted here.
    const uint64_t sourceBytes = LevelBytes(width, height, format);
    if (sourceBytes == 0 || sourceBytes > dataSize)
        return 0;
    GLLayerGLES& layer = device.GetLayer();
    const GLTranslationGLES& translation = layer.GetTranslation();
    const int uploadFormat = GetUploadFormat(format);
    const int row = translation.GetTextureFormatRowIndex(uploadFormat, sRGB);
    // The test is on the row of the upload format, the one GL would receive.
    if (translation.GetFormatRow(row).flags & kGLFormatCompressed)
        return 0;
    const uint64_t uploadBytes = LevelBytes(width, height, uploadFormat);
    const void* pixels = data;
    uint8_t* buffer = nullptr;
    if (uploadFormat != format)
    {
        // Tested before allocating, so this return leaves no buffer behind.
        if (GetTextureUploadHooks().convertImages == nullptr)
            return 0;
        buffer = static_cast<uint8_t*>(KEMRA_MALLOC(kMemTempAlloc, size_t(uploadBytes)));
        GetTextureUploadHooks().convertImages(format, uploadFormat, width, height, 1, data, buffer);
        pixels = buffer;
    }
    layer.UploadTextureRegion(texture, 2, row, mipLevel, x, y, 0, width, height, 1, int(uploadBytes), pixels);
    KEMRA_FREE(kMemTempAlloc, buffer);
    return size_t(uploadBytes);
}
