#pragma once

#include <cstdint>
#include <string>

// A 128-bit hash value (a content hash, a cache key). All zero means "no hash".
struct Hash128
{
    uint8_t bytes[16] = {};

    // Sets all 16 bytes to zero.
    void Reset();
    bool IsValid() const;
    bool operator==(const Hash128& other) const;
    bool operator!=(const Hash128& other) const { return !(*this == other); }
};

// 32 lowercase hexadecimal digits, the bytes in memory order, high nibble first.
std::string Hash128ToString(const Hash128& hash);
