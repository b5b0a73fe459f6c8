/*
 * Decodes PVRTC blocks to RGBA32 in three passes over a temporary image. Unpack reads the blocks
 * from twiddled order into a row-by-row grid, DecodeWeights gives each pixel its blend weight, and
 * Write interpolates the two block colours per pixel and mixes them by that weight. The passes
 * must run in this order, since each reads what the one before stored. Pixels depend on
 * neighbouring blocks, with wrap-around, so the whole grid is unpacked before any pixel is
 * written.
 */
#include "Runtime/Graphics/PVRTCDecoder.h"

#include <algorithm>

#include "Runtime/Core/MemoryManager.h"

namespace
{
struct PVRTCColor
{
    int r, g, b, a;  // 5-bit colour channels, 4-bit alpha
};

struct UnpackedBlock
{
    // One bit or two bits per stored pixel, depending on the format and on punchThrough.
    uint32_t modulation;
    PVRTCColor colorA, colorB;
    // The block's mode bit. At 4 bits per pixel it selects the punch-through weights; at 2 bits
    // per pixel it means that half the pixels are interpolated from their neighbours.
    bool punchThrough;
};

int Replicate(uint32_t value, int from, int to)
{
    // Widening keeps the value's top bits repeating into the new low bits.
    uint32_t result = value << (to - from);
    // Going from 3 to 5 bits, the value 101 is first shifted to 10100, then its top bits are or-ed
    // in as 00010, giving 10110. Full scale stays full scale: 111 becomes 11111.
    for (int filled = from; filled < to; filled += from)
        result |= value << (to - from) >> filled;
    return static_cast<int>(result & ((1u << to) - 1));
}

// Colour B: bits 16-31 of the colour word; colour A: bits 0-15, whose bit 0 is the mode bit.
PVRTCColor UnpackColor(uint32_t bits, bool isColorA)
{
    PVRTCColor c;
    // Bit 15 set means an opaque colour with 5-bit channels. Clear, it means 3 bits of alpha and
    // 4-bit channels. Colour A has one blue bit less in both layouts, because bit 0 is taken by
    // the mode.
    if (bits & 0x8000)
    {
        c.a = 15;
        c.r = static_cast<int>((bits >> 10) & 31);
        c.g = static_cast<int>((bits >> 5) & 31);
        c.b = isColorA ? Replicate((bits >> 1) & 15, 4, 5) : static_cast<int>(bits & 31);
    }
    else
    {
        // Three alpha bits doubled reach 14 at most, so full opacity, 15, comes only from the
        // opaque layout.
        c.a = static_cast<int>((bits >> 12) & 7) << 1;
        c.r = Replicate((bits >> 8) & 15, 4, 5);
        c.g = Replicate((bits >> 4) & 15, 4, 5);
        c.b = isColorA ? Replicate((bits >> 1) & 7, 3, 5) : Replicate(bits & 15, 4, 5);
    }
    return c;
}

uint32_t ReadLittleEndian32(const uint8_t* p)
{
    // Assembling bytes works at any alignment and on any byte order. The top byte is cast first
    // because shifting a promoted int of 128 or more by 24 would reach the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Morton order: the bits of both coordinates interleaved up to the smaller
// dimension (y in the lower position), then the larger one's remaining bits.
uint32_t TwiddledIndex(uint32_t x, uint32_t y, uint32_t across, uint32_t down)
{
    // In a grid 8 across and 4 down, x = 5 and y = 1 interleave their two low bits to 3. The
    // remaining x bit, 5 >> 2 = 1, is placed above them as 16, giving index 19.
    const uint32_t smaller = std::min(across, down);
    uint32_t index = 0, shift = 0;
    for (uint32_t bit = 1; bit < smaller; bit <<= 1, ++shift)
    {
        if (y & bit)
            index |= 1u << (2 * shift);
        if (x & bit)
            index |= 1u << (2 * shift + 1);
    }
    const uint32_t rest = (across < down ? y : x) >> shift;
    return index | (rest << (2 * shift));
}

// The stored 2-bit modulation values map onto weights out of 8.
constexpr int kStandardWeights[4] = {0, 3, 5, 8};
// Values 1 and 2 both mean an even mix here; Pixel tells them apart again from the raw modulation
// bits, because value 2 also clears alpha.
constexpr int kPunchThroughWeights[4] = {0, 4, 4, 8};

// Owns the two temporary buffers of one decode. Weights are kept per pixel rather than per block,
// so that the 2-bit interpolation can look across block borders.
class PVRTCImage
{
public:
    PVRTCImage(bool twoBitsPerPixel, int across, int down)
        : m_TwoBits(twoBitsPerPixel), m_Across(across), m_Down(down), m_BlockWidth(twoBitsPerPixel ? 8 : 4),
          m_Width(across * m_BlockWidth), m_Height(down * 4)
    {
        // Raw memory is enough, as the blocks are plain data and Unpack fills them all before they
        // are read.
        m_Blocks = static_cast<UnpackedBlock*>(
            AllocateWithLabel(sizeof(UnpackedBlock) * across * down, 16, kMemTempAlloc, 0, __FILE__, __LINE__));
        m_Weights = static_cast<int8_t*>(
            AllocateWithLabel(static_cast<size_t>(m_Width) * m_Height, 16, kMemTempAlloc, 0, __FILE__, __LINE__));
    }
    ~PVRTCImage()
    {
        FreeWithLabel(m_Weights, kMemTempAlloc);
        FreeWithLabel(m_Blocks, kMemTempAlloc);
    }
    // The destructor frees both buffers, so a copy would free them twice.
    PVRTCImage(const PVRTCImage&) = delete;
    PVRTCImage& operator=(const PVRTCImage&) = delete;

    // False when a twiddled index falls outside the source's blocks.
    bool Unpack(const uint8_t* source, size_t blockCount)
    {
        for (int y = 0; y < m_Down; ++y)
            for (int x = 0; x < m_Across; ++x)
            {
                // For grids whose sides are not powers of two the index can pass the block count:
                // in a 3 by 3 grid the block at (2, 2) has index 12, and the image is refused.
                const uint32_t index = TwiddledIndex(x, y, m_Across, m_Down);
                if (index >= blockCount)
                    return false;
                const uint8_t* block = source + static_cast<size_t>(index) * 8;
                // Each 8-byte block holds the modulation word first and the colour word second.
                const uint32_t colors = ReadLittleEndian32(block + 4);
                UnpackedBlock& b = Block(x, y);
                b.modulation = ReadLittleEndian32(block);
                b.colorA = UnpackColor(colors & 0xFFFF, true);
                b.colorB = UnpackColor(colors >> 16, false);
                b.punchThrough = colors & 1;
            }
        return true;
    }

    void DecodeWeights()
    {
        for (int y = 0; y < m_Height; ++y)
            for (int x = 0; x < m_Width; ++x)
                Weight(x, y) = static_cast<int8_t>(StoredWeight(x, y));
        // Averaging needs the stored weights of neighbours on all sides, including those in later
        // blocks, so it waits until the first loop has finished.
        if (m_TwoBits)
            ResolveInterpolatedWeights();
    }

    void Write(uint8_t* destination, int destinationWidth, int writeWidth, int writeHeight) const
    {
        // The caller limits the size to the destination. The modulo in the loop keeps reads inside
        // the grid when a side is not a multiple of the block size: at width 10 the grid is 8
        // pixels wide, and columns 8 and 9 repeat 0 and 1.
        for (int y = 0; y < writeHeight; ++y)
        {
            uint8_t* row = destination + static_cast<size_t>(y) * destinationWidth * 4;
            for (int x = 0; x < writeWidth; ++x)
                Pixel(x % m_Width, y % m_Height, row + x * 4);
        }
    }

private:
    UnpackedBlock& Block(int x, int y) { return m_Blocks[y * m_Across + x]; }
    const UnpackedBlock& Block(int x, int y) const { return m_Blocks[y * m_Across + x]; }
    int8_t& Weight(int x, int y) { return m_Weights[y * m_Width + x]; }
    int Weight(int x, int y) const { return m_Weights[y * m_Width + x]; }
    const UnpackedBlock& BlockOfPixel(int x, int y) const { return Block(x / m_BlockWidth, y / 4); }

    // A weight out of 8, or -1 for a 2-bit pixel that takes its neighbours' average.
    int StoredWeight(int x, int y) const
    {
        const UnpackedBlock& b = BlockOfPixel(x, y);
        const int bx = x % m_BlockWidth, by = y % 4;
        if (!m_TwoBits)
        {
            // Two bits per pixel, in row order from the lowest bit: the pixel at bx = 1, by = 2
            // uses bits 18 and 19.
            const int value = (b.modulation >> (2 * (by * 4 + bx))) & 3;
            return b.punchThrough ? kPunchThroughWeights[value] : kStandardWeights[value];
        }
        if (!b.punchThrough)
            return ((b.modulation >> (by * 8 + bx)) & 1) ? 8 : 0;
        // Pixels with an odd coordinate sum are not stored. Block sides are even, so the
        // checkerboard continues unbroken across neighbouring blocks.
        if (((bx ^ by) & 1) != 0)
            return -1;
        // The stored pixels of the checkerboard, two bits each in row order.
        const int slot = by * 4 + bx / 2;
        // Each row stores four of its eight pixels. For bx = 5, by = 1 the slot is 4 + 2 = 6,
        // which means bits 12 and 13.
        int value = (b.modulation >> (2 * slot)) & 3;
        // The low bits of the first and the eleventh value hold the interpolation mode.
        if (slot == 0 || slot == 10)
            value = (value & 2) ? 3 : 0;
        return kStandardWeights[value];
    }

    int WrappedWeight(int x, int y) const
    {
        return Weight((x + m_Width) % m_Width, (y + m_Height) % m_Height);
    }

    void ResolveInterpolatedWeights()
    {
        for (int y = 0; y < m_Height; ++y)
            for (int x = 0; x < m_Width; ++x)
            {
                // Resolving in place is possible because a missing pixel reads only its four
                // direct neighbours, none of which is itself missing.
                if (Weight(x, y) >= 0)
                    continue;
                const uint32_t modulation = BlockOfPixel(x, y).modulation;
                // Neighbours of a missing pixel are always stored ones.
                const int h = WrappedWeight(x - 1, y) + WrappedWeight(x + 1, y);
                const int v = WrappedWeight(x, y - 1) + WrappedWeight(x, y + 1);
                int weight;
                // Bit 0 clear averages all four neighbours. When it is set, bit 20 chooses the
                // vertical pair, otherwise the horizontal one. The added 2 or 1 rounds: weights 8,
                // 5, 3 and 8 give 26 / 4 = 6.
                if ((modulation & 1) == 0)
                    weight = (h + v + 2) / 4;
                else if (modulation & (1u << 20))
                    weight = (v + 1) / 2;
                else
                    weight = (h + 1) / 2;
                Weight(x, y) = static_cast<int8_t>(weight);
            }
    }

    // Colours A and B of a pixel, bilinear between the centres of the four
    // blocks around it, wrapping at the edges; weights sum to blockWidth × 4.
    void Interpolate(int x, int y, PVRTCColor& a, PVRTCColor& b) const
    {
        // Moving back by half a block makes block centres the corners of the interpolation cell.
        // At 4 bits per pixel, x = 5, y = 6 becomes (3, 4): blocks (0, 1) and (1, 1) then weigh 4
        // and 12 out of 16. Adding the size before the modulo keeps the result from going negative
        // at the left and top edges.
        const int px = (x - m_BlockWidth / 2 + m_Width) % m_Width, py = (y - 2 + m_Height) % m_Height;
        const int x0 = px / m_BlockWidth, y0 = py / 4;
        const int x1 = (x0 + 1) % m_Across, y1 = (y0 + 1) % m_Down;
        const int fx = px % m_BlockWidth, fy = py % 4;
        const int w00 = (m_BlockWidth - fx) * (4 - fy), w10 = fx * (4 - fy), w01 = (m_BlockWidth - fx) * fy, w11 = fx * fy;
        const UnpackedBlock& p = Block(x0, y0);
        const UnpackedBlock& q = Block(x1, y0);
        const UnpackedBlock& r = Block(x0, y1);
        const UnpackedBlock& s = Block(x1, y1);
        auto mix = [&](int PVRTCColor::*channel, bool colorA) {
            const PVRTCColor& cp = colorA ? p.colorA : p.colorB;
            const PVRTCColor& cq = colorA ? q.colorA : q.colorB;
            const PVRTCColor& cr = colorA ? r.colorA : r.colorB;
            const PVRTCColor& cs = colorA ? s.colorA : s.colorB;
            return cp.*channel * w00 + cq.*channel * w10 + cr.*channel * w01 + cs.*channel * w11;
        };
        a = {mix(&PVRTCColor::r, true), mix(&PVRTCColor::g, true), mix(&PVRTCColor::b, true), mix(&PVRTCColor::a, true)};
        b = {mix(&PVRTCColor::r, false), mix(&PVRTCColor::g, false), mix(&PVRTCColor::b, false), mix(&PVRTCColor::a, false)};
    }

    // An interpolated channel to 8 bits: colours carry 5 bits, alpha 4, each
    // scaled by the weight sum (16 or 32).
    int ExpandColor(int c) const
    {
        // At 4 bits per pixel the largest sum is 31 * 16 = 496; halved it is 248, and adding its
        // top bits, 7, gives 255. The doubled weight sum of 2-bit blocks needs one more shift.
        c >>= m_TwoBits ? 2 : 1;
        return c + (c >> 5);
    }
    int ExpandAlpha(int a) const
    {
        // Likewise 15 * 16 = 240 plus 15 gives 255.
        a >>= m_TwoBits ? 1 : 0;
        return a + (a >> 4);
    }

    void Pixel(int x, int y, uint8_t* out) const
    {
        PVRTCColor a, b;
        Interpolate(x, y, a, b);
        // Weight 0 yields colour A and 8 yields colour B. With A = 0, B = 255 and weight 3 the
        // channel becomes 765 >> 3 = 95.
        const int w = Weight(x, y);
        const int ca[4] = {ExpandColor(a.r), ExpandColor(a.g), ExpandColor(a.b), ExpandAlpha(a.a)};
        const int cb[4] = {ExpandColor(b.r), ExpandColor(b.g), ExpandColor(b.b), ExpandAlpha(b.a)};
        for (int c = 0; c < 4; ++c)
            out[c] = static_cast<uint8_t>((ca[c] * 8 + w * (cb[c] - ca[c])) >> 3);
        // Index 2 of a 4-bit punch-through block is transparent.
        if (!m_TwoBits)
        {
            const UnpackedBlock& block = BlockOfPixel(x, y);
            const int bx = x % 4, by = y % 4;
            if (block.punchThrough && ((block.modulation >> (2 * (by * 4 + bx))) & 3) == 2)
                out[3] = 0;
        }
    }

    bool m_TwoBits;
    // Members are initialised in declaration order, and the width is computed from the block
    // width, so m_BlockWidth has to stay ahead of m_Width.
    int m_Across, m_Down, m_BlockWidth, m_Width, m_Height;
    UnpackedBlock* m_Blocks;
    int8_t* m_Weights;
};
}

void GetPVRTCBlockGrid(bool twoBitsPerPixel, int width, int height, int& blocksAcross, int& blocksDown)
{
    // The minimum of two blocks applies to each side on its own: a 4 by 4 level at 4 bits per
    // pixel still takes 2 by 2 blocks, or 32 bytes.
    blocksAcross = std::max(width / (twoBitsPerPixel ? 8 : 4), 2);
    blocksDown = std::max(height / 4, 2);
}

size_t PVRTCLevelBlockBytes(bool twoBitsPerPixel, int width, int height)
{
    int across, down;
    GetPVRTCBlockGrid(twoBitsPerPixel, width, height, across, down);
    return static_cast<size_t>(across) * down * 8;
}

bool DecodePVRTCImage(bool twoBitsPerPixel, const uint8_t* source, size_t sourceBytes, int width, int height,
    uint8_t* destination, int destinationWidth, int destinationHeight)
{
    if (width <= 0 || height <= 0 || source == nullptr || destination == nullptr)
        return false;
    int across, down;
    GetPVRTCBlockGrid(twoBitsPerPixel, width, height, across, down);
    const size_t blockCount = static_cast<size_t>(across) * down;
    // Checked against the whole grid rather than the visible size, because small levels store more
    // blocks than they show.
    if (sourceBytes < blockCount * 8)
        return false;
    PVRTCImage image(twoBitsPerPixel, across, down);
    if (!image.Unpack(source, blockCount))
        return false;
    image.DecodeWeights();
    image.Write(destination, destinationWidth, std::min(width, destinationWidth), std::min(height, destinationHeight));
    return true;
}
