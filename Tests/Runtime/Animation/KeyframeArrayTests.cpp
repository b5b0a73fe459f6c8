/*
 * Checks the serialized form of a float key array and the ownership rules of a key array that can
 * borrow its storage. The stored form is a 4-byte count followed by 16 bytes per key, and the
 * count reader validates it against the buffer size.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Animation/KeyframeArray.h"

namespace
{
struct ByteWriter
{
    std::vector<unsigned char> bytes;
    void Write(const void* data, size_t size)
    {
        const unsigned char* begin = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), begin, begin + size);
    }
};
}

TEST(KeyframeArrayTests, WritesTheCountThenFourFloatsPerKey)
{
    const Keyframe keys[] = {Keyframe(0.0f, 1.0f, 2.0f, 3.0f), Keyframe(0.5f, -1.0f, 0.25f, 4.0f)};
    ByteWriter writer;
    WriteKeyframeArray(keys, 2, writer);
    ASSERT_EQ(4u + 2 * 16, writer.bytes.size());
    int32_t count = 0;
    memcpy(&count, writer.bytes.data(), 4);
    EXPECT_EQ(2, count);
    float fields[8];
    memcpy(fields, writer.bytes.data() + 4, sizeof(fields));
    const float expected[8] = {0.0f, 1.0f, 2.0f, 3.0f, 0.5f, -1.0f, 0.25f, 4.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], fields[i]) << i;
    EXPECT_EQ(2, StoredKeyframeCount(writer.bytes.data(), writer.bytes.size()));
    // A buffer one byte short of the 36, or too short for the count itself, yields -1 and not a
    // partial count.
    EXPECT_EQ(-1, StoredKeyframeCount(writer.bytes.data(), writer.bytes.size() - 1));
    EXPECT_EQ(-1, StoredKeyframeCount(writer.bytes.data(), 3));
    ByteWriter empty;
    WriteKeyframeArray(keys, 0, empty);
    EXPECT_EQ(4u, empty.bytes.size());
}

TEST(KeyframeArrayTests, ReserveCopiesBorrowedKeysIntoAnOwnedBlock)
{
    Vector3fKeyframe borrowed[2];
    borrowed[0] = Vector3fKeyframe(1.0f, Vector3f(1, 2, 3));
    borrowed[1] = Vector3fKeyframe(2.0f, Vector3f(4, 5, 6));
    Vector3fKeyframeArray keys(kMemAnimation);
    keys.assign_external(borrowed, borrowed + 2);
    EXPECT_FALSE(keys.owns_data());
    // The borrowed range already holds 2 keys, so nothing is allocated. Asking for 5 exceeds it
    // and forces the copy.
    keys.reserve(2);
    EXPECT_FALSE(keys.owns_data());
    keys.reserve(5);
    EXPECT_TRUE(keys.owns_data());
    EXPECT_EQ(5u, keys.capacity());
    EXPECT_NE(borrowed, keys.data());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(keys.data()) % 4);
    EXPECT_EQ(4.0f, keys[1].value.x);
    EXPECT_EQ(kMemAnimation, keys.get_label());
    // Growing an owned block must carry the keys over too, and capacity becomes exactly the
    // requested 9, with no extra headroom.
    keys.reserve(9);
    EXPECT_EQ(9u, keys.capacity());
    EXPECT_EQ(2.0f, keys[0].value.y);
}
