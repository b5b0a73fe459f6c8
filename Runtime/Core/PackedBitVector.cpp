#include "Runtime/Core/PackedBitVector.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Math/Quaternion.h"

namespace
{
const uint32_t kQuaternionBits = 32;

uint64_t BytesForItems(uint64_t count, uint32_t bitSize)
{
    return (count * bitSize + 7) / 8;
}

// Writes the low `bitCount` bits of value at stream bit `position`.
void WriteBits(uint8_t* data, uint64_t position, uint32_t value, uint32_t bitCount)
{
    for (uint32_t bit = 0; bit < bitCount; ++bit, ++position)
        if ((value >> bit) & 1u)
            data[position / 8] |= (uint8_t)(1u << (position % 8));
}

uint32_t ReadBits(const uint8_t* data, uint64_t position, uint32_t bitCount)
{
    uint32_t value = 0;
    for (uint32_t bit = 0; bit < bitCount; ++bit, ++position)
        value |= (uint32_t)((data[position / 8] >> (position % 8)) & 1u) << bit;
    return value;
}

uint32_t MaxValueOfBits(uint32_t bitCount)
{
    return bitCount >= 32 ? 0xFFFFFFFFu : (1u << bitCount) - 1u;
}

// The integer part of a scaled item, within [0, maxValue]; stored data may
// hold NaN or infinities, whose conversion would be undefined.
uint32_t TruncateScaled(float scaled, uint32_t maxValue)
{
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= (float)maxValue)
        return maxValue;
    return (uint32_t)scaled;
}

uint32_t SignificantBits(uint32_t value)
{
    uint32_t bits = 0;
    for (; value != 0; value >>= 1)
        ++bits;
    return bits;
}

int LargestComponentIndex(const Quaternionf& q)
{
    int largest = 0;
    for (int i = 1; i < 4; ++i)
        if (std::fabs(q[i]) > std::fabs(q[largest]))
            largest = i;
    return largest;
}

uint32_t ComponentBits(int index, int largest)
{
    return index == (largest + 1) % 4 ? 9u : 10u;
}
}

bool PackedBitVector::HoldsItems(uint32_t bitSize) const
{
    return bitSize <= 32 && (uint64_t)m_Data.size() >= BytesForItems(m_NumItems, bitSize);
}

void PackedBitVector::PackUInts(const uint32_t* items, uint32_t count)
{
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i)
        largest = std::max(largest, items[i]);
    m_NumItems = count;
    m_BitSize = (uint8_t)SignificantBits(largest);
    m_Data.assign((size_t)BytesForItems(count, m_BitSize), 0);
    for (uint32_t i = 0; i < count; ++i)
        WriteBits(m_Data.data(), (uint64_t)i * m_BitSize, items[i], m_BitSize);
}

bool PackedBitVector::UnpackUInts(uint32_t* items) const
{
    if (!HoldsItems(m_BitSize))
        return false;
    for (uint32_t i = 0; i < m_NumItems; ++i)
        items[i] = ReadBits(m_Data.data(), (uint64_t)i * m_BitSize, m_BitSize);
    return true;
}

void PackedBitVector::PackUnitQuaternions(const Quaternionf* values, uint32_t count)
{
    m_NumItems = count;
    m_Data.assign((size_t)BytesForItems(count, kQuaternionBits), 0);
    for (uint32_t i = 0; i < count; ++i)
    {
        const Quaternionf& q = values[i];
        const int largest = LargestComponentIndex(q);
        uint32_t item = (uint32_t)largest | (q[largest] < 0.0f ? 4u : 0u);
        uint32_t shift = 3;
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const uint32_t bits = ComponentBits(k, largest);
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
        q[largest] = rest > 0.0f ? std::sqrt(rest) : 0.0f;
        if (item & 4u)
            q[largest] = -q[largest];
        values[i] = q;
    }
    return true;
}

void PackedBitVector::QuantizeFloats(const float* items, uint32_t count, int bitSize)
{
    float smallest = std::numeric_limits<float>::infinity();
    float largest = -std::numeric_limits<float>::infinity();
    for (uint32_t i = 0; i < count; ++i)
    {
        smallest = std::min(smallest, items[i]);
        largest = std::max(largest, items[i]);
    }
    m_NumItems = count;
    m_Start = smallest;
    m_Range = largest - smallest;
    m_BitSize = smallest == largest ? 0 : (uint8_t)bitSize;
    m_Data.assign((size_t)BytesForItems(count, m_BitSize), 0);
    if (m_BitSize == 0)
        return;
    const float scale = m_Range > 0.0f ? 1.0f / m_Range : 0.0f;
    const float maxValue = (float)MaxValueOfBits(m_BitSize);
    for (uint32_t i = 0; i < count; ++i)
    {
        const float unit = std::clamp((items[i] - m_Start) * scale, 0.0f, 1.0f);
        WriteBits(m_Data.data(), (uint64_t)i * m_BitSize, TruncateScaled(unit * maxValue + 0.5f, MaxValueOfBits(m_BitSize)),
            m_BitSize);
    }
}

bool PackedBitVector::DequantizeFloats(float* items) const
{
    if (!HoldsItems(m_BitSize))
        return false;
    if (m_BitSize == 0)
    {
        std::fill(items, items + m_NumItems, m_Start);
        return true;
    }
    const double step = (double)m_Range / (double)MaxValueOfBits(m_BitSize);
    for (uint32_t i = 0; i < m_NumItems; ++i)
        items[i] = (float)((double)m_Start + ReadBits(m_Data.data(), (uint64_t)i * m_BitSize, m_BitSize) * step);
    return true;
}
