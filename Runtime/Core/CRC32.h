#pragma once

#include <cstddef>
#include <cstdint>

// The standard reflected CRC-32 (polynomial 0xEDB88320), computed by zlib.
// A whole-buffer CRC is Finalize(Update(Init(), bytes, length)); Update may be
// called any number of times in between, with the bytes split anywhere.
struct CRC32
{
    static uint32_t Init() { return 0xFFFFFFFFu; }
    // Folds `length` bytes into the running value.
    static uint32_t Update(uint32_t crc, const void* bytes, size_t length);
    static uint32_t Finalize(uint32_t crc) { return ~crc; }
};
