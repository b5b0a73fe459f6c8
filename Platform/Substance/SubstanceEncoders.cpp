/*
 * Turns RGBA32 levels into raw, DXT, PVRTC or ETC1 bytes and builds the smaller levels of a mip
 * chain. EncodeKitLevel picks an encoder by pixel format; the block encoders walk the level in 4 ×
 * 4 tiles, read each through ReadTile and append fixed-size blocks to the output. KitLevelBytes
 * gives the same byte count without encoding, so its block counts must change together with the
 * encoders. No state is kept between calls.
 */
#include "Platform/Substance/SubstanceEncoders.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#define STB_DXT_IMPLEMENTATION
#define STB_DXT_STATIC
#include <stb_dxt.h>

#include "Platform/Substance/substance.h"

namespace
{
int BlocksAcross(int size)
{
    // Rounds up, so a partly covered block still counts: 4 pixels give 1 block, 5 give 2.
    return (size + 3) / 4;
}

// PVRTC keeps at least a 2 × 2 block grid, addressed in Morton order.
int PVRTCBlocks(int size)
{
    return std::max(2, BlocksAcross(size));
}

// Interleaves the bits of x and y, with y in the even positions, for as many bits as the shorter
// side has; the longer side's leftover bits go on top. On a 4 × 2 grid, block (3, 1) gets 1 | 2 =
// 3 from the shared bit, then 3 >> 1 = 1 shifted by 2, giving 7. Power-of-two sides fill 0 to
// across × down - 1 without gaps.
uint32_t MortonIndex(uint32_t x, uint32_t y, uint32_t across, uint32_t down)
{
    const uint32_t smaller = std::min(across, down);
    uint32_t index = 0, shift = 0;
    for (uint32_t bit = 1; bit < smaller; bit <<= 1, ++shift)
    {
        index |= (y & bit) ? 1u << (2 * shift) : 0u;
        index |= (x & bit) ? 1u << (2 * shift + 1) : 0u;
    }
    const uint32_t rest = (across < down ? y : x) >> shift;
    return index | (rest << (2 * shift));
}

// The 4 × 4 tile at block (bx, by), edges clamped, as RGBA32.
void ReadTile(const uint8_t* rgba, int width, int height, int bx, int by, uint8_t tile[64])
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // A 2-pixel-wide level fills the tile's columns from source columns 0, 1, 1, 1.
            const int sx = std::min(bx * 4 + x, width - 1), sy = std::min(by * 4 + y, height - 1);
            std::copy_n(rgba + (static_cast<size_t>(sy) * width + sx) * 4, 4, tile + (y * 4 + x) * 4);
        }
}

// Averages red, green and blue over the 16 pixels; alpha is not read. Adding 8 before the division
// rounds to nearest.
void TileMean(const uint8_t tile[64], int mean[3])
{
    for (int c = 0; c < 3; ++c)
    {
        int sum = 0;
        for (int i = 0; i < 16; ++i)
            sum += tile[i * 4 + c];
        mean[c] = (sum + 8) / 16;
    }
}

// Scales 0–255 to 0–31 with rounding: 128 gives (3968 + 127) / 255 = 16, and 255 gives 31.
int To5Bits(int value)
{
    return std::min(31, (value * 31 + 127) / 255);
}

void EncodeDXT(const uint8_t* rgba, int width, int height, bool alpha, std::vector<uint8_t>& out)
{
    uint8_t tile[64];
    uint8_t block[16];
    for (int by = 0; by < BlocksAcross(height); ++by)
        for (int bx = 0; bx < BlocksAcross(width); ++bx)
        {
            ReadTile(rgba, width, height, bx, by, tile);
            stb_compress_dxt_block(block, tile, alpha ? 1 : 0, STB_DXT_HIGHQUAL);
            // A block is 16 bytes with alpha and 8 without, so only the part that was written is
            // appended.
            out.insert(out.end(), block, block + (alpha ? 16 : 8));
        }
}

// Both colours opaque and equal to the mean, every modulation value 3 (all of
// colour B, which keeps 5 bits of blue).
void EncodePVRTC(const uint8_t* rgba, int width, int height, std::vector<uint8_t>& out)
{
    const int across = PVRTCBlocks(width), down = PVRTCBlocks(height);
    const size_t start = out.size();
    // The space is reserved up front because Morton order writes the blocks out of sequence;
    // `start` keeps bytes already in `out` intact.
    out.resize(start + static_cast<size_t>(across) * down * 8);
    uint8_t tile[64];
    int mean[3];
    for (int by = 0; by < down; ++by)
        for (int bx = 0; bx < across; ++bx)
        {
            // A level under 5 pixels on a side has one real block there but two in the grid, so
            // the last real block is repeated.
            ReadTile(rgba, width, height, std::min(bx, BlocksAcross(width) - 1), std::min(by, BlocksAcross(height) - 1),
                tile);
            TileMean(tile, mean);
            const uint32_t r = To5Bits(mean[0]), g = To5Bits(mean[1]), b = To5Bits(mean[2]);
            const uint32_t colourB = 0x8000u | (r << 10) | (g << 5) | b;
            // Colour A has one bit less of blue, since the lowest bit of its half holds the
            // modulation mode and must stay 0 here: b = 17 is stored as 16.
            const uint32_t colourA = 0x8000u | (r << 10) | (g << 5) | ((b >> 1) << 1);
            const uint32_t colours = colourA | (colourB << 16);
            uint8_t* block = &out[start + static_cast<size_t>(MortonIndex(bx, by, across, down)) * 8];
            for (int i = 0; i < 4; ++i)
            {
                block[i] = 0xFF;
                // Writes the colour word low byte first, whatever the host's byte order.
                block[4 + i] = static_cast<uint8_t>(colours >> (8 * i));
            }
        }
}

// ETC1 differential mode with zero deltas, table 0 (modifiers ±2 and ±8):
// the 5-bit base and one modifier for the whole block nearest the mean.
void EncodeETC1Block(const int mean[3], uint8_t block[8])
{
    static const int kModifiers[4] = {2, 8, -2, -8};
    int base[3];
    for (int c = 0; c < 3; ++c)
        base[c] = To5Bits(mean[c]);
    // Tries the four modifiers and keeps the smallest summed channel error; a tie keeps the
    // earlier one. A grey mean of 128 has base 16, which expands to 132; the modifiers give 134,
    // 140, 130 and 124, so index 2 (-2) wins with an error of 2 per channel.
    int bestIndex = 0, bestError = 1 << 30;
    for (int m = 0; m < 4; ++m)
    {
        int error = 0;
        for (int c = 0; c < 3; ++c)
        {
            const int expanded = (base[c] << 3) | (base[c] >> 2);
            error += std::abs(std::clamp(expanded + kModifiers[m], 0, 255) - mean[c]);
        }
        if (error < bestError)
            bestError = error, bestIndex = m;
    }
    // The shift leaves the low three bits 0, which are the deltas of the second half-block, so
    // both halves share one base.
    for (int c = 0; c < 3; ++c)
        block[c] = static_cast<uint8_t>(base[c] << 3);
    block[3] = 0x02; // differential, no flip, both tables 0
    // Pixel index bits: most significant plane first; index m is (msb, lsb).
    const uint8_t msb = (bestIndex & 2) ? 0xFF : 0x00, lsb = (bestIndex & 1) ? 0xFF : 0x00;
    block[4] = block[5] = msb;
    block[6] = block[7] = lsb;
}

void EncodeETC1(const uint8_t* rgba, int width, int height, std::vector<uint8_t>& out)
{
    uint8_t tile[64], block[8];
    int mean[3];
    for (int by = 0; by < BlocksAcross(height); ++by)
        for (int bx = 0; bx < BlocksAcross(width); ++bx)
        {
            ReadTile(rgba, width, height, bx, by, tile);
            TileMean(tile, mean);
            EncodeETC1Block(mean, block);
            out.insert(out.end(), block, block + 8);
        }
}
} // namespace

// Must match what EncodeKitLevel appends for the same arguments. A 4 × 4 level takes 8 bytes in
// DXT1 but 32 in PVRTC, because of its 2 × 2 minimum grid.
size_t KitLevelBytes(uint32_t pixelFormat, int width, int height)
{
    const size_t blocks = static_cast<size_t>(BlocksAcross(width)) * BlocksAcross(height);
    switch (pixelFormat)
    {
    case Substance_PF_RGBA: return static_cast<size_t>(width) * height * 4;
    case Substance_PF_DXT1:
    case Substance_PF_ETC1: return blocks * 8;
    case Substance_PF_DXT5: return blocks * 16;
    case Substance_PF_PVRTC4: return static_cast<size_t>(PVRTCBlocks(width)) * PVRTCBlocks(height) * 8;
    default: return 0;
    }
}

// Appends to `out`, so successive levels can share one vector; an unknown format leaves it
// unchanged.
bool EncodeKitLevel(uint32_t pixelFormat, const uint8_t* rgba, int width, int height, std::vector<uint8_t>& out)
{
    switch (pixelFormat)
    {
    case Substance_PF_RGBA: out.insert(out.end(), rgba, rgba + static_cast<size_t>(width) * height * 4); return true;
    case Substance_PF_DXT1: EncodeDXT(rgba, width, height, false, out); return true;
    case Substance_PF_DXT5: EncodeDXT(rgba, width, height, true, out); return true;
    case Substance_PF_PVRTC4: EncodePVRTC(rgba, width, height, out); return true;
    case Substance_PF_ETC1: EncodeETC1(rgba, width, height, out); return true;
    default: return false;
    }
}

// The sizes come in by value and go out by reference, so a caller may pass the same variables for
// both.
std::vector<uint8_t> DownsampleKitLevel(const uint8_t* rgba, int width, int height, int& newWidth, int& newHeight)
{
    newWidth = std::max(1, width / 2);
    newHeight = std::max(1, height / 2);
    std::vector<uint8_t> level(static_cast<size_t>(newWidth) * newHeight * 4);
    for (int y = 0; y < newHeight; ++y)
        for (int x = 0; x < newWidth; ++x)
            for (int c = 0; c < 4; ++c)
            {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                    {
                        // The clamp matters when a side is 1 pixel: column 0 is then read twice. A
                        // width of 5 halves to 2 and reads columns 0 to 3.
                        const int sx = std::min(x * 2 + dx, width - 1), sy = std::min(y * 2 + dy, height - 1);
                        sum += rgba[(static_cast<size_t>(sy) * width + sx) * 4 + c];
                    }
                // Adding 2 rounds to nearest: a sum of 10 becomes 3.
                level[(static_cast<size_t>(y) * newWidth + x) * 4 + c] = static_cast<uint8_t>((sum + 2) / 4);
            }
    return level;
}

// Counts halvings of the longer side, plus the first level: 256 × 64 takes 8 halvings, so 9
// levels.
int KitFullMipCount(int width, int height)
{
    int count = 1;
    for (int size = std::max(width, height); size > 1; size /= 2)
        ++count;
    return count;
}
