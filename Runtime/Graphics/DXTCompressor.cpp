/*
 * Walks an RGBA32 mip chain level by level and writes each as rows of 16-byte DXT5 blocks. Each
 * block is gathered into a local 4 × 4 copy and compressed by stb_dxt. CompressLevel returns the
 * position after its last block, so the levels are packed without gaps: an 8 × 8 image with four
 * levels takes 64 + 16 + 16 + 16 = 112 bytes.
 */
#include "Runtime/Graphics/DXTCompressor.h"

#include <algorithm>
#include <cstring>

#define STB_DXT_IMPLEMENTATION
#define STB_DXT_STATIC
#include <stb_dxt.h>

#include "Runtime/Graphics/ImageResize.h"
#include "Runtime/Graphics/TextureFormat.h"

namespace
{
constexpr int kBlockEdge = 4;
constexpr int kDXT5BlockBytes = 16;

// One 4 × 4 block of the level at (bx, by), edge texels repeated past the image.
void GatherBlock(const uint8_t* level, int width, int height, int bx, int by, uint8_t* block)
{
    for (int j = 0; j < kBlockEdge; ++j)
        for (int i = 0; i < kBlockEdge; ++i)
        {
            // With width 6, the block at bx = 4 reads columns 4, 5, 5, 5.
            const int x = std::min(bx + i, width - 1), y = std::min(by + j, height - 1);
            const uint8_t* texel = level + (size_t(y) * size_t(width) + size_t(x)) * 4;
            std::copy(texel, texel + 4, block + (j * kBlockEdge + i) * 4);
        }
}

uint8_t* CompressLevel(const uint8_t* level, int width, int height, uint8_t* destination)
{
    uint8_t block[kBlockEdge * kBlockEdge * 4];
    for (int by = 0; by < height; by += kBlockEdge)
        for (int bx = 0; bx < width; bx += kBlockEdge)
        {
            GatherBlock(level, width, height, bx, by, block);
            // The 1 asks for an alpha block too; without it stb writes 8 bytes, not the 16 stepped
            // over below.
            stb_compress_dxt_block(destination, block, 1, STB_DXT_HIGHQUAL);
            destination += kDXT5BlockBytes;
        }
    return destination;
}
} // namespace

bool CompressRGBA32ChainToDXT5(uint8_t* rgba, int width, int height, int mipCount, uint8_t* destination)
{
    if (rgba == nullptr || destination == nullptr || width <= 0 || height <= 0 || mipCount < 1)
        return false;
    if (mipCount > 1)
        BuildMipLevels(rgba, width, height, 1, kTexFormatRGBA32);
    const uint8_t* level = rgba;
    for (int mip = 0; mip < mipCount; ++mip)
    {
        // A side stops at 1 while the other still halves: 8 × 2, 4 × 1, 2 × 1, 1 × 1.
        const int w = std::max(1, width >> mip), h = std::max(1, height >> mip);
        destination = CompressLevel(level, w, h, destination);
        level += size_t(w) * size_t(h) * 4;
    }
    return true;
}
