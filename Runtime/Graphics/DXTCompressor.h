#pragma once

#include <cstdint>

// Compresses an RGBA32 mip buffer (levels one after another, level 0 filled;
// the other `mipCount` - 1 levels are rebuilt here first) into a DXT5 chain of
// the same levels at `destination`. Edge blocks repeat the last row and
// column. False for a size that is not positive. Any thread.
bool CompressRGBA32ChainToDXT5(uint8_t* rgba, int width, int height, int mipCount, uint8_t* destination);
