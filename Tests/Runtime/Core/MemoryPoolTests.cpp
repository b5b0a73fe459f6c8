/*
 * Checks how MemoryPool cuts its large allocations, the bubbles, into equal blocks, and how it
 * reuses, refuses and releases them. Free blocks are used up before another bubble is added, and
 * freeing single blocks keeps their bubble, so bubble counts carry over between the steps of a
 * test. The release tests compare the allocation count of the shared kMemPoolAlloc allocator
 * before and after, so they need nothing else to allocate from it meanwhile.
 */
#include "Runtime/Core/MemoryPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Tests/Support/LogCapture.h"

TEST(MemoryPoolTests, BubbleSizeAndBlockCountFollowTheBlockSize)
{
    // Bubbles are rounded up to a multiple of 4096 bytes that holds at least one block, and blocks
    // are at least 8 bytes. For 12/5000 the bubble becomes 8192 bytes, and 8192 / 12 gives 682
    // whole blocks with 8 bytes left over.
    const struct { size_t block, bubble, bubbleBytes, blocks, blockBytes; } cases[] = {
        {12, 5000, 8192, 682, 12},
        {32, 16384, 16384, 512, 32},
        {5000, 4096, 8192, 1, 5000},
        {2, 100, 4096, 512, 8},
        {16, 0, 4096, 256, 16},
    };
    for (const auto& c : cases)
    {
        MemoryPool pool(c.block, c.bubble);
        EXPECT_EQ(c.bubbleBytes, pool.GetBubbleSize()) << c.block << "/" << c.bubble;
        EXPECT_EQ(c.blocks, pool.GetBlocksPerBubble()) << c.block << "/" << c.bubble;
        EXPECT_EQ(c.blockBytes, pool.GetBlockSize()) << c.block << "/" << c.bubble;
    }
}

// Each block filled whole with its own byte: an overlap or a block past its
// bubble shows as a changed byte (and under AddressSanitizer as an overflow).
static void ExpectDisjointBlocks(MemoryPool& pool, size_t count, size_t expectedBubbles)
{
    std::vector<unsigned char*> blocks;
    for (size_t i = 0; i < count; ++i)
    {
        unsigned char* block = static_cast<unsigned char*>(pool.AllocateBlock());
        ASSERT_NE(nullptr, block) << i;
        // The pattern repeats only after 256 blocks, so neighbouring blocks get different bytes.
        memset(block, static_cast<int>(i & 0xFF), pool.GetBlockSize());
        blocks.push_back(block);
    }
    EXPECT_EQ(expectedBubbles, pool.GetBubbleCount());
    // Checked in a second pass, after every block is filled, so that a later fill reaching into an
    // earlier block is noticed.
    for (size_t i = 0; i < count; ++i)
    {
        for (size_t b = 0; b < pool.GetBlockSize(); ++b)
            ASSERT_EQ(i & 0xFF, blocks[i][b]) << "block " << i << " byte " << b;
    }
    for (unsigned char* block : blocks)
        pool.Deallocate(block);
}

TEST(MemoryPoolTests, BlocksOfAFullBubbleAreDisjointAndTheNextOneAddsABubble)
{
    MemoryPool pool(12, 5000);
    ExpectDisjointBlocks(pool, 682, 1);
    // The first call freed its 682 blocks but the bubble stayed, so these are handed out again and
    // only the 683rd needs a second bubble.
    ExpectDisjointBlocks(pool, 683, 2);
}

TEST(MemoryPoolTests, BlockLargerThanTheRequestedBubbleGetsABubbleOfItsOwn)
{
    MemoryPool pool(5000, 4096);
    ExpectDisjointBlocks(pool, 3, 3);
}

TEST(MemoryPoolTests, FreshBubbleHandsOutBlocksInAddressOrderAndReusesTheLastFreed)
{
    MemoryPool pool(32, 16384);
    char* first = static_cast<char*>(pool.AllocateBlock());
    char* second = static_cast<char*>(pool.AllocateBlock());
    char* third = static_cast<char*>(pool.AllocateBlock());
    EXPECT_EQ(first + 32, second);
    EXPECT_EQ(second + 32, third);
    // Freed blocks come back last in, first out: third, then first. Only then does the pool go on
    // to the untouched block behind third.
    pool.Deallocate(first);
    pool.Deallocate(third);
    EXPECT_EQ(third, pool.AllocateBlock());
    EXPECT_EQ(first, pool.AllocateBlock());
    EXPECT_EQ(third + 32, pool.AllocateBlock());
    pool.Deallocate(nullptr);
    EXPECT_EQ(1u, pool.GetBubbleCount());
}

TEST(MemoryPoolTests, BubblesAreAlignedAsAsked)
{
    MemoryPool pool(24, 4096, kMemPoolAlloc, 64);
    for (int i = 0; i < 3; ++i)
    {
        // Dropping the bubble makes the next block the first of a new one. Only that block is sure
        // to lie on the 64-byte boundary, as the 24-byte blocks after it do not keep to it.
        pool.DeallocateAll();
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pool.AllocateBlock()) % 64);
    }
}

TEST(MemoryPoolTests, RequestLargerThanTheBlockIsRefusedWithItsSizes)
{
    MemoryPool pool(12, 4096);
    LogCapture log;
    EXPECT_EQ(nullptr, pool.Allocate(13));
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("requested larger amount than block size! requested: 13, blocksize: 12", log.Entries()[0].message);
    EXPECT_EQ(kLogModeError, log.Entries()[0].mode);
    // The refusal comes before any bubble is made; a request of exactly 12 bytes still succeeds
    // afterwards.
    EXPECT_EQ(0u, pool.GetBubbleCount());
    EXPECT_NE(nullptr, pool.Allocate(12));
}

TEST(MemoryPoolTests, BubbleThatCannotBeAllocatedLeavesThePoolAsItWas)
{
    // Asks for 8 GiB bubbles and counts on the allocator to refuse them. The shift needs a 64-bit
    // size_t.
    MemoryPool pool(16, size_t(1) << 33);
    LogCapture log;
    EXPECT_EQ(nullptr, pool.AllocateBlock());
    EXPECT_EQ(1u, log.CountContaining("out of memory!"));
    EXPECT_EQ(0u, pool.GetBubbleCount());
}

TEST(MemoryPoolTests, NoNewBubblesMeansNullOnceTheFreeBlocksRunOut)
{
    MemoryPool pool(2048, 4096);
    void* a = pool.AllocateBlock();
    void* b = pool.AllocateBlock();
    ASSERT_NE(nullptr, b);
    // Both 2048-byte blocks of the only bubble are in use by now, so the next request would need a
    // new one. Null is then an ordinary answer and logs nothing.
    pool.SetAllowNewBubbles(false);
    LogCapture log;
    EXPECT_EQ(nullptr, pool.AllocateBlock());
    EXPECT_EQ(0u, log.Count());
    pool.Deallocate(a);
    EXPECT_EQ(a, pool.AllocateBlock());
}

TEST(MemoryPoolTests, DeallocateAllReturnsEveryBubble)
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemPoolAlloc);
    const size_t before = allocator->GetNumberOfAllocations();
    {
        MemoryPool pool(64, 4096);
        for (int i = 0; i < 200; ++i)
            pool.AllocateBlock();
        // A 4096-byte bubble holds 64 blocks of 64 bytes; three bubbles give 192, so 200 blocks
        // take a fourth.
        EXPECT_EQ(4u, pool.GetBubbleCount());
        EXPECT_LT(before, allocator->GetNumberOfAllocations());
        pool.DeallocateAll();
        EXPECT_EQ(0u, pool.GetBubbleCount());
        EXPECT_EQ(before, allocator->GetNumberOfAllocations());
        // The pool stays usable after DeallocateAll. This block's bubble is left for the
        // destructor to free, which the count after the scope checks.
        EXPECT_NE(nullptr, pool.AllocateBlock());
    }
    EXPECT_EQ(before, allocator->GetNumberOfAllocations());
}

TEST(MemoryPoolTests, RegistryFreesItsPoolsAtCleanup)
{
    // This program never runs the runtime initialise table; drive the
    // registry's two entries directly.
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemPoolAlloc);
    const size_t before = allocator->GetNumberOfAllocations();
    InitializeMemoryPoolRegistry();
    for (int i = 0; i < 3; ++i)
    {
        MemoryPool* pool = KEMRA_NEW(MemoryPool, kMemPoolAlloc)(32, 32768);
        pool->AllocateBlock();
        // The registry takes over the pool: the test never deletes it, and cleanup has to free
        // both the pool object and its bubble for the count to return to its start.
        RegisterMemoryPool(pool);
    }
    EXPECT_EQ(3u, GetRegisteredMemoryPoolCount());
    CleanupMemoryPoolRegistry();
    EXPECT_EQ(0u, GetRegisteredMemoryPoolCount());
    EXPECT_EQ(before, allocator->GetNumberOfAllocations());
}
