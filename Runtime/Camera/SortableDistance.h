#pragma once

#include <cstdint>
#include <cstring>

// A float's IEEE bits.
inline uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The IEEE bits of a distance as an integer that orders like the value:
// negatives flipped whole, positives by their sign bit, -0 as +0. Every NaN
// maps above +infinity, so node orders built on it stay strict weak orders
// whatever the distances hold (else a sort's unguarded scans run off the range).
inline uint32_t SortableDistance(float value)
{
    if (value != value)
        return 0xFFFFFFFFu;
    const uint32_t bits = FloatBits(value == 0.0f ? 0.0f : value);
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}
