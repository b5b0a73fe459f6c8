#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Word-at-a-time reads and comparisons of short texts (names of a few dozen
// bytes): for them a library call costs more than the comparison itself.

inline uint64_t LoadWord64(const char* p)
{
    uint64_t word;
    std::memcpy(&word, p, sizeof(word));
    return word;
}

inline uint32_t LoadWord32(const char* p)
{
    uint32_t word;
    std::memcpy(&word, p, sizeof(word));
    return word;
}

// Whether `length` bytes at a and b agree. Texts of 4 bytes or more are
// compared as whole words, the last one overlapping the one before it.
[[gnu::always_inline]] inline bool SameShortBytes(const char* a, const char* b, size_t length)
{
    if (length >= 8)
    {
        for (size_t i = 0; i + 8 < length; i += 8)
            if (LoadWord64(a + i) != LoadWord64(b + i))
                return false;
        return LoadWord64(a + length - 8) == LoadWord64(b + length - 8);
    }
    if (length >= 4)
        return LoadWord32(a) == LoadWord32(b) && LoadWord32(a + length - 4) == LoadWord32(b + length - 4);
    for (size_t i = 0; i < length; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}
