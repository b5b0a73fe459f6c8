/*
 * Checks an allocator that hands out memory from a limited number of fixed-size blocks and sends
 * what does not fit to the overflow allocator. Allocations advance through a block, and its space
 * comes back only when everything in it has been freed, on whichever thread. The tests size their
 * requests to land just inside or outside a block, then read the block and overflow counts to see
 * where the memory came from. Several of them fill memory with patterns to show that live
 * allocations do not overlap, and capture the log to check what is reported.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/ThreadsafeLinearAllocator.h"
#include "Tests/Support/LogCapture.h"

TEST(ThreadsafeLinearAllocatorTests, RequestsThatCannotFitGoToTempOverflow)
{
    ThreadsafeLinearAllocator allocator(262144, 64, "test");
    BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
    // The largest request that fits at alignment 16: 262116 + 16 + 11 = 262143, one below the
    // block size.
    void* fits = allocator.Allocate(262144 - 16 - 12, 16);
    ASSERT_NE(fits, nullptr);
    EXPECT_FALSE(overflow->Contains(fits));
    EXPECT_EQ(allocator.GetOverflowCount(), 0);
    allocator.Deallocate(fits);

    for (size_t alignment : {size_t(16), size_t(64)})
    {
        // One byte more than fits: size + alignment + 11 is exactly 262144, for both alignments.
        // Even an empty block cannot take it.
        void* boundary = allocator.Allocate(262144 - alignment - 11, alignment);
        ASSERT_NE(boundary, nullptr);
        EXPECT_TRUE(IsAligned(boundary, alignment));
        EXPECT_EQ(allocator.GetOverflowCount(), 1);
        // The memory lives in the overflow allocator, yet this allocator still answers for it:
        // Contains, GetPtrSize and Deallocate must recognise the pointer.
        EXPECT_TRUE(allocator.Contains(boundary));
        EXPECT_EQ(allocator.GetPtrSize(boundary), 262144 - alignment - 11);
        allocator.Deallocate(boundary);
        EXPECT_EQ(allocator.GetOverflowCount(), 0);
    }
}

TEST(ThreadsafeLinearAllocatorTests, NoBlockBeyondTheMaximumIsCreated)
{
    ThreadsafeLinearAllocator allocator(4096, 2, "test");
    std::vector<void*> blocks;
    // Each allocation is counted as 1000 + 16 + 11 = 1027 bytes. Three fit in 4096, as a fourth
    // would need 4108, so two blocks take six.
    for (int i = 0; i < 2 * (4096 / (1000 + 16 + 11)); ++i)
        blocks.push_back(allocator.Allocate(1000, 16));
    EXPECT_EQ(allocator.GetBlockCount(), 2);
    EXPECT_EQ(allocator.GetOverflowCount(), 0);
    void* extra = allocator.Allocate(1000, 16);
    EXPECT_EQ(allocator.GetBlockCount(), 2);
    EXPECT_EQ(allocator.GetOverflowCount(), 1);
    // The reserved size covers the two blocks and leaves the overflow memory out.
    EXPECT_EQ(allocator.GetReservedMemorySize(), 2u * 4096u);
    // The overflow allocation stays alive on purpose, so the count of 1 below still stands for it
    // alone.
    for (void* ptr : blocks)
        allocator.Deallocate(ptr);
    // A drained block is current again.
    void* again = allocator.Allocate(1000, 16);
    EXPECT_EQ(allocator.GetOverflowCount(), 1);
    EXPECT_EQ(allocator.GetBlockCount(), 2);
    allocator.Deallocate(again);
    allocator.Deallocate(extra);
    EXPECT_EQ(allocator.GetOverflowCount(), 0);
}

TEST(ThreadsafeLinearAllocatorTests, ForeignPointerIsLoggedAndIgnored)
{
    ThreadsafeLinearAllocator allocator(4096, 2, "test");
    void* mine = allocator.Allocate(64, 16);
    void* foreign = KEMRA_MALLOC(kMemDefault, 64);
    size_t used = allocator.GetAllocatedMemorySize();
    LogCapture capture;
    EXPECT_FALSE(allocator.TryDeallocate(foreign));
    allocator.Deallocate(foreign);
    // One message after two calls: TryDeallocate refuses a foreign pointer silently, and only
    // Deallocate logs it.
    EXPECT_EQ(capture.CountContaining("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!"), 1u);
    EXPECT_EQ(capture.Entries()[0].mode, 1);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), used);
    // The refused pointer still belongs to its own allocator, so it can be freed there normally.
    EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemDefault)->Contains(foreign));
    KEMRA_FREE(kMemDefault, foreign);
    allocator.Deallocate(mine);
    // Freeing the same pointer twice is treated like a foreign pointer, which takes the count from
    // 1 to 2.
    allocator.Deallocate(mine);
    EXPECT_EQ(capture.CountContaining("Invalid memory pointer"), 2u);
}

TEST(ThreadsafeLinearAllocatorTests, CleanupReportsRemainingAllocations)
{
    ThreadsafeLinearAllocator allocator(4096, 2, "test");
    void* ptr = allocator.Allocate(64, 16);
    {
        LogCapture capture;
        // With false a live allocation is no reason to complain; the leak check runs with true.
        allocator.FrameMaintenance(false);
        EXPECT_EQ(capture.Count(), 0u);
        allocator.FrameMaintenance(true);
        EXPECT_TRUE(capture.Contains("There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance"));
    }
    allocator.Deallocate(ptr);
    LogCapture capture;
    allocator.FrameMaintenance(true);
    EXPECT_EQ(capture.Count(), 0u);
}

TEST(ThreadsafeLinearAllocatorTests, ReallocateKeepsAFittingBlock)
{
    ThreadsafeLinearAllocator allocator(4096, 2, "test");
    char* ptr = static_cast<char*>(allocator.Allocate(100, 16));
    memset(ptr, 'x', 100);
    // Shrinking keeps the pointer, as the 50 bytes fit in the space already held.
    EXPECT_EQ(allocator.Reallocate(ptr, 50, 16), ptr);
    char* moved = static_cast<char*>(allocator.Reallocate(ptr, 200, 16));
    EXPECT_NE(moved, ptr);
    // Byte 99 survives although the size was cut to 50 in between, so shrinking in place must not
    // reduce what a later move copies.
    EXPECT_EQ(moved[99], 'x');
    allocator.Deallocate(moved);
}

TEST(ThreadsafeLinearAllocatorTests, ConcurrentThreadsNeverShareSpace)
{
    // Small blocks and only two of them force constant recycling.
    ThreadsafeLinearAllocator allocator(4096, 2, "test");
    std::atomic<int> corrupted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&, t] {
            GetMemoryManager().ThreadInitialize();
            for (int round = 0; round < 3000; ++round)
            {
                // Sizes run from 16 to 415 and vary with round and thread, so the threads do not
                // fill their blocks in step.
                size_t size = 16 + (round * 37 + t * 11) % 400;
                unsigned char* ptrs[3];
                for (int k = 0; k < 3; ++k)
                {
                    ptrs[k] = static_cast<unsigned char*>(allocator.Allocate(size, 16));
                    // The byte is unique to thread and slot, for example 0x72 for thread 7 and
                    // slot 2, so a mix-up among a thread's own three allocations shows as well as
                    // one between threads.
                    memset(ptrs[k], (t << 4) | k, size);
                }
                // Checking starts after all three are filled; otherwise a later fill that ran over
                // an earlier allocation would go unseen.
                for (int k = 0; k < 3; ++k)
                {
                    for (size_t i = 0; i < size; ++i)
                    {
                        if (ptrs[k][i] != (unsigned char)((t << 4) | k))
                        {
                            corrupted.fetch_add(1);
                            break;
                        }
                    }
                    allocator.Deallocate(ptrs[k]);
                }
            }
            GetMemoryManager().ThreadCleanup();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(corrupted.load(), 0);
    // Requests may have overflowed while both blocks were busy. This checks that those were given
    // back too.
    EXPECT_EQ(allocator.GetOverflowCount(), 0);
}

TEST(ThreadsafeLinearAllocatorTests, BlocksFreedOnAnotherThreadAreReused)
{
    // Job threads hand temporary memory to each other: a block emptied by
    // frees on another thread than its owner's must come back, or every
    // round would take a new block until all are gone.
    ThreadsafeLinearAllocator allocator(4096, 4, "test");
    for (int round = 0; round < 200; ++round)
    {
        std::vector<void*> handed;
        std::thread producer([&] {
            // Seven allocations of 500 + 16 + 11 bytes fit in one block, so twelve need two.
            // Without reuse the four blocks would be used up after two rounds.
            for (int i = 0; i < 12; ++i)
                handed.push_back(allocator.Allocate(500, 16));
        });
        // Joining first means the vector is never touched by two threads at once, so it needs no
        // lock.
        producer.join();
        ASSERT_EQ(allocator.GetOverflowCount(), 0) << "round " << round;
        std::thread consumer([&] {
            for (void* ptr : handed)
                allocator.Deallocate(ptr);
        });
        consumer.join();
    }
    EXPECT_LE(allocator.GetBlockCount(), 4);
    EXPECT_EQ(allocator.GetOverflowCount(), 0);
    LogCapture capture;
    allocator.FrameMaintenance(true);
    EXPECT_EQ(capture.Count(), 0u);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
}

TEST(ThreadsafeLinearAllocatorTests, OwnerAndOtherThreadsFreeOneBlockAtOnce)
{
    ThreadsafeLinearAllocator allocator(262144, 8, "test");
    std::atomic<int> corrupted{0};
    for (int round = 0; round < 50; ++round)
    {
        // Odd allocations are freed by this thread and even ones by the other. Neighbours in the
        // block are thus released from both sides at the same time.
        std::vector<unsigned char*> mine, theirs;
        for (int i = 0; i < 200; ++i)
        {
            auto* ptr = static_cast<unsigned char*>(allocator.Allocate(64, 16));
            memset(ptr, i & 0xFF, 64);
            (i % 2 ? mine : theirs).push_back(ptr);
        }
        std::thread other([&] {
            for (unsigned char* ptr : theirs)
                allocator.Deallocate(ptr);
        });
        for (unsigned char* ptr : mine)
        {
            // Each allocation of a round has its own fill value, so a neighbour writing over one
            // end makes the first and last byte differ.
            if (ptr[63] != ptr[0])
                corrupted.fetch_add(1);
            allocator.Deallocate(ptr);
        }
        other.join();
    }
    EXPECT_EQ(corrupted.load(), 0);
    LogCapture capture;
    allocator.FrameMaintenance(true);
    EXPECT_EQ(capture.Count(), 0u);
    // The 10,000 allocations need at least 640,000 bytes, more than two blocks hold, so the count
    // stays this low only if drained blocks are reused.
    EXPECT_LE(allocator.GetBlockCount(), 2);
}

// The owner's block starts again from its beginning once nothing in it is
// live, counting frees by other threads, and not before.
TEST(ThreadsafeLinearAllocatorTests, ADrainedOwnBlockStartsAgainFromItsBeginning)
{
    ThreadsafeLinearAllocator allocator(4096, 2, "test");
    char* first = static_cast<char*>(allocator.Allocate(100, 16));
    char* second = static_cast<char*>(allocator.Allocate(100, 16));
    allocator.Deallocate(second);
    char* third = static_cast<char*>(allocator.Allocate(100, 16));
    // The space of the freed allocation is not handed out again while the first one is live; the
    // block just moves on.
    EXPECT_GT(third, second);
    allocator.Deallocate(first);
    allocator.Deallocate(third);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);

    char* again = static_cast<char*>(allocator.Allocate(100, 16));
    EXPECT_EQ(again, first);
    char* mine = static_cast<char*>(allocator.Allocate(100, 16));
    // The free happens on a short-lived thread. The block still holds one allocation, so it must
    // not start over yet.
    std::thread([&] { allocator.Deallocate(again); }).join();
    EXPECT_GT(allocator.GetAllocatedMemorySize(), 0u);
    allocator.Deallocate(mine);
    void* last = allocator.Allocate(100, 16);
    // Back at the beginning, which requires that the free from the other thread was counted
    // together with the owner's.
    EXPECT_EQ(last, first);
    EXPECT_EQ(allocator.GetBlockCount(), 1);
    allocator.Deallocate(last);
}
