#pragma once

#include <cstdint>
#include <vector>

// The screen at `factor` times its size in each direction: the on-screen
// cameras of display 0 are rendered factor × factor times, each tile with
// the cameras' projections moved by a sub-pixel offset, and the tiles are
// interleaved into one picture. During the capture mipped 2D textures are
// sharpened by -1 - log2(factor) of mip bias and the anisotropy limits are
// 16; the textures' biases, the limits, the cameras' viewport rectangles and
// projections and the device's sRGB write state come back afterwards.
// Objects that the cameras' scripts destroy meanwhile are skipped.
// Thread safety: main thread only.

// True with `rgba` holding (width·factor) × (height·factor) RGBA pixels,
// bottom row first. False, with the reason logged and `rgba` empty, for a
// picture larger than the device's texture size or 1 GiB (nothing is
// changed then), and for a tile the device could not read (the loop ends
// there and everything is put back).
bool CaptureSupersampled(int width, int height, int factor, std::vector<unsigned char>& rgba);

// What the display asking for the capture does after each tile is drawn:
// a multisampled surface cannot be read, so the display resolves it into
// the framebuffer it shows and leaves that bound for drawing, where the tile
// is read from. Null (the default) reads the tile where it was drawn. The
// display sets it around its capture call and clears it afterwards.
using SupersampledTileResolver = void (*)(void* context);
void SetSupersampledTileResolver(SupersampledTileResolver resolver, void* context);

// The largest picture a capture makes, in bytes.
constexpr uint64_t kMaxSupersampledBytes = uint64_t(1) << 30;
