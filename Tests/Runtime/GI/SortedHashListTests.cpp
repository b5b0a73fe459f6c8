/*
 * Checks that a SortedHashList keeps unique hashes in order whatever the order of adding, and that
 * its content hash depends on that order. Equal sets must therefore compare equal and give one
 * hash.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/SpookyHash.h"
#include "Runtime/GI/SortedHashList.h"

namespace
{
Hash128 HashOf(uint64_t first, uint64_t second)
{
    Hash128 hash;
    std::memcpy(hash.bytes, &first, 8);
    std::memcpy(hash.bytes + 8, &second, 8);
    return hash;
}

TEST(SortedHashListTests, OrdersByFirstHalfThenSecondAndDropsDuplicates)
{
    SortedHashList list;
    list.Add(HashOf(2, 0));
    list.Add(HashOf(1, 9));
    list.Add(HashOf(1, 3));
    list.Add(HashOf(2, 0));
    // All bits set must sort last, which holds for an unsigned comparison; as a signed number it
    // would be -1 and come first.
    list.Add(HashOf(0xFFFFFFFFFFFFFFFFull, 0));
    const std::vector<Hash128> expected = {HashOf(1, 3), HashOf(1, 9), HashOf(2, 0), HashOf(0xFFFFFFFFFFFFFFFFull, 0)};
    EXPECT_EQ(list.Get(), expected);
}

TEST(SortedHashListTests, ContentHashChainsSpookyFromZero)
{
    SortedHashList empty;
    EXPECT_FALSE(empty.GetContentHash().IsValid());
    SortedHashList list;
    list.Add(HashOf(5, 6));
    list.Add(HashOf(3, 4));
    // Both seeds start at zero and each call feeds its result to the next, with (3, 4) first
    // although it was added second.
    uint64_t h1 = 0, h2 = 0;
    const Hash128 first = HashOf(3, 4), second = HashOf(5, 6);
    SpookyHash::Hash128(first.bytes, 16, &h1, &h2);
    SpookyHash::Hash128(second.bytes, 16, &h1, &h2);
    EXPECT_EQ(list.GetContentHash(), HashOf(h1, h2));
    SortedHashList same;
    same.Add(HashOf(3, 4));
    same.Add(HashOf(5, 6));
    EXPECT_EQ(list, same);
    same.Remove(HashOf(3, 4));
    EXPECT_NE(list, same);
}
}  // namespace
