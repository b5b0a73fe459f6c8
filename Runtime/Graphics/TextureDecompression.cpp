/*
 * Decodes compressed texture levels to RGBA32 on the CPU, either a whole level or the blocks under
 * a requested rectangle. Whole levels are dispatched by format to the PVRTC, ETC or ASTC decoder.
 * The rectangle path cuts the level into strips one block high and sends each through that same
 * dispatch, except for PVRTC, which is decoded whole. Separate helpers tell whether the device
 * lacks a format and log a warning; decoding itself does not consult them.
 */
#include "Runtime/Graphics/TextureDecompression.h"

#include <algorithm>
#include <cstring>

#include "Platform/ASTC/ASTCCodec.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ETCDecoder.h"
#include "Runtime/Graphics/PVRTCDecoder.h"

namespace
{
bool InRange(TextureFormat format, int first, int last)
{
    return format >= first && format <= last;
}

// Tightly packed rows of 4-byte pixels, uninitialised. Ownership passes to the caller, who must
// free with kMemTempAlloc.
uint8_t* AllocateRGBA(size_t width, size_t height)
{
    return static_cast<uint8_t*>(AllocateWithLabel(width * height * 4, 16, kMemTempAlloc, 0, __FILE__, __LINE__));
}

bool DecodeASTC(int footprint, const uint8_t* source, size_t sourceBytes, int width, int height,
    uint8_t* destination, int destinationWidth, int destinationHeight)
{
    // Checked before anything is allocated or written, so short data leaves the destination
    // untouched.
    if (sourceBytes < ASTCLevelBytes(footprint, width, height))
        return false;
    // The codec writes a tight image: straight into a destination of that shape.
    if (destinationWidth == width && destinationHeight >= height)
        return ASTCDecodeLevel(footprint, source, sourceBytes, width, height, destination);
    // The row strides differ or the destination is too short, so the level is decoded into a
    // temporary image and then copied row by row.
    uint8_t* image = AllocateRGBA(width, height);
    const bool decoded = ASTCDecodeLevel(footprint, source, sourceBytes, width, height, image);
    if (decoded)
    {
        // Clips to the narrower of the two images. A 10-wide level in a 12-wide destination copies
        // 40 bytes per row while the destination advances by 48, leaving the last two columns as
        // they were.
        const size_t rowBytes = static_cast<size_t>(std::min(width, destinationWidth)) * 4;
        for (int y = 0; y < std::min(destinationHeight, height); ++y)
            std::memcpy(destination + static_cast<size_t>(y) * destinationWidth * 4,
                image + static_cast<size_t>(y) * width * 4, rowBytes);
    }
    FreeWithLabel(image, kMemTempAlloc);
    return decoded;
}

// Must match the formats handled by DecompressNativeTextureFormat: one added there but not here
// would still be refused by DecodeCompressedRegion.
bool HasDecoder(TextureFormat format)
{
    return IsPVRTCTextureFormat(format) || format == kTexFormatETC_RGB4 || InRange(format, 45, 47) ||
        IsASTCTextureFormat(format);
}

// The edge, in pixels, of the blocks a region aligns to.
int RegionBlockUnit(TextureFormat format)
{
    return IsASTCTextureFormat(format) ? GetASTCBlockSize(format) : 4;
}

// Valid for the ETC and ASTC formats that reach the strip loop; PVRTC returns before this is used.
int BlockBytesOf(TextureFormat format)
{
    return format == kTexFormatETC2_RGBA8 || IsASTCTextureFormat(format) ? 16 : 8;
}

int RoundUp(int value, int unit)
{
    return (value + unit - 1) / unit * unit;
}
}

bool TextureFormatNeedsDecompression(TextureFormat format)
{
    // Compressed values start at 10, so this test also rules out negatives, and the upper bound
    // keeps the table index below in range.
    if (!IsCompressedTextureFormat(format) || format >= kTextureFormatCount)
        return false;
    return !GetGraphicsCaps().supportsTextureFormat[format];
}

void WarnTextureFormatDecompression(TextureFormat format)
{
    const char* family = nullptr;
    if (InRange(format, 10, 12))
        family = "DXT";
    else if (InRange(format, 30, 33))
        family = "PVRTC";
    else if (format == 34)
        family = "ETC";
    else if (InRange(format, 35, 36))
        family = "ATC";
    else if (InRange(format, 41, 44))
        family = "EAC";
    else if (InRange(format, 45, 47))
        family = "ETC2";
    else if (InRange(format, 48, 59))
        family = "ASTC";
    else if (InRange(format, 28, 29))
        family = "Crunch";
    // Every value IsCompressedTextureFormat accepts has a family above, so the numeric message is
    // left for other values.
    if (family != nullptr)
        ConsolePrintf("WARNING: %s texture format is not supported, decompressing texture\n", family);
    else
        ConsolePrintf("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n", format);
}

bool DecompressNativeTextureFormat(TextureFormat format, int width, int height, const uint8_t* source,
    int destinationWidth, int destinationHeight, uint8_t* destination, size_t sourceBytes)
{
    if (width <= 0 || height <= 0 || destinationWidth <= 0 || destinationHeight <= 0)
        return false;
    switch (format)
    {
        case kTexFormatPVRTC_RGB2: case kTexFormatPVRTC_RGBA2:
            return DecodePVRTCImage(true, source, sourceBytes, width, height, destination, destinationWidth, destinationHeight);
        case kTexFormatPVRTC_RGB4: case kTexFormatPVRTC_RGBA4:
            return DecodePVRTCImage(false, source, sourceBytes, width, height, destination, destinationWidth, destinationHeight);
        // ETC2 RGB is a superset of ETC1, so one decoder mode serves both.
        case kTexFormatETC_RGB4: case kTexFormatETC2_RGB:
            return DecodeETCImage(kETCRGB, source, sourceBytes, width, height, destination, destinationWidth, destinationHeight);
        case kTexFormatETC2_RGBA1:
            return DecodeETCImage(kETCPunchThrough, source, sourceBytes, width, height, destination, destinationWidth,
                destinationHeight);
        case kTexFormatETC2_RGBA8:
            return DecodeETCImage(kETCRGBA, source, sourceBytes, width, height, destination, destinationWidth, destinationHeight);
        default:
            break;
    }
    // ASTC is tested by range because its twelve values differ here just in block edge, which
    // GetASTCBlockSize supplies.
    if (IsASTCTextureFormat(format))
        return DecodeASTC(GetASTCBlockSize(format), source, sourceBytes, width, height, destination, destinationWidth,
            destinationHeight);
    return false;
}

// The returned region stays default, with null pixels, until all decoding has succeeded, so
// callers need to test just that pointer.
DecodedRegion DecodeCompressedRegion(const uint8_t* source, int width, int height, TextureFormat format, int x, int y,
    int regionWidth, int regionHeight, size_t sourceBytes)
{
    DecodedRegion region;
    if (!HasDecoder(format) || width <= 0 || height <= 0 || source == nullptr)
        return region;
    // PVRTC texels blend colours from neighbouring blocks, so a strip cut out of the level would
    // decode differently at its edges. The whole level is decoded instead, with the region's
    // origin left at 0, 0.
    if (IsPVRTCTextureFormat(format))
    {
        uint8_t* pixels = AllocateRGBA(width, height);
        if (!DecompressNativeTextureFormat(format, width, height, source, width, height, pixels, sourceBytes))
        {
            FreeWithLabel(pixels, kMemTempAlloc);
            return region;
        }
        region.pixels = pixels;
        region.blockUnit = width;
        region.width = width;
        region.height = height;
        return region;
    }

    // Clamp the request to the level, then align it outward to whole blocks.
    const int left = std::clamp(x, 0, width), top = std::clamp(y, 0, height);
    // The sum is made in 64 bits because x + regionWidth can exceed an int. Using left as the
    // lower bound turns a negative width into an empty request, which is rejected below.
    const int right = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(x) + regionWidth, left, width));
    const int bottom = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(y) + regionHeight, top, height));
    if (right <= left || bottom <= top)
        return region;
    const int n = RegionBlockUnit(format);
    // For a 10×10 ETC level and a request of x 5, y 5, 3×2, the corner moves to 4, 4 and both
    // aligned sizes become 4. At the right or bottom edge the aligned area may reach past the
    // level, up to the end of its last block.
    const int x0 = left / n * n, y0 = top / n * n;
    const int alignedWidth = RoundUp(right - x0, n), alignedHeight = RoundUp(bottom - y0, n);

    // Strips address whole blocks of the level's grid.
    const size_t blockBytes = BlockBytesOf(format);
    // A partial block at the right edge still takes a full block in the data, hence the rounding
    // up: 10 pixels give 3 blocks.
    const size_t blocksPerRow = (static_cast<size_t>(width) + n - 1) / n;
    uint8_t* pixels = AllocateRGBA(alignedWidth, alignedHeight);
    for (int row = y0; row < y0 + alignedHeight; row += n)
    {
        // Byte position of the strip's first block. In the 10×10 example, row 4 and x0 4 give (1 ×
        // 3 + 1) × 8 = 32.
        const size_t offset = (static_cast<size_t>(row / n) * blocksPerRow + x0 / n) * blockBytes;
        // The offset test comes first because sourceBytes - offset is unsigned and would wrap to a
        // huge size if the data ended earlier.
        const bool decoded = offset < sourceBytes &&
            DecompressNativeTextureFormat(format, alignedWidth, n, source + offset, alignedWidth, n,
                pixels + static_cast<size_t>(row - y0) * alignedWidth * 4, sourceBytes - offset);
        if (!decoded)
        {
            // One failed strip discards the strips already decoded, so a partial region is not
            // returned.
            FreeWithLabel(pixels, kMemTempAlloc);
            return region;
        }
    }
    region.pixels = pixels;
    region.blockUnit = n;
    region.x = x0;
    region.y = y0;
    region.width = alignedWidth;
    region.height = alignedHeight;
    return region;
}
