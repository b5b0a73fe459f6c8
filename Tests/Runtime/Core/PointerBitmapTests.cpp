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
    ASSERT_TRUE(bitmap.Mark(Address(0x7f1234567890), bytes));
    EXPECT_EQ(bytes, 6508u);
    EXPECT_TRUE(bitmap.Contains(Address(0x7f1234567890)));
    EXPECT_FALSE(bitmap.Contains(Address(0x7f12345678a0)));
    EXPECT_FALSE(bitmap.Contains(Address(0x7f1234567898)));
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
        uint64_t address = regions[random() % 4] + ((random() % 40000) << 4);
        size_t bytes = 0;
        if (random() % 2 == 0)
        {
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
