#pragma once

#include <cstddef>
#include <cstdint>

// Software decoder of PVRTC (version 1) at 2 and 4 bits per pixel. Stateless; any thread.

// The block grid of a level: at least 2 blocks each way; blocks are 4×4
// pixels at 4 bits per pixel and 8×4 at 2.
void GetPVRTCBlockGrid(bool twoBitsPerPixel, int width, int height, int& blocksAcross, int& blocksDown);
size_t PVRTCLevelBlockBytes(bool twoBitsPerPixel, int width, int height);

// Decodes the whole grid (blocks in twiddled order, colours interpolated with
// wrap-around) and writes its first width × height pixels that fit the RGBA32
// `destination` (rowBytes destinationWidth × 4). False, with nothing written,
// when `sourceBytes` is short of the grid's blocks.
bool DecodePVRTCImage(bool twoBitsPerPixel, const uint8_t* source, size_t sourceBytes, int width, int height,
    uint8_t* destination, int destinationWidth, int destinationHeight);
