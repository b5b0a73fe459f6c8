#pragma once

#include <cstddef>
#include <cstdint>

// Austin Appleby's MurmurHash2 family, as published. Any alignment of `bytes`.

// MurmurHash64A: 64-bit hash for x86_64.
uint64_t ComputeMurmurHash64A(const void* bytes, size_t length, uint64_t seed);
// MurmurHash2A, the incremental variant: the tail block is mixed as a whole
// word (zero when there are no tail bytes), then the length.
uint32_t ComputeMurmurHash2A(const void* bytes, size_t length, uint32_t seed);
