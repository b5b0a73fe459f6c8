#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The header in front of system-heap blocks of the default allocator and of
// the fallback heap's large blocks, in 8-byte words:
//   user - 8:  (requested size << 1) | padded flag
//   user - 16: padding length (only when padded)
// The system block is size + alignment + 7 bytes; the user pointer is the first
// aligned address at or after base + 8, so the padding (user - base - 8) is a
// multiple of 8 and, when non-zero, has room for its own length word.
namespace AllocationHeader
{
constexpr size_t kOverhead = 7;
constexpr uint8_t kPaddingFill = 0xAA;

inline size_t SystemBlockSize(size_t size, size_t alignment)
{
    return size + alignment + kOverhead;
}

// Writes the header into `base` and answers the user pointer.
inline void* Write(void* base, size_t size, size_t alignment)
{
    if (alignment == 16 && (reinterpret_cast<uintptr_t>(base) & 15) == 0) [[likely]]
    {
        // The commonest block: the system heap's own alignment is asked for,
        // and the padding is the one length word.
        const uint64_t length = 8;
        const uint64_t word = ((uint64_t)size << 1) | 1;
        memcpy(base, &length, 8);
        memcpy(static_cast<char*>(base) + 8, &word, 8);
        return static_cast<char*>(base) + 16;
    }
    uintptr_t first = reinterpret_cast<uintptr_t>(base) + 8;
    uintptr_t user = (first + alignment - 1) & ~(uintptr_t)(alignment - 1);
    size_t padding = user - first;
    uint64_t word = (uint64_t)size << 1;
    if (padding != 0)
    {
        if (padding > 8)
            memset(base, kPaddingFill, padding - 8);
        uint64_t length = padding;
        memcpy(reinterpret_cast<char*>(user) - 16, &length, 8);
        word |= 1;
    }
    memcpy(reinterpret_cast<char*>(user) - 8, &word, 8);
    return reinterpret_cast<void*>(user);
}

inline uint64_t Word(const void* user)
{
    uint64_t word;
    memcpy(&word, static_cast<const char*>(user) - 8, 8);
    return word;
}

inline size_t Size(const void* user)
{
    return (size_t)(Word(user) >> 1);
}

inline size_t Padding(const void* user)
{
    if ((Word(user) & 1) == 0)
        return 0;
    uint64_t length;
    memcpy(&length, static_cast<const char*>(user) - 16, 8);
    return (size_t)length;
}

inline void* Base(const void* user)
{
    return const_cast<char*>(static_cast<const char*>(user)) - Padding(user) - 8;
}
} // namespace AllocationHeader
