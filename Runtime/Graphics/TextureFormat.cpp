/*
 * Answers questions about pixel formats from their numeric values: which family they belong to,
 * how many bytes a pixel takes and how large an image or mip chain is. The family tests are range
 * checks on the format number, so renumbering a format changes their answers. Sizes build on one
 * another: a mip chain sums single levels, and a level is sized by whole blocks, by bits with a
 * minimum extent, or by row bytes. No state is kept beyond constant tables.
 */
#include "Runtime/Graphics/TextureFormat.h"

#include <algorithm>

namespace
{
// Indexed by format value; every value without pixel storage reads 0.
constexpr uint8_t kBytesPerPixel[kTextureFormatTableSize] = {
    0, 1, 2, 3, 4, 4, 16, 2, 3, 2,      // 0-9
    0, 0, 0, 2, 4, 2, 4, 8, 4, 8,       // 10-19
    16, 2, 0, 12, 0, 0, 0, 0, 0, 0,     // 20-29
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,       // 30-39
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,       // 40-49
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,       // 50-59
    0, 0,                               // 60-61
};

bool InRange(TextureFormat format, int first, int last)
{
    return format >= first && format <= last;
}

int64_t Max64(int64_t a, int64_t b)
{
    return a > b ? a : b;
}

// Bits per pixel with a minimum size, rounded up to whole bytes.
uint64_t SizeByBits(int64_t width, int64_t height, int64_t minWidth, int64_t minHeight, int64_t bits)
{
    // The minimum applies to each axis separately. A 4×4 PVRTC 2-bit level counts as 16×8, which
    // is 256 bits or 32 bytes.
    return static_cast<uint64_t>((Max64(width, minWidth) * bits * Max64(height, minHeight) + 7) / 8);
}

// Each axis is rounded up to whole blocks before multiplying: 5×5 with edge 4 and 8-byte blocks is
// 2 × 2 × 8 = 32 bytes.
uint64_t WholeBlocks(int64_t width, int64_t height, int64_t edge, int64_t blockBytes)
{
    return static_cast<uint64_t>(((width + edge - 1) / edge) * ((height + edge - 1) / edge) * blockBytes);
}

}

int TextureFormatBytesPerPixel(TextureFormat format)
{
    // This value is 1000, far outside the table, so it has to be answered before the range check
    // returns 0.
    if (format == kTexFormatABGR32)
        return 4;
    if (format < 0 || format >= kTextureFormatTableSize)
        return 0;
    return kBytesPerPixel[format];
}

int64_t GetRowBytesFromWidthAndFormat(int width, TextureFormat format)
{
    return static_cast<int64_t>(width) * TextureFormatBytesPerPixel(format);
}

bool IsKnownTextureFormat(TextureFormat format)
{
    return InRange(format, 1, 22) || InRange(format, 30, 36) || InRange(format, 41, 61);
}

bool IsUncompressedTextureFormat(TextureFormat format)
{
    // Value 9 is left out although the table gives it two bytes, so a non-zero pixel size does not
    // imply true here.
    return InRange(format, 1, 8) || InRange(format, 13, 21) || format == kTexFormatRGBFloat || format == kTexFormatABGR32;
}

bool IsCompressedTextureFormat(TextureFormat format)
{
    return InRange(format, 10, 12) || InRange(format, 28, 36) || InRange(format, 41, 47) || InRange(format, 48, 59);
}

bool IsBlock4x4TextureFormat(TextureFormat format)
{
    // The crunched formats 28 and 29, PVRTC and ASTC are compressed but not part of this group.
    return InRange(format, 10, 12) || InRange(format, 34, 36) || InRange(format, 41, 47);
}

bool IsPVRTCTextureFormat(TextureFormat format)
{
    return InRange(format, kTexFormatPVRTC_RGB2, kTexFormatPVRTC_RGBA4);
}

bool IsASTCTextureFormat(TextureFormat format)
{
    return InRange(format, kTexFormatASTC_RGB_4x4, kTexFormatASTC_RGBA_12x12);
}

int GetASTCBlockSize(TextureFormat format)
{
    static constexpr int kFootprints[6] = {4, 5, 6, 8, 10, 12};
    if (!IsASTCTextureFormat(format))
        return 0;
    // The six RGB values are followed by six RGBA values with the same edges, so the remainder
    // folds both onto one table: 57 gives 9 % 6 = 3, an edge of 8.
    return kFootprints[(format - kTexFormatASTC_RGB_4x4) % 6];
}

// ASTC and PVRTC give 1 here, so this cannot stand in for their block size.
int TextureFormatPixelGranularity(TextureFormat format)
{
    return IsBlock4x4TextureFormat(format) ? 4 : 1;
}

// One number serves both axes, so 2-bit PVRTC gives 16 even though its size calculation uses a
// minimum height of 8.
int GetMinimalTextureSizeForFormat(TextureFormat format)
{
    if (format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGBA2)
        return 16;
    if (format == kTexFormatPVRTC_RGB4 || format == kTexFormatPVRTC_RGBA4)
        return 8;
    return IsBlock4x4TextureFormat(format) ? 4 : 1;
}

bool TextureFormatHasAlpha(TextureFormat format)
{
    switch (format)
    {
        case 1: case 2: case 4: case 5: case 6: case 9: case 11: case 12: case 13: case 14:
        case 17: case 20: case 31: case 33: case 36: case 46: case 47:
            return true;
        default:
            return InRange(format, kTexFormatASTC_RGBA_4x4, kTexFormatASTC_RGBA_12x12) || format == kTexFormatABGR32;
    }
}

bool IsHalfTextureFormat(TextureFormat format)
{
    return InRange(format, kTexFormatRHalf, kTexFormatRGBAHalf);
}

bool IsFullFloatTextureFormat(TextureFormat format)
{
    return format == kTexFormatARGBFloat || InRange(format, kTexFormatRFloat, kTexFormatRGBAFloat) ||
        format == kTexFormatRGBFloat;
}

bool IsAnyFloatTextureFormat(TextureFormat format)
{
    return IsHalfTextureFormat(format) || IsFullFloatTextureFormat(format);
}

// Returns 0 for an empty image and also for a format with neither a case here nor bytes per pixel,
// such as the crunched ones. ETC sizes can be smaller than their block count suggests: 6×6 at 4
// bits is 18 bytes, where four whole blocks would take 32.
uint64_t CalculateImageSize(int width, int height, TextureFormat format)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Widened before multiplying, since 32768×32768 at 4 bytes per pixel already needs more than
    // 32 bits.
    const int64_t w = width, h = height;
    switch (format)
    {
        case kTexFormatDXT1: case kTexFormatATC_RGB4:
            return WholeBlocks(w, h, 4, 8);
        case kTexFormatDXT3: case kTexFormatDXT5: case kTexFormatATC_RGBA8:
            return WholeBlocks(w, h, 4, 16);
        case kTexFormatPVRTC_RGB2: case kTexFormatPVRTC_RGBA2:
            return SizeByBits(w, h, 16, 8, 2);
        case kTexFormatPVRTC_RGB4: case kTexFormatPVRTC_RGBA4:
            return SizeByBits(w, h, 8, 8, 4);
        // Stored files rely on these being sized by bits, not by whole blocks.
        case kTexFormatETC_RGB4: case kTexFormatEAC_R: case kTexFormatEAC_R_SIGNED:
        case kTexFormatETC2_RGB: case kTexFormatETC2_RGBA1:
            return SizeByBits(w, h, 4, 4, 4);
        case kTexFormatEAC_RG: case kTexFormatEAC_RG_SIGNED: case kTexFormatETC2_RGBA8:
            return SizeByBits(w, h, 4, 4, 8);
        case kTexFormatYUY2:
            return static_cast<uint64_t>(w * h * 2);
        default:
            break;
    }
    if (IsASTCTextureFormat(format))
        return WholeBlocks(w, h, GetASTCBlockSize(format), 16);
    return static_cast<uint64_t>(h * GetRowBytesFromWidthAndFormat(width, format));
}

// Levels past 1×1 are not cut off: each further one adds the size of a 1×1 level. An 8×8 RGBA32
// texture with 4 levels takes 256 + 64 + 16 + 4 = 340 bytes, and DXT1 takes 32 + 8 + 8 + 8 = 56.
uint64_t CalculateMipMapBytes(int width, int height, TextureFormat format, int levelCount)
{
    if (width == 0 || height == 0 || levelCount <= 0)
        return 0;
    uint64_t total = 0;
    for (int i = 0; i < levelCount; ++i)
    {
        // Shifting a 32-bit int by 32 or more is undefined, so the shift stops at 31.
        const int s = std::min(i, 31);
        total += CalculateImageSize(std::max(width >> s, 1), std::max(height >> s, 1), format);
    }
    return total;
}

uint64_t CalculateFullMipChainBytes(int width, int height, TextureFormat format)
{
    // A depth of 1 makes the level count depend on width and height alone.
    return CalculateMipMapBytes(width, height, format, CalculateMipMapCount3D(width, height, 1));
}

bool RTFormatIsDepth(int format)
{
    return format == 1 || format == 3;
}

// Shares no value with RTFormatIsFloat; depth values are taken from RTFormatIsDepth so that they
// are listed once.
bool RTFormatIsHalfOrDepth(int format)
{
    return format == 2 || format == 13 || format == 15 || RTFormatIsDepth(format);
}

bool RTFormatIsFloat(int format)
{
    return format == 11 || format == 12 || format == 14;
}
