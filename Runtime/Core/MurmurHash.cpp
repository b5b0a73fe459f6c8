/*
 * Hashes a byte range with either a 64-bit or a 32-bit state. Both functions consume whole words
 * first, then the leftover bytes, and end with shifts and a multiply that carry high bits down
 * into low ones. Words are loaded in the machine's own byte order, so results agree only between
 * machines of the same endianness.
 */
#include "Runtime/Core/MurmurHash.h"

#include <cstring>

// Unaligned input is read through memcpy, which compiles to a plain load.
static inline uint64_t Read64(const unsigned char* p)
{
    uint64_t value;
    memcpy(&value, p, sizeof(value));
    return value;
}

static inline uint32_t Read32(const unsigned char* p)
{
    uint32_t value;
    memcpy(&value, p, sizeof(value));
    return value;
}

uint64_t ComputeMurmurHash64A(const void* bytes, size_t length, uint64_t seed)
{
    const uint64_t m = 0xC6A4A7935BD1E995ull;
    const int r = 47;
    const unsigned char* data = static_cast<const unsigned char*>(bytes);
    uint64_t h = seed ^ (uint64_t(length) * m);

    // Rounds the length down to a multiple of 8: of 21 bytes the loop takes 16 and the switch gets
    // 5.
    const unsigned char* end = data + (length & ~size_t(7));
    for (; data != end; data += 8)
    {
        uint64_t k = Read64(data);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }

    // Three leftover bytes enter at bits 16, 8 and 0 by falling through; the multiply sits in case
    // 1, so it is skipped when there is no tail.
    switch (length & 7)
    {
    case 7: h ^= uint64_t(data[6]) << 48; [[fallthrough]];
    case 6: h ^= uint64_t(data[5]) << 40; [[fallthrough]];
    case 5: h ^= uint64_t(data[4]) << 32; [[fallthrough]];
    case 4: h ^= uint64_t(data[3]) << 24; [[fallthrough]];
    case 3: h ^= uint64_t(data[2]) << 16; [[fallthrough]];
    case 2: h ^= uint64_t(data[1]) << 8; [[fallthrough]];
    case 1:
        h ^= uint64_t(data[0]);
        h *= m;
    }

    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

static inline void MurmurMix(uint32_t& h, uint32_t k)
{
    const uint32_t m = 0x5BD1E995u;
    const int r = 24;
    k *= m;
    k ^= k >> r;
    k *= m;
    h *= m;
    h ^= k;
}

uint32_t ComputeMurmurHash2A(const void* bytes, size_t length, uint32_t seed)
{
    const unsigned char* data = static_cast<const unsigned char*>(bytes);
    uint32_t h = seed;
    size_t remaining = length;
    for (; remaining >= 4; remaining -= 4, data += 4)
        MurmurMix(h, Read32(data));

    uint32_t tail = 0;
    switch (remaining)
    {
    case 3: tail ^= uint32_t(data[2]) << 16; [[fallthrough]];
    case 2: tail ^= uint32_t(data[1]) << 8; [[fallthrough]];
    case 1: tail ^= uint32_t(data[0]);
    }
    MurmurMix(h, tail);
    // Bytes {5} and {5, 0} give the same tail, 5; mixing in the length tells them apart.
    MurmurMix(h, uint32_t(length));

    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return h;
}
