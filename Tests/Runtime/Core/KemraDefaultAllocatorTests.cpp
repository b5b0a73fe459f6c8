#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/IphoneNewLabelAllocator.h"
#include "Runtime/Core/KemraDefaultAllocator.h"
#include "Runtime/Core/LowLevelAllocator.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/SmallBlockPool.h"

typedef KemraDefaultAllocator<LowLevelAllocator> DefaultAllocator;

// A first block's bookkeeping is its header, plus the pointer bitmap's path
// for a block past the pool's sizes (a pool block is marked in its slab
// instead, where the pools serve: not under AddressSanitizer); freeing the
// block gives all of it back.
TEST(KemraDefaultAllocatorTests, AFirstBlockCountsItsBookkeepingAndFreeingReturnsIt)
{
    struct Case
    {
        size_t size;
        size_t bookkeeping;
    };
    for (const Case& block : {Case{1000, 6508 + 23}, Case{100, kSmallBlockPoolsServe ? 23 : 6508 + 23}})
    {
        SCOPED_TRACE(block.size);
        DefaultAllocator allocator("test");
        void* ptr = allocator.Allocate(block.size, 16);
        ASSERT_NE(ptr, nullptr);
        EXPECT_EQ(allocator.GetBookKeepingMemorySize(), block.bookkeeping);
        EXPECT_EQ(allocator.GetAllocatedMemorySize(), block.size);
        EXPECT_EQ(allocator.GetReservedMemorySize(), block.size + 23u);
        EXPECT_EQ(allocator.GetNumberOfAllocations(), 1u);
        EXPECT_TRUE(allocator.Contains(ptr));
        EXPECT_FALSE(allocator.Contains(static_cast<char*>(ptr) + 16));
        allocator.Deallocate(ptr);
        EXPECT_EQ(allocator.GetBookKeepingMemorySize(), 0u);
        EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
        EXPECT_EQ(allocator.GetReservedMemorySize(), 0u);
        EXPECT_EQ(allocator.GetNumberOfAllocations(), 0u);
        EXPECT_EQ(allocator.GetPeakAllocatedMemorySize(), block.size);
        EXPECT_FALSE(allocator.Contains(ptr));
    }
}

// Pointers that are not live blocks of the allocator, of either kind, are
// neither contained nor freed, and leave the counters alone: foreign ones
// (the stack, the system heap), interior ones, freed ones.
TEST(KemraDefaultAllocatorTests, ForeignInteriorAndFreedPointersAreRefused)
{
    DefaultAllocator allocator("test");
    char* small = static_cast<char*>(allocator.Allocate(64, 16));
    char* large = static_cast<char*>(allocator.Allocate(4000, 16));
    char* freedSmall = static_cast<char*>(allocator.Allocate(48, 16));
    char* freedLarge = static_cast<char*>(allocator.Allocate(3000, 16));
    ASSERT_TRUE(small != nullptr && large != nullptr && freedSmall != nullptr && freedLarge != nullptr);
    ASSERT_TRUE(allocator.TryDeallocate(freedSmall));
    ASSERT_TRUE(allocator.TryDeallocate(freedLarge));
    char local[32] = {};
    void* system = malloc(64);
    const void* refused[] = {local, system, small + 16, small + 8, small + 64, large + 16, large + 4000, freedSmall, freedLarge};
    for (const void* ptr : refused)
    {
        EXPECT_FALSE(allocator.Contains(ptr)) << ptr;
        EXPECT_FALSE(allocator.TryDeallocate(const_cast<void*>(ptr))) << ptr;
        EXPECT_EQ(allocator.Reallocate(const_cast<void*>(ptr), 32, 16), nullptr) << ptr;
    }
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 2u);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 64u + 4000u);
    EXPECT_TRUE(allocator.Contains(small));
    EXPECT_TRUE(allocator.Contains(large));
    free(system);
    allocator.Deallocate(small);
    allocator.Deallocate(large);
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 0u);
    EXPECT_EQ(allocator.GetBookKeepingMemorySize(), 0u);
}

TEST(KemraDefaultAllocatorTests, ForeignAndHighAddressesAreNotContained)
{
    DefaultAllocator allocator("test");
    void* ptr = allocator.Allocate(8, 16);
    int local = 0;
    EXPECT_FALSE(allocator.Contains(&local));
    EXPECT_FALSE(allocator.Contains(reinterpret_cast<void*>(uintptr_t(1) << 50 | reinterpret_cast<uintptr_t>(ptr))));
    EXPECT_FALSE(allocator.TryDeallocate(&local));
    allocator.Deallocate(ptr);
}

TEST(KemraDefaultAllocatorTests, DataSurvivesReallocationsThatChangeThePadding)
{
    DefaultAllocator allocator("test");
    const size_t alignments[] = {16, 4096, 64, 16, 256, 32};
    size_t size = 40;
    unsigned char* ptr = static_cast<unsigned char*>(allocator.Allocate(size, 16));
    for (size_t i = 0; i < size; ++i)
        ptr[i] = (unsigned char)(i * 7);
    for (size_t alignment : alignments)
    {
        size_t newSize = size * 3;
        ptr = static_cast<unsigned char*>(allocator.Reallocate(ptr, newSize, alignment));
        ASSERT_NE(ptr, nullptr);
        ASSERT_TRUE(IsAligned(ptr, alignment));
        for (size_t i = 0; i < size; ++i)
            ASSERT_EQ(ptr[i], (unsigned char)(i * 7)) << alignment;
        for (size_t i = size; i < newSize; ++i)
            ptr[i] = (unsigned char)(i * 7);
        size = newSize;
        EXPECT_EQ(allocator.GetPtrSize(ptr), size);
        EXPECT_EQ(allocator.GetNumberOfAllocations(), 1u);
        EXPECT_TRUE(allocator.Contains(ptr));
    }
    allocator.Deallocate(ptr);
    EXPECT_EQ(allocator.GetBookKeepingMemorySize(), 0u);
}

TEST(KemraDefaultAllocatorTests, FailedReallocationKeepsTheOldBlock)
{
    DefaultAllocator allocator("test");
    char* ptr = static_cast<char*>(allocator.Allocate(64, 16));
    strcpy(ptr, "still here");
    LowLevelAllocator::FailNextAllocations(1);
    EXPECT_EQ(allocator.Reallocate(ptr, 1 << 20, 16), nullptr);
    EXPECT_TRUE(allocator.Contains(ptr));
    EXPECT_STREQ(ptr, "still here");
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 64u);
    allocator.Deallocate(ptr);
}

TEST(KemraDefaultAllocatorTests, ConcurrentReallocationKeepsEveryLiveBlockMarked)
{
    DefaultAllocator allocator("test");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&, t] {
            void* live[16] = {};
            for (int round = 0; round < 2000; ++round)
            {
                int slot = (round * 7 + t) % 16;
                size_t size = 16 + ((round * 131 + t * 17) % 700);
                if (live[slot] == nullptr)
                    live[slot] = allocator.Allocate(size, 16);
                else if (round % 3 == 0)
                {
                    allocator.Deallocate(live[slot]);
                    live[slot] = nullptr;
                }
                else
                    live[slot] = allocator.Reallocate(live[slot], size, round % 5 == 0 ? 64 : 16);
                for (void* ptr : live)
                {
                    if (ptr != nullptr && !allocator.Contains(ptr))
                        failures.fetch_add(1);
                }
            }
            for (void* ptr : live)
                allocator.Deallocate(ptr);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 0u);
    EXPECT_EQ(allocator.GetBookKeepingMemorySize(), 0u);
}

TEST(KemraDefaultAllocatorTests, TheLockIsHeldUntilItsOwnersLastUnlock)
{
    AllocatorLock lock;
    lock.Lock();
    lock.Lock();
    std::atomic<bool> taken{false};
    std::thread other([&] {
        lock.Lock();
        taken.store(true);
        lock.Unlock();
    });
    lock.Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(taken.load());
    lock.Unlock();
    other.join();
    EXPECT_TRUE(taken.load());
}

TEST(KemraDefaultAllocatorTests, TryLockTakesOnlyAFreeLock)
{
    AllocatorLock lock;
    ASSERT_TRUE(lock.TryLock());
    // Not even its owner takes it again this way: that is Lock's to do.
    EXPECT_FALSE(lock.TryLock());
    bool tookHeld = true;
    std::thread([&] { tookHeld = lock.TryLock(); }).join();
    EXPECT_FALSE(tookHeld);
    lock.UnlockTried();
    bool tookFree = false;
    std::thread([&] {
        tookFree = lock.TryLock();
        if (tookFree)
            lock.UnlockTried();
    }).join();
    EXPECT_TRUE(tookFree);
    // Released, it is Lock's again, for this thread and, after, for another.
    lock.Lock();
    lock.Lock();
    lock.Unlock();
    EXPECT_FALSE(lock.TryLock());
    lock.Unlock();
    EXPECT_TRUE(lock.TryLock());
    lock.UnlockTried();
}

// Threads that take the lock now with TryLock, now with Lock, never overlap.
TEST(KemraDefaultAllocatorTests, TryLockAndLockSerialiseThreads)
{
    AllocatorLock lock;
    uint64_t total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&] {
            for (int round = 0; round < 20000;)
            {
                if (lock.TryLock())
                {
                    uint64_t seen = total;
                    total = seen + 1;
                    lock.UnlockTried();
                    ++round;
                    continue;
                }
                AllocatorLockHolder holder(lock);
                uint64_t seen = total;
                total = seen + 1;
                ++round;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(total, 4u * 20000u);
}

TEST(KemraDefaultAllocatorTests, TheLockSerialisesThreadsThatAlsoTakeItAgain)
{
    AllocatorLock lock;
    uint64_t total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&] {
            for (int round = 0; round < 20000; ++round)
            {
                AllocatorLockHolder outer(lock);
                uint64_t seen = total;
                {
                    AllocatorLockHolder inner(lock);
                    total = seen + 1;
                }
                total += 1;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(total, 4u * 20000u * 2u);
}

// Blocks made on one thread and freed on another leave the counters and the
// bitmap as they found them.
TEST(KemraDefaultAllocatorTests, BlocksFreedOnAnotherThreadLeaveNoTrace)
{
    DefaultAllocator allocator("test");
    const size_t sizes[] = {1, 24, 40, 200, 1000, 5000, 70000};
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round)
    {
        std::vector<void*> blocks;
        size_t bytes = 0;
        std::thread maker([&] {
            for (int i = 0; i < 500; ++i)
            {
                const size_t size = sizes[i % 7];
                void* ptr = allocator.Allocate(size, i % 3 == 0 ? 64 : 16);
                ASSERT_NE(ptr, nullptr);
                memset(ptr, i & 0xFF, size);
                blocks.push_back(ptr);
                bytes += size;
            }
        });
        maker.join();
        ASSERT_EQ(allocator.GetNumberOfAllocations(), blocks.size());
        ASSERT_EQ(allocator.GetAllocatedMemorySize(), bytes);
        std::thread freer([&] {
            for (void* ptr : blocks)
            {
                EXPECT_TRUE(allocator.Contains(ptr));
                EXPECT_TRUE(allocator.TryDeallocate(ptr));
            }
        });
        freer.join();
        EXPECT_EQ(allocator.GetNumberOfAllocations(), 0u);
        EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
        EXPECT_EQ(allocator.GetReservedMemorySize(), 0u);
        for (void* ptr : blocks)
            EXPECT_FALSE(allocator.Contains(ptr));
    }
}

// Small blocks come from the pool and the rest from the system heap; both
// kinds answer the same sizes, counters and membership, and a block keeps
// its bytes when a reallocation moves it from one kind to the other.
TEST(KemraDefaultAllocatorTests, PoolAndSystemBlocksAnswerAlike)
{
    struct Case
    {
        size_t size;
        size_t alignment;
        size_t newSize;
        size_t newAlignment;
    };
    const Case cases[] = {
        {1, 16, 512, 16},    // pool to pool, smallest class to largest
        {40, 16, 40, 64},    // pool to system by alignment
        {512, 16, 513, 16},  // pool to system by size
        {513, 16, 24, 16},   // system shrinks where it is
        {100, 64, 100, 16},  // system stays system
        {200, 16, 24, 16},   // pool shrinks into a smaller class
        {0, 16, 16, 16},     // an empty request goes to the system heap
    };
    for (const Case& c : cases)
    {
        DefaultAllocator allocator("test");
        unsigned char* ptr = static_cast<unsigned char*>(allocator.Allocate(c.size, c.alignment));
        ASSERT_NE(ptr, nullptr);
        ASSERT_TRUE(IsAligned(ptr, c.alignment));
        for (size_t i = 0; i < c.size; ++i)
            ptr[i] = (unsigned char)(i * 13 + 1);
        EXPECT_EQ(allocator.GetPtrSize(ptr), c.size);
        EXPECT_EQ(allocator.GetAllocatedMemorySize(), c.size);
        EXPECT_EQ(allocator.GetReservedMemorySize(), c.size + 23u);
        EXPECT_TRUE(allocator.Contains(ptr));

        unsigned char* moved = static_cast<unsigned char*>(allocator.Reallocate(ptr, c.newSize, c.newAlignment));
        ASSERT_NE(moved, nullptr);
        ASSERT_TRUE(IsAligned(moved, c.newAlignment));
        const size_t kept = c.size < c.newSize ? c.size : c.newSize;
        for (size_t i = 0; i < kept; ++i)
            ASSERT_EQ(moved[i], (unsigned char)(i * 13 + 1)) << c.size << " -> " << c.newSize;
        EXPECT_EQ(allocator.GetPtrSize(moved), c.newSize);
        EXPECT_EQ(allocator.GetNumberOfAllocations(), 1u);
        EXPECT_EQ(allocator.GetAllocatedMemorySize(), c.newSize);
        EXPECT_TRUE(allocator.Contains(moved));
        if (moved != ptr)
        {
            EXPECT_FALSE(allocator.Contains(ptr));
        }

        allocator.Deallocate(moved);
        EXPECT_EQ(allocator.GetNumberOfAllocations(), 0u);
        EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
        EXPECT_EQ(allocator.GetReservedMemorySize(), 0u);
        EXPECT_EQ(allocator.GetBookKeepingMemorySize(), 0u);
        EXPECT_FALSE(allocator.Contains(moved));
    }
}

// Blocks made one after the other lie side by side whatever their size, a
// freed block is the next one handed out of its size class, and slabs whose
// blocks are all freed go back to the system but for the current one.
TEST(SmallBlockPoolTests, NeighboursFreeListsAndSlabsGoingBack)
{
    typedef SmallBlockPool<LowLevelAllocator> Pool;
    Pool pool;
    char* first = static_cast<char*>(pool.Allocate(24));
    char* second = static_cast<char*>(pool.Allocate(300));
    char* third = static_cast<char*>(pool.Allocate(1));
    EXPECT_EQ(second - first, 16 + 32);
    EXPECT_EQ(third - second, 16 + 304);
    EXPECT_TRUE(Pool::IsPoolBlock(first));
    EXPECT_TRUE(Pool::IsPoolBlock(third));
    pool.Free(second);
    EXPECT_EQ(pool.Allocate(290), second);
    char* fourth = static_cast<char*>(pool.Allocate(300));
    EXPECT_EQ(fourth - third, 16 + 16);

    std::vector<void*> blocks;
    for (int i = 0; i < 5000; ++i)
    {
        void* block = pool.Allocate(16 + (i * 37) % 497);
        ASSERT_NE(block, nullptr);
        memset(block, 0x5A, 16);
        blocks.push_back(block);
    }
    EXPECT_GT(pool.SlabCount(), 10u);
    // Free every other block first, so that the slabs going back hold blocks
    // on the free lists of many classes.
    for (size_t i = 0; i < blocks.size(); i += 2)
        pool.Free(blocks[i]);
    for (size_t i = 1; i < blocks.size(); i += 2)
        pool.Free(blocks[i]);
    EXPECT_EQ(pool.SlabCount(), 2u);  // the first slab still has live blocks
    for (void* block : {first, second, third, fourth})
        pool.Free(block);
    EXPECT_EQ(pool.SlabCount(), 1u);
    // The lists hold only blocks of the current slab now: taking them all
    // again and more runs on without touching a released slab.
    for (int i = 0; i < 3000; ++i)
        ASSERT_NE(pool.Allocate(64), nullptr);

    LowLevelAllocator::FailNextAllocations(1);
    EXPECT_EQ(pool.Allocate(64), nullptr);
    EXPECT_NE(pool.Allocate(64), nullptr);
}

// With operator new's header the pool keeps each block's size and slab the
// same way, and its blocks are told from the default header's.
TEST(SmallBlockPoolTests, OperatorNewsHeaderKeepsSizesAndSlabs)
{
    typedef SmallBlockPool<LowLevelAllocator, NewDeleteSmallBlockHeader> Pool;
    Pool pool;
    std::vector<void*> blocks;
    std::vector<size_t> sizes;
    for (int i = 0; i < 3000; ++i)
    {
        const size_t size = 1 + (size_t)(i * 37) % 512;
        sizes.push_back(size);
        void* block = pool.Allocate(size);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(Pool::IsPoolBlock(block));
        EXPECT_FALSE(SmallBlockPool<LowLevelAllocator>::IsPoolBlock(block));
        EXPECT_EQ(Pool::BlockSize(block), size);
        memset(block, 0x5A, size);
        blocks.push_back(block);
    }
    EXPECT_GT(pool.SlabCount(), 10u);
    for (size_t i = 0; i < blocks.size(); i += 2)
        pool.Free(blocks[i]);
    // The block freed last heads its class's list; taken again, it carries
    // its new size.
    const size_t last = (blocks.size() - 1) & ~size_t(1);
    const size_t topOfClass = (sizes[last] + 15) & ~size_t(15);
    void* again = pool.Allocate(topOfClass);
    EXPECT_EQ(again, blocks[last]);
    EXPECT_EQ(Pool::BlockSize(again), topOfClass);
    for (size_t i = 1; i < blocks.size(); i += 2)
        pool.Free(blocks[i]);
    pool.Free(again);
    EXPECT_EQ(pool.SlabCount(), 1u);
}

// A pool that marks live blocks answers, for any pointer, whether it is one of
// its live blocks: across many slabs, at the first and last block of a slab,
// for interior, freed and foreign pointers and for released slabs.
TEST(SmallBlockPoolTests, LiveMarksAnswerEveryPointer)
{
    typedef SmallBlockPool<LowLevelAllocator, SizeWordBlockHeader, true> Pool;
    typedef Pool::Ownership Ownership;
    Pool pool;
    std::vector<char*> blocks;
    // The last block of each full slab and the first of the next.
    std::vector<char*> lastOfSlab;
    std::vector<char*> firstOfSlab;
    for (int i = 0; i < 3000; ++i)
    {
        const size_t slabs = pool.SlabCount();
        char* block = static_cast<char*>(pool.Allocate(512));
        ASSERT_NE(block, nullptr);
        if (pool.SlabCount() != slabs && !blocks.empty())
        {
            lastOfSlab.push_back(blocks.back());
            firstOfSlab.push_back(block);
        }
        blocks.push_back(block);
    }
    ASSERT_GT(lastOfSlab.size(), 10u);
    for (char* block : blocks)
    {
        ASSERT_EQ(pool.Owns(block), Ownership::Live);
        EXPECT_EQ(pool.Owns(block + 8), Ownership::NotLive);
        EXPECT_EQ(pool.Owns(block - 16), Ownership::NotLive);
        EXPECT_EQ(pool.Owns(block + 256), Ownership::NotLive);
    }
    for (size_t i = 0; i < lastOfSlab.size(); ++i)
    {
        // The slab ends within a block of the largest class after its last
        // block's bytes; the bytes past the end are not the pool's.
        char* end = lastOfSlab[i] + 512;
        EXPECT_NE(pool.Owns(end), Ownership::Live);
        EXPECT_NE(pool.Owns(end + 16), Ownership::Live);
        EXPECT_EQ(pool.Owns(firstOfSlab[i] - 16), Ownership::NotLive);
    }
    int local = 0;
    void* system = malloc(64);
    EXPECT_EQ(pool.Owns(&local), Ownership::Elsewhere);
    EXPECT_EQ(pool.Owns(system), Ownership::Elsewhere);
    EXPECT_EQ(pool.Owns(nullptr), Ownership::Elsewhere);
    free(system);

    // Freed blocks lose their marks; the first half's slabs go back and are
    // no longer the pool's at all.
    const size_t half = blocks.size() / 2;
    for (size_t i = 0; i < half; ++i)
        pool.Free(blocks[i]);
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        if (i < half)
            ASSERT_NE(pool.Owns(blocks[i]), Ownership::Live) << i;
        else
            ASSERT_EQ(pool.Owns(blocks[i]), Ownership::Live) << i;
    }
    EXPECT_EQ(pool.Owns(blocks[0]), Ownership::Elsewhere);
    // A freed block taken again from its list is live again.
    char* again = static_cast<char*>(pool.Allocate(500));
    EXPECT_EQ(pool.Owns(again), Ownership::Live);
    pool.Free(again);
    EXPECT_NE(pool.Owns(again), Ownership::Live);
    for (size_t i = half; i < blocks.size(); ++i)
        pool.Free(blocks[i]);
    EXPECT_EQ(pool.SlabCount(), 1u);
}
