/*
 * Decodes ETC blocks into RGBA32 pixels. DecodeETCImage reads each block as a big-endian 64-bit
 * word, has it decoded into a 4 × 4 tile stored row by row, and copies the part of the tile that
 * fits the destination. DecodeETC2ColorBlock picks the mode from the word and fills all four
 * channels; for RGBA, DecodeEACAlphaBlock then replaces the alpha, so it must run second.
 */
#include "Runtime/Graphics/ETCDecoder.h"

#include <algorithm>

namespace
{
// The row is a sub-block's 3-bit table number and the column the pixel index: its low bit picks
// the larger step, its high bit the negative one. Row 0, index 3 gives -8.
constexpr int kIntensityModifiers[8][4] = {
    {2, 8, -2, -8}, {5, 17, -5, -17}, {9, 29, -9, -29}, {13, 42, -13, -42},
    {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183}};

constexpr int kDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};

// The row is chosen once per block and the column per pixel; the entry is scaled by the block's
// multiplier before it is added to the base alpha.
constexpr int kEACModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11}, {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10}, {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9}, {-2, -4, -8, -10, 1, 3, 7, 9}, {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9}, {-1, -2, -3, -10, 0, 1, 2, 9}, {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8}};

// `high` is the number of the topmost bit wanted, so Bits(word, 39, 3) returns bits 39 to 37.
// `count` must stay below 32 for the shift to be defined.
uint32_t Bits(uint64_t word, int high, int count)
{
    return static_cast<uint32_t>((word >> (high - count + 1)) & ((1u << count) - 1));
}

// These widen a channel to 8 bits by repeating its top bits at the bottom, so that zero stays 0
// and the maximum becomes 255. Five-bit 16 gives 128 | 4 = 132.
int Extend4(uint32_t v) { return static_cast<int>(v * 17); }
int Extend5(uint32_t v) { return static_cast<int>((v << 3) | (v >> 2)); }
int Extend6(uint32_t v) { return static_cast<int>((v << 2) | (v >> 4)); }
int Extend7(uint32_t v) { return static_cast<int>((v << 1) | (v >> 6)); }
uint8_t Clamp255(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Three-bit two's complement: 0 to 3 stand, 4 to 7 become -4 to -1.
int SignExtend3(uint32_t v) { return (v & 4) ? static_cast<int>(v) - 8 : static_cast<int>(v); }

struct Rgb
{
    int r, g, b;
};

// The 2-bit index of pixel (x, y): the high bit in bits 16-31, the low in 0-15,
// pixels numbered down each column first.
int PixelIndex(uint64_t word, int x, int y)
{
    const int i = x * 4 + y;
    return static_cast<int>(((word >> (16 + i)) & 1) << 1 | ((word >> i) & 1));
}

// Clamps here so the mode decoders can pass colours that have run past 0-255.
void Put(uint8_t tile[64], int x, int y, Rgb c, uint8_t alpha)
{
    uint8_t* p = tile + (y * 4 + x) * 4;
    p[0] = Clamp255(c.r);
    p[1] = Clamp255(c.g);
    p[2] = Clamp255(c.b);
    p[3] = alpha;
}

void PutTransparent(uint8_t tile[64], int x, int y)
{
    uint8_t* p = tile + (y * 4 + x) * 4;
    p[0] = p[1] = p[2] = p[3] = 0;
}

// Individual and differential modes: two sub-blocks, each a base colour and an intensity table.
void DecodeSubBlocks(uint64_t word, Rgb base0, Rgb base1, bool punchThrough, bool opaque, uint8_t tile[64])
{
    const int table[2] = {static_cast<int>(Bits(word, 39, 3)), static_cast<int>(Bits(word, 36, 3))};
    const bool flip = (word >> 32) & 1;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // With flip set the halves lie one above the other, otherwise side by side.
            const int sub = flip ? (y >= 2) : (x >= 2);
            const int index = PixelIndex(word, x, y);
            if (punchThrough && !opaque && index == 2)
            {
                PutTransparent(tile, x, y);
                continue;
            }
            // Without the opaque bit the small modifiers are zero.
            const int modifier = punchThrough && !opaque && (index & 1) == 0 ? 0 : kIntensityModifiers[table[sub]][index];
            const Rgb base = sub ? base1 : base0;
            // One modifier goes to all three channels, so pixels of a sub-block differ in
            // brightness only, until a channel clamps.
            Put(tile, x, y, {base.r + modifier, base.g + modifier, base.b + modifier}, 255);
        }
}

// T and H modes: four paint colours chosen directly by the pixel index.
void DecodePaintColors(uint64_t word, const Rgb paint[4], bool punchThrough, bool opaque, uint8_t tile[64])
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const int index = PixelIndex(word, x, y);
            if (punchThrough && !opaque && index == 2)
                PutTransparent(tile, x, y);
            else
                Put(tile, x, y, paint[index], 255);
        }
}

void DecodeTMode(uint64_t word, bool punchThrough, bool opaque, uint8_t tile[64])
{
    // The first red skips bits 63-61 and 58, which leaves them free to make the red sum overflow
    // and so select this mode.
    const Rgb c1 = {Extend4(Bits(word, 60, 2) << 2 | Bits(word, 57, 2)), Extend4(Bits(word, 55, 4)), Extend4(Bits(word, 51, 4))};
    const Rgb c2 = {Extend4(Bits(word, 47, 4)), Extend4(Bits(word, 43, 4)), Extend4(Bits(word, 39, 4))};
    // Bit 33 is passed over because it is the differential or opaque bit. Bits 35-34 = 2 with bit
    // 32 = 1 give index 5, a distance of 32.
    const int d = kDistances[Bits(word, 35, 2) << 1 | Bits(word, 32, 1)];
    const Rgb paint[4] = {c1, {c2.r + d, c2.g + d, c2.b + d}, c2, {c2.r - d, c2.g - d, c2.b - d}};
    DecodePaintColors(word, paint, punchThrough, opaque, tile);
}

void DecodeHMode(uint64_t word, bool punchThrough, bool opaque, uint8_t tile[64])
{
    // Bits 55-53 and 50 are left out here: they serve to push the green sum out of range.
    const uint32_t r1 = Bits(word, 62, 4), g1 = Bits(word, 58, 3) << 1 | Bits(word, 52, 1);
    const uint32_t b1 = Bits(word, 51, 1) << 3 | Bits(word, 49, 3);
    const uint32_t r2 = Bits(word, 46, 4), g2 = Bits(word, 42, 4), b2 = Bits(word, 38, 4);
    const Rgb c1 = {Extend4(r1), Extend4(g1), Extend4(b1)};
    const Rgb c2 = {Extend4(r2), Extend4(g2), Extend4(b2)};
    // The order of the two colours carries the distance index's lowest bit.
    const uint32_t v1 = r1 << 8 | g1 << 4 | b1, v2 = r2 << 8 | g2 << 4 | b2;
    // With bit 34 set, bit 32 clear and v1 < v2 the index is 4, distance 23; storing the same
    // colours the other way round gives index 5, distance 32. Equal colours count as 1.
    const int d = kDistances[Bits(word, 34, 1) << 2 | Bits(word, 32, 1) << 1 | (v1 >= v2 ? 1 : 0)];
    const Rgb paint[4] = {{c1.r + d, c1.g + d, c1.b + d}, {c1.r - d, c1.g - d, c1.b - d},
        {c2.r + d, c2.g + d, c2.b + d}, {c2.r - d, c2.g - d, c2.b - d}};
    DecodePaintColors(word, paint, punchThrough, opaque, tile);
}

void DecodePlanarMode(uint64_t word, uint8_t tile[64])
{
    // `o` is the colour at pixel (0, 0); `h` and `v` are those at x = 4 and y = 4, just outside
    // the block. With red o = 100, h = 120, v = 100, pixel (1, 0) gets (20 + 400 + 2) >> 2 = 105.
    // The far corner can leave the range: o = 255, h = v = 0 gives -127 at (3, 3), which Put
    // clamps.
    const Rgb o = {Extend6(Bits(word, 62, 6)), Extend7(Bits(word, 56, 1) << 6 | Bits(word, 54, 6)),
        Extend6(Bits(word, 48, 1) << 5 | Bits(word, 44, 2) << 3 | Bits(word, 41, 3))};
    const Rgb h = {Extend6(Bits(word, 38, 5) << 1 | Bits(word, 32, 1)), Extend7(Bits(word, 31, 7)), Extend6(Bits(word, 24, 6))};
    const Rgb v = {Extend6(Bits(word, 18, 6)), Extend7(Bits(word, 12, 7)), Extend6(Bits(word, 5, 6))};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            Put(tile, x, y,
                {(x * (h.r - o.r) + y * (v.r - o.r) + 4 * o.r + 2) >> 2,
                    (x * (h.g - o.g) + y * (v.g - o.g) + 4 * o.g + 2) >> 2,
                    (x * (h.b - o.b) + y * (v.b - o.b) + 4 * o.b + 2) >> 2},
                255);
}

// Puts byte 0 in bits 63-56 on any host; all bit numbers in the decoders rely on this.
uint64_t ReadBigEndian64(const uint8_t* p)
{
    uint64_t word = 0;
    for (int i = 0; i < 8; ++i)
        word = word << 8 | p[i];
    return word;
}

int BlockBytes(ETCVariant variant)
{
    return variant == kETCRGBA ? 16 : 8;
}
}

void DecodeETC2ColorBlock(uint64_t word, bool punchThrough, uint8_t tile[64])
{
    // The punch-through variant reads its opaque bit where the others keep the differential bit.
    const bool differentialBit = (word >> 33) & 1;
    // A punch-through block therefore never uses the individual mode, whose call below passes
    // fixed flags.
    const bool differential = punchThrough || differentialBit;
    const bool opaque = differentialBit;
    if (!differential)
    {
        const Rgb base0 = {Extend4(Bits(word, 63, 4)), Extend4(Bits(word, 55, 4)), Extend4(Bits(word, 47, 4))};
        const Rgb base1 = {Extend4(Bits(word, 59, 4)), Extend4(Bits(word, 51, 4)), Extend4(Bits(word, 43, 4))};
        DecodeSubBlocks(word, base0, base1, false, true, tile);
        return;
    }
    const int r = static_cast<int>(Bits(word, 63, 5)), g = static_cast<int>(Bits(word, 55, 5));
    const int b = static_cast<int>(Bits(word, 47, 5));
    // The sums are made on 5-bit values, before widening, because their overflow is the mode
    // signal: red 30 + 3 = 33 selects T mode. Red must be tested before green and green before
    // blue, since a block in T or H mode keeps colour bits in the later fields and those may
    // overflow too.
    const int r2 = r + SignExtend3(Bits(word, 58, 3)), g2 = g + SignExtend3(Bits(word, 50, 3));
    const int b2 = b + SignExtend3(Bits(word, 42, 3));
    // An overflowing differential sum selects another mode.
    if (r2 < 0 || r2 > 31)
        DecodeTMode(word, punchThrough, opaque, tile);
    else if (g2 < 0 || g2 > 31)
        DecodeHMode(word, punchThrough, opaque, tile);
    else if (b2 < 0 || b2 > 31)
        DecodePlanarMode(word, tile);
    else
    {
        const Rgb base0 = {Extend5(r), Extend5(g), Extend5(b)};
        const Rgb base1 = {Extend5(r2), Extend5(g2), Extend5(b2)};
        DecodeSubBlocks(word, base0, base1, punchThrough, opaque, tile);
    }
}

void DecodeEACAlphaBlock(uint64_t word, uint8_t tile[64])
{
    const int base = static_cast<int>(Bits(word, 63, 8));
    const int multiplier = static_cast<int>(Bits(word, 55, 4));
    const int* modifiers = kEACModifiers[Bits(word, 51, 4)];
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
        {
            const int i = x * 4 + y;
            // Pixel 0 sits in bits 47-45 and pixel 15 in bits 2-0, counted down the columns. With
            // base 128, multiplier 4 and row 0, index 3 gives 128 - 15 × 4 = 68.
            const int index = static_cast<int>((word >> (45 - 3 * i)) & 7);
            tile[(y * 4 + x) * 4 + 3] = Clamp255(base + modifiers[index] * multiplier);
        }
}

size_t ETCLevelBlockBytes(ETCVariant variant, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Partial blocks count whole: 5 × 5 needs 2 × 2 blocks, 32 bytes, or 64 for RGBA. Widening
    // before the + 3 keeps a huge side from overflowing int.
    return ((static_cast<size_t>(width) + 3) / 4) * ((static_cast<size_t>(height) + 3) / 4) * BlockBytes(variant);
}

bool DecodeETCImage(ETCVariant variant, const uint8_t* source, size_t sourceBytes, int width, int height,
    uint8_t* destination, int destinationWidth, int destinationHeight)
{
    // Zero marks a size that is not positive. A source longer than needed is accepted and its tail
    // ignored.
    const size_t needed = ETCLevelBlockBytes(variant, width, height);
    if (needed == 0 || sourceBytes < needed || source == nullptr || destination == nullptr)
        return false;
    const int blocksAcross = (width + 3) / 4, blocksDown = (height + 3) / 4;
    // A smaller destination crops the image; in a larger one the texels beyond the image are left
    // untouched.
    const int writeWidth = std::min(width, destinationWidth), writeHeight = std::min(height, destinationHeight);
    const size_t rowBytes = static_cast<size_t>(destinationWidth) * 4;
    const int blockBytes = BlockBytes(variant);
    uint8_t tile[64];
    for (int by = 0; by < blocksDown; ++by)
        for (int bx = 0; bx < blocksAcross; ++bx)
        {
            const uint8_t* block = source + (static_cast<size_t>(by) * blocksAcross + bx) * blockBytes;
            if (variant == kETCRGBA)
            {
                // The alpha half is stored first, but the colour half is decoded first because it
                // writes 255 into every alpha it keeps opaque.
                DecodeETC2ColorBlock(ReadBigEndian64(block + 8), false, tile);
                DecodeEACAlphaBlock(ReadBigEndian64(block), tile);
            }
            else
                DecodeETC2ColorBlock(ReadBigEndian64(block), variant == kETCPunchThrough, tile);
            // Width 6 leaves 2 columns for the second block. Blocks wholly outside a cropped
            // destination get zero or negative counts, so the loop or the copy does nothing.
            const int columns = std::min(4, writeWidth - bx * 4), rows = std::min(4, writeHeight - by * 4);
            for (int y = 0; y < rows; ++y)
                std::copy(tile + y * 16, tile + y * 16 + std::max(columns, 0) * 4,
                    destination + (static_cast<size_t>(by) * 4 + y) * rowBytes + static_cast<size_t>(bx) * 16);
        }
    return true;
}
