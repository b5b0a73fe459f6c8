/*
 * Packs integers, unit quaternions and floats into a shared bit stream and reads them back. Each
 * packer sets the item count, sizes and zeroes m_Data through BytesForItems, then emits items with
 * WriteBits at consecutive multiples of the item width. Each unpacker first asks HoldsItems
 * whether the stream is long enough, and only then calls ReadBits, which does no bounds check of
 * its own. Integers and floats record their width in m_BitSize, and floats also need m_Start and
 * m_Range to be read back.
 */
#include "Runtime/Core/PackedBitVector.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Math/Quaternion.h"

namespace
{
const uint32_t kQuaternionBits = 32;

// Rounds up to whole bytes: 3 items of 5 bits are 15 bits and take 2 bytes. The product is formed
// in 64 bits, so a 32-bit count times a width of up to 32 cannot overflow.
uint64_t BytesForItems(uint64_t count, uint32_t bitSize)
{
    return (count * bitSize + 7) / 8;
}

// Width 32 has its own case because shifting a 32-bit value by 32 is undefined; width 0 gives 0.
uint32_t MaxValueOfBits(uint32_t bitCount)
{
    return bitCount >= 32 ? 0xFFFFFFFFu : (1u << bitCount) - 1u;
}

// Writes the low `bitCount` bits of value at stream bit `position`.
void WriteBits(uint8_t* data, uint64_t position, uint32_t value, uint32_t bitCount)
{
    // Bits are only ever set, not cleared, so the target must be zero beforehand; the packers
    // ensure this by assigning zeros to m_Data.
    for (uint32_t bit = 0; bit < bitCount; ++bit, ++position)
        if ((value >> bit) & 1u)
            data[position / 8] |= (uint8_t)(1u << (position % 8));
}

// Reads byte by byte, touching only the bytes that hold the item's bits.
uint32_t ReadBits(const uint8_t* data, uint64_t position, uint32_t bitCount)
{
    // A width of 0 goes with an empty m_Data, so not even the first byte may be read.
    if (bitCount == 0)
        return 0;
    const uint8_t* byte = data + position / 8;
    const uint32_t shift = (uint32_t)(position % 8);
    // For position 13 and width 10, byte 1 is shifted by 5 and gives 3 bits, byte 2 adds 8 more,
    // and the mask drops the surplus one. The accumulator has 64 bits because a 32-bit item
    // starting at bit 7 of a byte spans 5 bytes.
    uint64_t bits = *byte >> shift;
    for (uint32_t have = 8 - shift; have < bitCount; have += 8)
        bits |= (uint64_t)*++byte << have;
    return (uint32_t)(bits & MaxValueOfBits(bitCount));
}

// The integer part of a scaled item, within [0, maxValue]; stored data may
// hold NaN or infinities, whose conversion would be undefined.
uint32_t TruncateScaled(float scaled, uint32_t maxValue)
{
    // Written as a negation so that NaN, which fails every comparison, also takes this branch.
    if (!(scaled > 0.0f))
        return 0;
    // For 32 bits maxValue rounds up to 2^32 as a float; testing with >= keeps that value away
    // from the cast, where it would not fit.
    if (scaled >= (float)maxValue)
        return maxValue;
    return (uint32_t)scaled;
}

// Counts shifts until the value is gone: 5 gives 3, 255 gives 8, and 0 gives 0.
uint32_t SignificantBits(uint32_t value)
{
    uint32_t bits = 0;
    for (; value != 0; value >>= 1)
        ++bits;
    return bits;
}

// The comparison is strict, so among equal magnitudes the lowest index wins.
int LargestComponentIndex(const Quaternionf& q)
{
    int largest = 0;
    for (int i = 1; i < 4; ++i)
        if (std::fabs(q[i]) > std::fabs(q[largest]))
            largest = i;
    return largest;
}

// The widths 9, 10 and 10 plus the 3 header bits fill exactly 32. The modulo wraps, so when the
// largest is component 3, component 0 gets the 9 bits. Packing and unpacking must both use this
// rule, or their shifts would disagree.
uint32_t ComponentBits(int index, int largest)
{
    return index == (largest + 1) % 4 ? 9u : 10u;
}
}

bool PackedBitVector::HoldsItems(uint32_t bitSize) const
{
    // The width test comes with the size test because m_BitSize is a byte that Transfer can fill
    // with a value above 32, which the bit helpers cannot handle.
    return bitSize <= 32 && (uint64_t)m_Data.size() >= BytesForItems(m_NumItems, bitSize);
}

namespace
{
// The integer form over items of any unsigned width.
template<class T>
void PackIntegers(PackedBitVector& vector, const T* items, uint32_t count)
{
    // A first pass finds the width, since every item shares it: items 1, 6 and 3 need 3 bits each,
    // 9 bits in all, stored in 2 bytes.
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i)
        largest = std::max<uint32_t>(largest, items[i]);
    vector.m_NumItems = count;
    vector.m_BitSize = (uint8_t)SignificantBits(largest);
    vector.m_Data.assign((size_t)BytesForItems(count, vector.m_BitSize), 0);
    for (uint32_t i = 0; i < count; ++i)
        WriteBits(vector.m_Data.data(), (uint64_t)i * vector.m_BitSize, items[i], vector.m_BitSize);
}

template<class T>
bool UnpackIntegers(const PackedBitVector& vector, T* items)
{
    if (!vector.HoldsItems(vector.m_BitSize))
        return false;
    for (uint32_t i = 0; i < vector.m_NumItems; ++i)
        items[i] = (T)ReadBits(vector.m_Data.data(), (uint64_t)i * vector.m_BitSize, vector.m_BitSize);
    return true;
}
}

void PackedBitVector::PackUInts(const uint32_t* items, uint32_t count)
{
    PackIntegers(*this, items, count);
}

bool PackedBitVector::UnpackUInts(uint32_t* items) const
{
    return UnpackIntegers(*this, items);
}

void PackedBitVector::PackInts16(const uint16_t* items, uint32_t count)
{
    PackIntegers(*this, items, count);
}

bool PackedBitVector::UnpackInts16(uint16_t* items) const
{
    return UnpackIntegers(*this, items);
}

void PackedBitVector::PackUnitQuaternions(const Quaternionf* values, uint32_t count)
{
    m_NumItems = count;
    m_Data.assign((size_t)BytesForItems(count, kQuaternionBits), 0);
    for (uint32_t i = 0; i < count; ++i)
    {
        const Quaternionf& q = values[i];
        const int largest = LargestComponentIndex(q);
        // Bits 0 and 1 hold the index and bit 2 the sign, which the square root taken when
        // unpacking could not recover.
        uint32_t item = (uint32_t)largest | (q[largest] < 0.0f ? 4u : 0u);
        uint32_t shift = 3;
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const uint32_t bits = ComponentBits(k, largest);
            // Maps -1..1 to 0..1 and then truncates to the item's width. A component of 0 with 10
            // bits becomes 511.5, stored as 511, and reads back as 511 / 511.5 - 1, about -0.001.
            const float unit = std::clamp((q[k] + 1.0f) * 0.5f, 0.0f, 1.0f);
            item |= TruncateScaled(unit * (float)MaxValueOfBits(bits), MaxValueOfBits(bits)) << shift;
            shift += bits;
        }
        WriteBits(m_Data.data(), (uint64_t)i * kQuaternionBits, item, kQuaternionBits);
    }
}

bool PackedBitVector::UnpackUnitQuaternions(Quaternionf* values) const
{
    if (!HoldsItems(kQuaternionBits))
        return false;
    for (uint32_t i = 0; i < m_NumItems; ++i)
    {
        const uint32_t item = ReadBits(m_Data.data(), (uint64_t)i * kQuaternionBits, kQuaternionBits);
        const int largest = (int)(item & 3u);
        uint32_t shift = 3;
        float sumOfSquares = 0.0f;
        Quaternionf q;
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const uint32_t bits = ComponentBits(k, largest);
            const uint32_t stored = (item >> shift) & MaxValueOfBits(bits);
            shift += bits;
            q[k] = (float)((double)stored / ((double)MaxValueOfBits(bits) * 0.5) - 1.0);
            sumOfSquares += q[k] * q[k];
        }
        // Damaged data can leave no room for the largest component: it is then 0.
        const float rest = 1.0f - sumOfSquares;
        // A unit quaternion's squares add up to 1, so the component left out follows from the
        // other three.
        q[largest] = rest > 0.0f ? std::sqrt(rest) : 0.0f;
        if (item & 4u)
            q[largest] = -q[largest];
        values[i] = q;
    }
    return true;
}

void PackedBitVector::QuantizeFloats(const float* items, uint32_t count, int bitSize)
{
    // One item per chunk and a stride of 0 would repeat the first float, so the whole array goes
    // in as a single chunk of `count` items.
    PackFloats(items, count, 0, 1, bitSize, false);
}

void PackedBitVector::PackFloats(const float* data, uint32_t itemsPerChunk, uint32_t chunkStride, uint32_t chunkCount,
    int bitSize, bool adjustBitSize)
{
    // The stride counts bytes, not floats, hence the step through a byte pointer before indexing.
    const auto item = [&](uint32_t chunk, uint32_t i)
    { return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(data) + (size_t)chunk * chunkStride)[i]; };
    float smallest = std::numeric_limits<float>::infinity();
    float largest = -std::numeric_limits<float>::infinity();
    for (uint32_t chunk = 0; chunk < chunkCount; ++chunk)
        for (uint32_t i = 0; i < itemsPerChunk; ++i)
        {
            // The argument order matters: with a NaN item both calls return their first argument,
            // so NaN does not enter the range.
            smallest = std::min(smallest, item(chunk, i));
            largest = std::max(largest, item(chunk, i));
        }
    m_Range = largest - smallest;
    // With 8 bits asked for, a range of 4 gives 10 bits and a range of 0.25 gives 6.
    if (adjustBitSize && m_Range > 0.0f)
        bitSize += (int)std::ceil(std::log2((double)m_Range));
    // A range far below 1 can take the size below 0: nothing is then stored.
    bitSize = std::clamp(bitSize, 0, 32);
    // With no bits stored, unpacking uses a step of 0 and every item reads back as m_Start.
    if (smallest == largest)
        bitSize = 0;
    m_Start = smallest;
    m_NumItems = itemsPerChunk * chunkCount;
    m_BitSize = (uint8_t)bitSize;
    m_Data.assign((size_t)BytesForItems(m_NumItems, m_BitSize), 0);
    if (m_BitSize == 0)
        return;
    const float scale = m_Range > 0.0f ? 1.0f / m_Range : 0.0f;
    const uint32_t maxBits = MaxValueOfBits(m_BitSize);
    const float maxValue = (float)maxBits;
    uint64_t position = 0;
    for (uint32_t chunk = 0; chunk < chunkCount; ++chunk)
        for (uint32_t i = 0; i < itemsPerChunk; ++i, position += m_BitSize)
        {
            // Adding 0.5 turns the truncation into rounding to the nearest step. With start 2,
            // range 4 and 8 bits, item 3 is 0.25 * 255 + 0.5 = 64.25, stored as 64, and unpacks to
            // 2 + 64 * 4 / 255, about 3.004.
            const float unit = std::clamp((item(chunk, i) - m_Start) * scale, 0.0f, 1.0f);
            WriteBits(m_Data.data(), position, TruncateScaled(unit * maxValue + 0.5f, maxBits), m_BitSize);
        }
}

bool PackedBitVector::UnpackFloats(
    float* out, uint32_t itemsPerChunk, uint32_t outStride, uint32_t firstItem, int chunkCount) const
{
    if (itemsPerChunk == 0 || !HoldsItems(m_BitSize) || firstItem > m_NumItems)
        return false;
    const uint32_t chunks = chunkCount < 0 ? m_NumItems / itemsPerChunk : (uint32_t)chunkCount;
    // Summed in 64 bits so that a large chunk count cannot wrap around and pass; it must precede
    // the first write.
    if ((uint64_t)firstItem + (uint64_t)chunks * itemsPerChunk > m_NumItems)
        return false;
    // A width of 0 has a maximum of 0, so it is kept out of the division.
    const double step = m_BitSize == 0 ? 0.0 : (double)m_Range / (double)MaxValueOfBits(m_BitSize);
    uint64_t position = (uint64_t)firstItem * m_BitSize;
    uint8_t* run = reinterpret_cast<uint8_t*>(out);
    for (uint32_t chunk = 0; chunk < chunks; ++chunk, run += outStride)
    {
        float* values = reinterpret_cast<float*>(run);
        for (uint32_t i = 0; i < itemsPerChunk; ++i, position += m_BitSize)
            values[i] = (float)((double)m_Start + ReadBits(m_Data.data(), position, m_BitSize) * step);
    }
    return true;
}


bool PackedBitVector::DequantizeFloats(float* items) const
{
    // UnpackFloats refuses a chunk of zero items, so an empty vector is answered here. Otherwise
    // everything is one run, and the output stride plays no part.
    if (m_NumItems == 0)
        return HoldsItems(m_BitSize);
    return UnpackFloats(items, m_NumItems, 0, 0, 1);
}
