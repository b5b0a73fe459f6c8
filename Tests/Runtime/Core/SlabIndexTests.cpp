#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

#include "Runtime/Core/LowLevelAllocator.h"
#include "Runtime/Core/SlabIndex.h"

namespace
{
// The index never reads a slab, so made-up addresses serve as slabs.
constexpr size_t kSlabBytes = 64 * 1024 - 64;
typedef SlabIndex<LowLevelAllocator, kSlabBytes> Index;

const void* Address(uintptr_t value)
{
    return reinterpret_cast<const void*>(value);
}
} // namespace

TEST(SlabIndexTests, AnEmptyIndexHoldsNothing)
{
    Index index;
    EXPECT_EQ(index.Find(Address(0)), nullptr);
    EXPECT_EQ(index.Find(Address(0x7F0000123450)), nullptr);
    EXPECT_EQ(index.EntryCount(), 0u);
}

// A slab straddling a granule is found from both, up to its last byte and
// not past it; slabs that share a granule are told apart by their bounds.
TEST(SlabIndexTests, SlabsAreFoundOverTheirWholeSpanOnly)
{
    Index index;
    const uintptr_t granule = uintptr_t(0x55AA) << 16;
    const uintptr_t straddling = granule + 0x8000;
    const uintptr_t aligned = granule + 0x10000 + 0x8000 + kSlabBytes + 16;
    const uintptr_t before = granule - kSlabBytes - 16;
    ASSERT_TRUE(index.Insert(Address(straddling)));
    ASSERT_TRUE(index.Insert(Address(aligned)));
    ASSERT_TRUE(index.Insert(Address(before)));
    EXPECT_EQ(index.EntryCount(), 2u + 2u + 1u);
    for (uintptr_t slab : {straddling, aligned, before})
    {
        EXPECT_EQ(index.Find(Address(slab)), Address(slab));
        EXPECT_EQ(index.Find(Address(slab + 16)), Address(slab));
        EXPECT_EQ(index.Find(Address(slab + kSlabBytes / 2)), Address(slab));
        EXPECT_EQ(index.Find(Address(slab + kSlabBytes - 1)), Address(slab));
        EXPECT_EQ(index.Find(Address(slab + kSlabBytes)), nullptr);
        EXPECT_EQ(index.Find(Address(slab - 1)), nullptr);
    }
    // The 16 bytes between two slabs belong to neither.
    EXPECT_EQ(index.Find(Address(before + kSlabBytes + 8)), nullptr);
    EXPECT_EQ(index.Find(Address(granule + 0x7FF0)), nullptr);
    index.Erase(Address(straddling));
    EXPECT_EQ(index.Find(Address(straddling + 16)), nullptr);
    EXPECT_EQ(index.Find(Address(straddling + kSlabBytes - 16)), nullptr);
    EXPECT_EQ(index.Find(Address(aligned + 16)), Address(aligned));
    EXPECT_EQ(index.Find(Address(before + 16)), Address(before));
    EXPECT_EQ(index.EntryCount(), 3u);
}

// Slabs come and go at random (the table grows and entries shift back on
// erase): every address answers as a plain map of the live slabs says.
TEST(SlabIndexTests, RandomInsertsAndErasesAgreeWithAMap)
{
    Index index;
    std::mt19937_64 random(7);
    std::map<uintptr_t, bool> live;
    // Slabs on a dense grid, so that many share granules and probe chains.
    auto slabAt = [](uint64_t slot) { return (uintptr_t(0x6000) << 24) + slot * (kSlabBytes + 16); };
    for (int round = 0; round < 20000; ++round)
    {
        const uint64_t slot = random() % 600;
        const uintptr_t slab = slabAt(slot);
        if (live.count(slab) == 0)
        {
            ASSERT_TRUE(index.Insert(Address(slab)));
            live[slab] = true;
        }
        else if (random() % 2 == 0)
        {
            index.Erase(Address(slab));
            live.erase(slab);
        }
        const uintptr_t probe = slabAt(random() % 600) + (random() % (kSlabBytes + 16));
        auto it = live.upper_bound(probe);
        const void* expected = nullptr;
        if (it != live.begin() && probe - std::prev(it)->first < kSlabBytes)
            expected = Address(std::prev(it)->first);
        ASSERT_EQ(index.Find(Address(probe)), expected) << round;
    }
    for (const auto& entry : live)
        EXPECT_EQ(index.Find(Address(entry.first + kSlabBytes - 1)), Address(entry.first));
}

// A table that cannot grow leaves the index as it was.
TEST(SlabIndexTests, ARefusedTableLeavesTheIndexUnchanged)
{
    Index index;
    ASSERT_TRUE(index.Insert(Address(0x100000)));
    for (uintptr_t i = 1; i < 7; ++i)
        ASSERT_TRUE(index.Insert(Address(0x100000 + i * 0x10000)));
    LowLevelAllocator::FailNextAllocations(1);
    EXPECT_FALSE(index.Insert(Address(0x900000)));
    EXPECT_EQ(index.Find(Address(0x900010)), nullptr);
    EXPECT_EQ(index.Find(Address(0x100010)), Address(0x100000));
    EXPECT_TRUE(index.Insert(Address(0x900000)));
    EXPECT_EQ(index.Find(Address(0x900010)), Address(0x900000));
}
