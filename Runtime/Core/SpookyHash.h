#pragma once

#include <cstddef>
#include <cstdint>

// Bob Jenkins' SpookyHash V2, as published: 128-bit results, fast on long
// inputs. Inputs below 192 bytes take the short path. Any alignment of `bytes`.
class SpookyHash
{
public:
    // `hash1` and `hash2` are the two seeds on the way in and the two halves of
    // the result on the way out.
    static void Hash128(const void* bytes, size_t length, uint64_t* hash1, uint64_t* hash2);

private:
    static void Short(const void* bytes, size_t length, uint64_t* hash1, uint64_t* hash2);

    static constexpr size_t kNumVars = 12;
    static constexpr size_t kBlockSize = kNumVars * 8;
    static constexpr size_t kBufferSize = 2 * kBlockSize;
    static constexpr uint64_t kConst = 0xDEADBEEFDEADBEEFull;
};
