#pragma once

#include <cstddef>
#include <cstdint>

// Software decoders of the ETC family (ETC1, ETC2 RGB, ETC2 with punch-through
// alpha, ETC2 RGBA with its EAC alpha), as the OpenGL ES 3.0 definitions give
// them. Stateless; any thread.

enum ETCVariant
{
    kETCRGB,          // ETC1 and ETC2 RGB: 8-byte blocks, alpha 255
    kETCPunchThrough, // ETC2 with a 1-bit alpha: 8-byte blocks
    kETCRGBA,         // ETC2 RGBA: an EAC alpha block, then an ETC2 colour block
};

// Bytes of the whole blocks covering width × height.
size_t ETCLevelBlockBytes(ETCVariant variant, int width, int height);

// Decodes ceil(width / 4) × ceil(height / 4) blocks, row-major, into RGBA32
// `destination` (rowBytes destinationWidth × 4); only pixels inside both the
// image and the destination are written. False, with nothing written, when
// `sourceBytes` holds fewer than the whole blocks.
bool DecodeETCImage(ETCVariant variant, const uint8_t* source, size_t sourceBytes, int width, int height,
    uint8_t* destination, int destinationWidth, int destinationHeight);

// One block into a 4×4 RGBA32 tile (16 pixels, row-major).
void DecodeETC2ColorBlock(uint64_t word, bool punchThrough, uint8_t tile[64]);
// Writes the alpha byte of each pixel of a 4×4 RGBA32 tile.
void DecodeEACAlphaBlock(uint64_t word, uint8_t tile[64]);
