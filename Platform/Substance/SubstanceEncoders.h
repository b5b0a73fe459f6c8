#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Pixel encoders of the kit's formats. Input is an RGBA32 level (rows of
// width × 4 bytes); output appends the level's bytes.
//
// PVRTC and ETC1 are block-constant: every block carries its pixels' mean
// colour, quantised to the format's 5 bits per channel, so a flat area
// decodes within one 5-bit step; detail inside a block is lost.

// Bytes of one level in a kit pixel format; 0 for an unknown format.
size_t KitLevelBytes(uint32_t pixelFormat, int width, int height);
// False for an unknown format.
bool EncodeKitLevel(uint32_t pixelFormat, const uint8_t* rgba, int width, int height, std::vector<uint8_t>& out);
// The next level: a 2 × 2 box filter (edges clamp on odd sizes).
std::vector<uint8_t> DownsampleKitLevel(const uint8_t* rgba, int width, int height, int& newWidth, int& newHeight);
// Levels in a full chain down to 1 × 1.
int KitFullMipCount(int width, int height);
