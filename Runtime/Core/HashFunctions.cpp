#include "Runtime/Core/HashFunctions.h"

uint32_t HashStringFNV(const char* string)
{
    const uint32_t kOffsetBasis = 0x811C9DC5u;
    const uint32_t kPrime = 0x01000193u;
    uint32_t hash = kOffsetBasis;
    const unsigned char* byte = reinterpret_cast<const unsigned char*>(string);
    // One pass, the end found on the way; four bytes per turn of the loop so
    // that the loop's own bookkeeping does not outweigh the hashing.
    for (;; byte += 4)
    {
        if (byte[0] == 0)
            break;
        hash = (hash ^ byte[0]) * kPrime;
        if (byte[1] == 0)
            break;
        hash = (hash ^ byte[1]) * kPrime;
        if (byte[2] == 0)
            break;
        hash = (hash ^ byte[2]) * kPrime;
        if (byte[3] == 0)
            break;
        hash = (hash ^ byte[3]) * kPrime;
    }
    // FNV leaves the last bytes in the low bits; tables index with those.
    hash += hash << 13;
    hash ^= hash >> 7;
    hash += hash << 3;
    hash ^= hash >> 17;
    hash += hash << 5;
    return hash;
}
