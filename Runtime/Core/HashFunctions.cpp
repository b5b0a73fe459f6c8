#include "Runtime/Core/HashFunctions.h"

uint32_t HashStringFNV(const char* string)
{
    const uint32_t kOffsetBasis = 0x811C9DC5u;
    const uint32_t kPrime = 0x01000193u;
    uint32_t hash = kOffsetBasis;
    for (const unsigned char* byte = reinterpret_cast<const unsigned char*>(string); *byte != 0; ++byte)
        hash = (hash ^ *byte) * kPrime;
    // FNV leaves the last bytes in the low bits; tables index with those.
    hash += hash << 13;
    hash ^= hash >> 7;
    hash += hash << 3;
    hash ^= hash >> 17;
    hash += hash << 5;
    return hash;
}
