#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/KemraDefaultAllocator.h"
#include "Runtime/Core/LowLevelAllocator.h"
#include "Runtime/Core/MemoryManager.h"

typedef KemraDefaultAllocator<LowLevelAllocator> DefaultAllocator;

TEST(KemraDefaultAllocatorTests, FirstBlockAddsTheBitmapPathAndFreeingReturnsIt)
{
    DefaultAllocator allocator("test");
    void* ptr = allocator.Allocate(100, 16);
    ASSERT_NE(ptr, nullptr);
    EXPECT_EQ(allocator.GetBookKeepingMemorySize(), 6508u + 23u);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 100u);
    EXPECT_EQ(allocator.GetReservedMemorySize(), 100u + 23u);
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 1u);
    EXPECT_TRUE(allocator.Contains(ptr));
    EXPECT_FALSE(allocator.Contains(static_cast<char*>(ptr) + 16));
    allocator.Deallocate(ptr);
    EXPECT_EQ(allocator.GetBookKeepingMemorySize(), 0u);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(allocator.GetReservedMemorySize(), 0u);
    EXPECT_EQ(allocator.GetPeakAllocatedMemorySize(), 100u);
    EXPECT_FALSE(allocator.Contains(ptr));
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
