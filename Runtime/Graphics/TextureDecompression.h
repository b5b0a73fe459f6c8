#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Graphics/TextureFormat.h"

// Software decompression of the compressed texture formats a device lacks,
// and CPU decoding of compressed levels for pixel reads. PVRTC, ETC1, ETC2
// and ASTC have decoders; DXT, ATC, EAC and Crunch are only recognised.
// Decoding may run on any thread.

// True for a compressed format the device's support table marks unsupported.
bool TextureFormatNeedsDecompression(TextureFormat format);
// The console warning of the format's family.
void WarnTextureFormatDecompression(TextureFormat format);

// Decodes one level (width × height, `sourceBytes` of data) into RGBA32
// `destination` (rowBytes destinationWidth × 4, at least width × height);
// only pixels inside the image and the destination are written. False, with
// nothing written, when the format has no decoder or the level's blocks do
// not fit in `sourceBytes`.
bool DecompressNativeTextureFormat(TextureFormat format, int width, int height, const uint8_t* source,
    int destinationWidth, int destinationHeight, uint8_t* destination, size_t sourceBytes);

// An RGBA32 buffer covering a requested rectangle, aligned outward to whole
// blocks: pixel (px, py) of the request is at row py - y, column px - x.
// `pixels` is null when nothing could be decoded; otherwise the caller frees
// it with FreeWithLabel(pixels, kMemTempAlloc).
struct DecodedRegion
{
    uint8_t* pixels = nullptr;
    int blockUnit = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Decodes the blocks of a level that cover (x, y, regionWidth, regionHeight),
// clamped to the level; PVRTC decodes the whole level.
DecodedRegion DecodeCompressedRegion(const uint8_t* source, int width, int height, TextureFormat format, int x, int y,
    int regionWidth, int regionHeight, size_t sourceBytes);
