/*
 * Pins both Murmur hashes to fixed results and checks that length, last byte and seed affect them
 * while the address of the input does not.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Core/MurmurHash.h"

TEST(MurmurHashTests, MurmurHash2AKnownAnswers)
{
    // Murmur2A reads four bytes at a time, so 5 and 13 bytes each leave a tail of one byte.
    EXPECT_EQ(0x0F7E3BDAu, ComputeMurmurHash2A("hello", 5, 0));
    EXPECT_EQ(0xCA838BDAu, ComputeMurmurHash2A("ClassNotFound", 13, 0xD00DD00Du));
}

TEST(MurmurHashTests, MurmurHash64AKnownAnswers)
{
    // The 64-bit hash reads eight bytes at a time: "hello" is all tail, "12345678" is one whole
    // word with no tail.
    EXPECT_EQ(0x1E68D17C457BF117ull, ComputeMurmurHash64A("hello", 5, 0));
    EXPECT_EQ(0x758F67D162B2D202ull, ComputeMurmurHash64A("12345678", 8, 0));
}

// The length and every tail byte matter, and the seed changes the result.
TEST(MurmurHashTests, TailBytesLengthAndSeedAllCount)
{
    // With every byte equal, only the length can tell two inputs apart. The longest input is
    // length + 1 = 8, the whole array.
    const char kZeros[8] = {};
    for (size_t length = 0; length < 8; ++length)
    {
        EXPECT_NE(ComputeMurmurHash2A(kZeros, length, 1), ComputeMurmurHash2A(kZeros, length + 1, 1)) << length;
        EXPECT_NE(ComputeMurmurHash64A(kZeros, length, 1), ComputeMurmurHash64A(kZeros, length + 1, 1)) << length;
    }
    const char* text = "abcdefghijk";
    for (size_t length = 1; length <= 11; ++length)
    {
        std::string changed(text, length);
        // Flips the lowest bit of the last byte. Lengths 1 to 11 cover every possible tail size of
        // both hashes.
        changed[length - 1] ^= 1;
        EXPECT_NE(ComputeMurmurHash2A(text, length, 0), ComputeMurmurHash2A(changed.data(), length, 0)) << length;
        EXPECT_NE(ComputeMurmurHash64A(text, length, 0), ComputeMurmurHash64A(changed.data(), length, 0)) << length;
    }
    EXPECT_NE(ComputeMurmurHash2A("hello", 5, 0), ComputeMurmurHash2A("hello", 5, 1));
    EXPECT_NE(ComputeMurmurHash64A("hello", 5, 0), ComputeMurmurHash64A("hello", 5, 1));
}

TEST(MurmurHashTests, AlignmentDoesNotChangeTheHash)
{
    alignas(8) char buffer[64 + 8];
    const char* text = "The quick brown fox jumps over the lazy dog, twice";
    const size_t length = strlen(text);
    memcpy(buffer, text, length);
    const uint32_t hash32 = ComputeMurmurHash2A(buffer, length, 7);
    const uint64_t hash64 = ComputeMurmurHash64A(buffer, length, 7);
    for (size_t offset = 1; offset < 8; ++offset)
    {
        // Copies from the original text, so each round is independent of the last. The 50
        // characters end at byte 57 at most, inside the 72-byte buffer.
        memmove(buffer + offset, text, length);
        EXPECT_EQ(hash32, ComputeMurmurHash2A(buffer + offset, length, 7)) << offset;
        EXPECT_EQ(hash64, ComputeMurmurHash64A(buffer + offset, length, 7)) << offset;
    }
}
