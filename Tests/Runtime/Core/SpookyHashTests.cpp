/*
 * Pins SpookyHash::Hash128 to fixed answers and checks that the address of the data does not
 * affect the result while the first seed and the length do. The two uint64_t arguments work both
 * ways: they carry the seeds in and the hash out, so they are set afresh before each call. Pattern
 * supplies repeatable input bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/SpookyHash.h"

namespace
{
// Byte i is (i + 128) % 256: the run starts at 128, wraps to 0 at index 128, and a length of 192
// ends with 63.
std::vector<unsigned char> Pattern(size_t length)
{
    std::vector<unsigned char> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<unsigned char>((i + 128) % 256);
    return bytes;
}
}

TEST(SpookyHashTests, KnownAnswers)
{
    uint64_t hash1 = 123;
    uint64_t hash2 = 0;
    SpookyHash::Hash128("Hello World!!", 13, &hash1, &hash2);
    EXPECT_EQ(0xD89B808BD353C2ECull, hash1);
    EXPECT_EQ(0x9BEDE9164600E157ull, hash2);

    const struct { size_t length; uint64_t hash1; uint64_t hash2; } cases[] = {
        {191, 0x57067B56E13D9E19ull, 0x2F4AF0DC8BE304D6ull},  // the last short input
        {192, 0x246ED6EE77E012BDull, 0xD3AEED226839E477ull},  // the first long one
    };
    for (const auto& c : cases)
    {
        std::vector<unsigned char> bytes = Pattern(c.length);
        uint64_t h1 = 0;
        uint64_t h2 = 0;
        SpookyHash::Hash128(bytes.data(), bytes.size(), &h1, &h2);
        EXPECT_EQ(c.hash1, h1) << c.length;
        EXPECT_EQ(c.hash2, h2) << c.length;
    }
}

// Every length class of both paths, at every alignment, gives one answer.
TEST(SpookyHashTests, AlignmentDoesNotChangeTheHash)
{
    const size_t lengths[] = {0, 1, 7, 8, 12, 15, 16, 31, 32, 47, 100, 191, 192, 287, 300, 1000};
    std::vector<unsigned char> source = Pattern(1000);
    // Eight spare bytes leave room for the longest input, 1000 bytes, at the largest offset, 7.
    std::vector<unsigned char> buffer(1000 + 8);
    for (size_t length : lengths)
    {
        uint64_t expected1 = 5;
        uint64_t expected2 = 6;
        SpookyHash::Hash128(source.data(), length, &expected1, &expected2);
        for (size_t offset = 1; offset < 8; ++offset)
        {
            memcpy(buffer.data() + offset, source.data(), length);
            uint64_t h1 = 5;
            uint64_t h2 = 6;
            SpookyHash::Hash128(buffer.data() + offset, length, &h1, &h2);
            EXPECT_EQ(expected1, h1) << length << " at " << offset;
            EXPECT_EQ(expected2, h2) << length << " at " << offset;
        }
    }
}

TEST(SpookyHashTests, SeedsAndLengthChangeTheResult)
{
    std::vector<unsigned char> bytes = Pattern(400);
    const size_t lengths[] = {0, 15, 191, 192, 400};
    for (size_t length : lengths)
    {
        // Only the first seed differs between a and b; c keeps the seeds of a and hashes one byte
        // fewer. At 192 that comparison crosses from the long path to the short one.
        uint64_t a1 = 0, a2 = 0, b1 = 1, b2 = 0, c1 = 0, c2 = 0;
        SpookyHash::Hash128(bytes.data(), length, &a1, &a2);
        SpookyHash::Hash128(bytes.data(), length, &b1, &b2);
        EXPECT_NE(a1, b1) << length;
        // For the empty input, length - 1 would wrap round to the largest size_t.
        if (length > 0)
        {
            SpookyHash::Hash128(bytes.data(), length - 1, &c1, &c2);
            EXPECT_NE(a1, c1) << length;
        }
    }
}
