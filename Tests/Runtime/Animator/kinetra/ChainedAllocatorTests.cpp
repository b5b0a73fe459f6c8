/*
 * Checks the allocator that serves requests from a chain of heap blocks. Allocate moves a cursor
 * through the last block and chains another when a request doesn't fit, while Reserve chains a
 * block ahead of use. The tests read the chain through its first and last block and the cursor,
 * and pin down block sizes, alignment, behaviour when the heap refuses, and release back to a
 * mark.
 */
#include <cstdint>

#include <gtest/gtest.h>

#include "Runtime/Animator/kinetra/ChainedAllocator.h"
#include "Tests/Support/LogCapture.h"

using kinetra::memory::ChainedAllocator;

namespace
{
// Follows the next links from the first block; an allocator that has not needed a block yet counts
// 0.
int CountBlocks(const ChainedAllocator& allocator)
{
    int count = 0;
    for (const ChainedAllocator::Block* block = allocator.GetFirstBlock(); block != nullptr; block = block->next)
        ++count;
    return count;
}
}

TEST(ChainedAllocatorTests, BlockHeadAndDataStart)
{
    ChainedAllocator allocator(4096);
    ASSERT_NE(allocator.Allocate(4, 4), nullptr);
    const ChainedAllocator::Block* block = allocator.GetFirstBlock();
    EXPECT_EQ(sizeof(ChainedAllocator::Block), 24u);
    // The overhead is the 24-byte head plus up to 15 bytes to bring the data to a 16-byte
    // boundary. The data starts at 32, the first multiple of 16 behind the head, and the capacity
    // counts data bytes only.
    EXPECT_EQ(ChainedAllocator::kBlockOverhead, 39u);
    EXPECT_EQ(block->dataStart, reinterpret_cast<const uint8_t*>(block) + 32);
    EXPECT_EQ(block->capacity, 4096u);
}

TEST(ChainedAllocatorTests, ARequestBeyondTheBlockChainsABlockItFits)
{
    ChainedAllocator allocator(4096);
    uint8_t* big = static_cast<uint8_t*>(allocator.Allocate(5000, 16));
    ASSERT_NE(big, nullptr);
    const ChainedAllocator::Block* last = allocator.GetLastBlock();
    // The first request on an empty chain creates a block of the normal size. 5000 bytes don't fit
    // its 4096, so a second block follows.
    EXPECT_EQ(CountBlocks(allocator), 2);
    // Room for the size plus the worst alignment padding: 5000 + 16 - 1.
    EXPECT_EQ(last->capacity, 5015u);
    EXPECT_EQ(big, last->dataStart);

    uint8_t* small = static_cast<uint8_t*>(allocator.Allocate(8, 8));
    // 5000 is a multiple of 8, so the small request needs no padding and fits into the 15 spare
    // bytes, ending at 5008 of 5015.
    EXPECT_EQ(small, big + 5000);
    EXPECT_EQ(allocator.GetLastBlock(), last);
    EXPECT_LE(small + 8, last->dataStart + last->capacity);
}

TEST(ChainedAllocatorTests, AllocationsAreAlignedAndDoNotOverlap)
{
    // Blocks of 64 bytes make the run cross block ends. The first four requests end at offset 35;
    // the 40 bytes then align to 48, would end at 88, and so open a new block.
    ChainedAllocator allocator(64);
    uint8_t* previousEnd = nullptr;
    const struct { size_t size; size_t alignment; } requests[] = {{1, 1}, {12, 4}, {16, 16}, {3, 1}, {40, 16}, {64, 16}, {5, 8}};
    for (const auto& r : requests)
    {
        uint8_t* p = static_cast<uint8_t*>(allocator.Allocate(r.size, r.alignment));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % r.alignment, 0u) << r.size;
        const ChainedAllocator::Block* last = allocator.GetLastBlock();
        EXPECT_GE(p, last->dataStart);
        EXPECT_LE(p + r.size, last->dataStart + last->capacity) << r.size;
        // Only an end inside the current block bounds the next request: an
        // earlier block may lie anywhere in the heap.
        if (previousEnd != nullptr && previousEnd > last->dataStart && previousEnd <= last->dataStart + last->capacity)
        {
            EXPECT_GE(p, previousEnd);
        }
        previousEnd = p + r.size;
    }
}

TEST(ChainedAllocatorTests, ReserveChainsBlocksOfTheirCapacity)
{
    ChainedAllocator allocator(4096);
    // Reserving nothing succeeds and creates no block.
    EXPECT_TRUE(allocator.Reserve(0));
    EXPECT_EQ(allocator.GetFirstBlock(), nullptr);

    EXPECT_TRUE(allocator.Reserve(100));
    ASSERT_EQ(CountBlocks(allocator), 1);
    // The first block takes exactly the reserved size, even below the block size.
    EXPECT_EQ(allocator.GetFirstBlock()->capacity, 100u);
    EXPECT_EQ(allocator.GetCurrent(), allocator.GetFirstBlock()->dataStart);

    EXPECT_TRUE(allocator.Reserve(5000));
    // Reserve chains a block although the first one is still unused, and moves the cursor there.
    ASSERT_EQ(CountBlocks(allocator), 2);
    EXPECT_EQ(allocator.GetLastBlock()->capacity, 5000u);
    EXPECT_EQ(allocator.GetFirstBlock()->next, allocator.GetLastBlock());
    EXPECT_EQ(allocator.GetCurrent(), allocator.GetLastBlock()->dataStart);

    // A later block smaller than the block size gets the block size.
    EXPECT_TRUE(allocator.Reserve(10));
    EXPECT_EQ(allocator.GetLastBlock()->capacity, 4096u);

    // The reserved room serves what follows without another block.
    uint8_t* p = static_cast<uint8_t*>(allocator.Allocate(4096, 1));
    EXPECT_EQ(p, allocator.GetLastBlock()->dataStart);
    EXPECT_EQ(CountBlocks(allocator), 3);
}

TEST(ChainedAllocatorTests, AFailingHeapLeavesTheChain)
{
    ChainedAllocator allocator(4096);
    ASSERT_TRUE(allocator.Reserve(100));
    const ChainedAllocator::Block* first = allocator.GetFirstBlock();
    uint8_t* current = allocator.GetCurrent();
    // For the first two sizes the block overhead wraps around: SIZE_MAX - 20 + 39 would become 18,
    // a tiny block for a huge request. SIZE_MAX / 2 doesn't wrap, but is more than a heap can
    // supply.
    const size_t refused[] = {SIZE_MAX, SIZE_MAX - 20, SIZE_MAX / 2};
    for (size_t size : refused)
    {
        LogCapture quiet;
        EXPECT_FALSE(allocator.Reserve(size)) << size;
        EXPECT_EQ(allocator.Allocate(size, 16), nullptr) << size;
        // First block, last block, link and cursor are all as before, so earlier allocations stay
        // reachable and the allocator can still be used.
        EXPECT_EQ(allocator.GetFirstBlock(), first);
        EXPECT_EQ(allocator.GetLastBlock(), first);
        EXPECT_EQ(first->next, nullptr);
        EXPECT_EQ(allocator.GetCurrent(), current);
    }
}

// A loader reserves exactly what its records take: aligned requests that fit
// the reserved room stay in its one block, so their offsets can link.
TEST(ChainedAllocatorTests, AnExactReservationHoldsAlignedRequestsThatFitIt)
{
    ChainedAllocator allocator(4096);
    ASSERT_TRUE(allocator.Reserve(96));
    const ChainedAllocator::Block* reserved = allocator.GetFirstBlock();
    uint8_t* first = static_cast<uint8_t*>(allocator.Allocate(48, 16));
    // Exactly 48 bytes are left and the cursor is already aligned. Asking for worst-case padding
    // here, 48 + 15, would needlessly chain a second block.
    uint8_t* second = static_cast<uint8_t*>(allocator.Allocate(48, 16));
    EXPECT_EQ(first, reserved->dataStart);
    EXPECT_EQ(second, first + 48);
    EXPECT_EQ(CountBlocks(allocator), 1);
    // One byte more than the room left takes a block of its own.
    ASSERT_NE(allocator.Allocate(1, 1), nullptr);
    EXPECT_EQ(CountBlocks(allocator), 2);
}

TEST(ChainedAllocatorTests, TheBlocksAfterAMarkAreMeasuredAndGivenBack)
{
    ChainedAllocator allocator(64);
    ASSERT_NE(allocator.Allocate(8, 4), nullptr);
    // The mark remembers the cursor 8 bytes into the first block. Only blocks chained later are
    // counted, so both measures start at 0.
    const ChainedAllocator::Mark mark = allocator.GetMark();
    EXPECT_EQ(0u, allocator.BlocksSince(mark));
    EXPECT_EQ(0u, allocator.BytesSince(mark));

    // A later block gets at least the block size, so this one holds 64 bytes, not 40. Of the last
    // block only the 32 used bytes count.
    ASSERT_TRUE(allocator.Reserve(40));
    ASSERT_NE(allocator.Allocate(32, 4), nullptr);
    EXPECT_EQ(1u, allocator.BlocksSince(mark));
    EXPECT_EQ(32u, allocator.BytesSince(mark));
    // Beyond the reserved block: its whole capacity counts, so the measure
    // holds at least what went in.
    ASSERT_NE(allocator.Allocate(40, 4), nullptr);
    EXPECT_EQ(2u, allocator.BlocksSince(mark));
    EXPECT_EQ(64u + 40u, allocator.BytesSince(mark));

    // Frees the two later blocks and puts the cursor back, so the next request receives the very
    // address the mark held. Pointers handed out after the mark are dead from here.
    allocator.ReleaseSince(mark);
    EXPECT_EQ(1, CountBlocks(allocator));
    EXPECT_EQ(nullptr, allocator.GetFirstBlock()->next);
    EXPECT_EQ(mark.current, allocator.GetCurrent());
    EXPECT_EQ(mark.current, allocator.Allocate(4, 4));

    // From an empty chain everything goes.
    ChainedAllocator empty(64);
    // A mark can be taken before the first block exists; releasing to it empties the chain.
    const ChainedAllocator::Mark start = empty.GetMark();
    ASSERT_NE(empty.Allocate(40, 4), nullptr);
    EXPECT_EQ(1u, empty.BlocksSince(start));
    empty.ReleaseSince(start);
    EXPECT_EQ(nullptr, empty.GetFirstBlock());
    EXPECT_EQ(nullptr, empty.GetLastBlock());
}
