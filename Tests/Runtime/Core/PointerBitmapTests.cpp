/*
 * Marks and clears made-up addresses in a PointerBitmap and compares its answers with known values
 * or with a std::set that mirrors it. Mark and Clear also report through `bytes` how much node
 * memory the call added or released, and the tests keep a running balance of it. That balance has
 * to return to zero when the last pointer goes, which shows that nodes are given back as soon as
 * they are empty. The addresses are never dereferenced, so they need no memory behind them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>

#include "Runtime/Core/PointerBitmap.h"

namespace
{
const void* Address(uint64_t value)
{
    return reinterpret_cast<const void*>(value);
}
} // namespace

TEST(PointerBitmapTests, OneMarkBuildsAWholePath)
{
    PointerBitmap bitmap;
    size_t bytes = 0;
    // The first mark in an empty tree has to create one node at each level, 6508 bytes together,
    // and clearing that sole pointer releases the same amount.
    ASSERT_TRUE(bitmap.Mark(Address(0x7f1234567890), bytes));
    EXPECT_EQ(bytes, 6508u);
    EXPECT_TRUE(bitmap.Contains(Address(0x7f1234567890)));
    EXPECT_FALSE(bitmap.Contains(Address(0x7f12345678a0)));
    // Marks stand for 16-byte steps. An address 8 bytes past a marked one must be told apart from
    // it, not rounded down to it.
    EXPECT_FALSE(bitmap.Contains(Address(0x7f1234567898)));
    // This value is 2^48, the first address that needs a 49th bit, and the tree refuses it.
    EXPECT_FALSE(bitmap.Mark(Address(0x1000000000000), bytes));
    EXPECT_FALSE(bitmap.Clear(Address(0x7f12345678a0), bytes));
    ASSERT_TRUE(bitmap.Clear(Address(0x7f1234567890), bytes));
    EXPECT_EQ(bytes, 6508u);
    EXPECT_TRUE(bitmap.IsEmpty());
}

TEST(PointerBitmapTests, RandomMarksMatchASet)
{
    // Addresses cluster in a few regions, as heap blocks do, so that nodes
    // are shared, emptied and rebuilt.
    const uint64_t regions[] = {0x55550000000, 0x7f0000000000, 0x7f0000040000, 0x7fff12300000};
    std::mt19937_64 random(7);
    PointerBitmap bitmap;
    std::set<uint64_t> marked;
    size_t nodeBytes = 0;
    for (int step = 0; step < 200000; ++step)
    {
        // An offset is a multiple of 16 below 640000. The second and third regions start just
        // 0x40000 (262144) bytes apart, so their addresses overlap and share nodes.
        uint64_t address = regions[random() % 4] + ((random() % 40000) << 4);
        size_t bytes = 0;
        if (random() % 2 == 0)
        {
            // The same address can be drawn twice. Marking it again still succeeds and must report
            // 0 bytes, or the balance would not end at zero.
            ASSERT_TRUE(bitmap.Mark(Address(address), bytes));
            marked.insert(address);
            nodeBytes += bytes;
        }
        else
        {
            bool wasMarked = marked.erase(address) != 0;
            ASSERT_EQ(bitmap.Clear(Address(address), bytes), wasMarked);
            nodeBytes -= bytes;
        }
        uint64_t probe = regions[random() % 4] + ((random() % 40000) << 4);
        ASSERT_EQ(bitmap.Contains(Address(probe)), marked.count(probe) != 0) << step;
    }
    for (uint64_t address : marked)
    {
        size_t bytes = 0;
        ASSERT_TRUE(bitmap.Clear(Address(address), bytes));
        nodeBytes -= bytes;
    }
    EXPECT_EQ(nodeBytes, 0u);
    EXPECT_TRUE(bitmap.IsEmpty());
}

TEST(PointerBitmapTests, EmptiedTreesRefillAnywhereWithWholePaths)
{
    // Each round empties the tree and marks again: the same place, another
    // leaf, another parent, another top-level region.
    const uint64_t addresses[] = {0x7f1234567890, 0x7f1234567890, 0x7f12345678b0, 0x7f1234561000, 0x7f1234600000,
        0x7f2000000000, 0x55550000010, 0x7f1234567890};
    PointerBitmap bitmap;
    uint64_t previous = 0;
    for (uint64_t address : addresses)
    {
        size_t bytes = 0;
        ASSERT_TRUE(bitmap.Mark(Address(address), bytes));
        EXPECT_EQ(bytes, 6508u) << std::hex << address;
        EXPECT_TRUE(bitmap.Contains(Address(address)));
        // When a round repeats the previous address, that address is marked again and the check
        // would fail. In the first round `previous` is 0, which was never marked.
        if (previous != address)
        {
            EXPECT_FALSE(bitmap.Contains(Address(previous))) << std::hex << address;
        }
        // A second pointer beside it shares the path and adds only its bit.
        ASSERT_TRUE(bitmap.Mark(Address(address + 16), bytes));
        // `bytes` still holds 6508 from the first mark, so this also proves that the call
        // overwrites it when no node is added.
        EXPECT_EQ(bytes, 0u);
        ASSERT_TRUE(bitmap.Clear(Address(address + 16), bytes));
        EXPECT_EQ(bytes, 0u);
        ASSERT_TRUE(bitmap.Clear(Address(address), bytes));
        EXPECT_EQ(bytes, 6508u);
        EXPECT_TRUE(bitmap.IsEmpty());
        EXPECT_FALSE(bitmap.Contains(Address(address)));
        EXPECT_FALSE(bitmap.Clear(Address(address), bytes));
        previous = address;
    }
}

namespace
{
// The node bytes a tree holding exactly `marked` reports: one node per
// distinct prefix at each level.
size_t ExpectedNodeBytes(const std::set<uint64_t>& marked)
{
    if (marked.empty())
        return 0;
    // Entry `level - 1` is the shift that leaves the address bits selecting a node at `level`; the
    // root is counted apart because it has no prefix. For example, 0x7f0000000000 and
    // 0x7f0000040000 first differ in bit 18, so they share the nodes down to level 3 (shift 25)
    // and need two nodes from level 4 (shift 18) on. A change in the tree's layout has to be
    // repeated here.
    const int shifts[] = {40, 32, 25, 18, 13};
    size_t bytes = PointerBitmap::kNodeBytes[0];
    for (int level = 1; level < PointerBitmap::kLevels; ++level)
    {
        std::set<uint64_t> prefixes;
        for (uint64_t address : marked)
            prefixes.insert(address >> shifts[level - 1]);
        bytes += prefixes.size() * PointerBitmap::kNodeBytes[level];
    }
    return bytes;
}
} // namespace

TEST(PointerBitmapTests, NodeBytesFollowTheLivePointersThroughChurn)
{
    // Few live pointers in small spans: leaves, parents of leaves and whole
    // paths empty and fill again all the time.
    const uint64_t regions[] = {0x7f0000000000, 0x7f0000040000, 0x7f0100000000, 0x55550000000};
    for (uint64_t seed = 1; seed <= 4; ++seed)
    {
        std::mt19937_64 random(seed);
        PointerBitmap bitmap;
        std::set<uint64_t> marked;
        size_t nodeBytes = 0;
        for (int step = 0; step < 20000; ++step)
        {
            // Seeds 1 to 4 use the first 2, 3, 4 and 1 regions. The last factor is 1, 41 or 81, so
            // offsets reach from 0 to 95 * 16 * 81 = 123120 and stay multiples of 16.
            uint64_t address = regions[random() % (1 + seed % 4)] + ((random() % 96) << 4) * (1 + (random() % 3) * 40);
            size_t bytes = 0;
            // At most six pointers are live at once, so clears often empty a node. With nothing
            // live and no mark drawn, the step changes nothing but the checks below still run.
            if (marked.size() < 6 && random() % 2 == 0)
            {
                ASSERT_TRUE(bitmap.Mark(Address(address), bytes));
                marked.insert(address);
                nodeBytes += bytes;
            }
            else if (!marked.empty())
            {
                auto it = marked.begin();
                std::advance(it, random() % marked.size());
                ASSERT_TRUE(bitmap.Clear(Address(*it), bytes));
                nodeBytes -= bytes;
                EXPECT_FALSE(bitmap.Contains(Address(*it)));
                marked.erase(it);
            }
            ASSERT_EQ(nodeBytes, ExpectedNodeBytes(marked)) << "seed " << seed << " step " << step;
            ASSERT_EQ(bitmap.IsEmpty(), marked.empty());
            for (uint64_t live : marked)
                ASSERT_TRUE(bitmap.Contains(Address(live)));
            // The 16-byte neighbour may be reported only if it is marked itself, which catches a
            // bit set or left behind in the wrong place.
            ASSERT_FALSE(bitmap.Contains(Address(address + 16)) && marked.count(address + 16) == 0);
        }
    }
}
