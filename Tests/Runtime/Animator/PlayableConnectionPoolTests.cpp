/*
 * Exercises the pool that hands out connection blocks, each with an input and an output array, in
 * size classes. The tests acquire, release, grow and trim blocks and compare the allocated and
 * in-use counters with what they did. Some depend on where free blocks wait: a thread keeps a
 * limited number for itself, and the rest go to a stack that other threads can draw from. Each
 * test has its own pool, so counts do not carry over.
 */
#include <algorithm>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animator/PlayableConnectionPool.h"

namespace
{
class PoolTest : public testing::Test
{
protected:
    void SetUp() override { pool.Initialize(); }
    // Each test gives its blocks back before this runs.
    void TearDown() override { pool.Cleanup(); }

    PlayableConnectionPool pool;
};
}

TEST_F(PoolTest, BlocksOfEachClassHoldFourShiftedEntries)
{
    for (int c = 0; c < PlayableConnectionPool::kSizeClassCount; ++c)
    {
        PlayableConnectionBlock* block = pool.Acquire(c);
        EXPECT_EQ(block->sizeClass, c);
        // Capacity doubles with the class, from 4 entries in class 0 up to 64 in class 4.
        EXPECT_EQ(block->inputs.capacity(), 4u << c);
        EXPECT_EQ(block->outputs.capacity(), 4u << c);
        EXPECT_TRUE(block->inputs.empty());
        EXPECT_EQ(block->inputs.get_label(), kMemDynamicArray);
        EXPECT_EQ(pool.GetAllocated(c), 1);
        EXPECT_EQ(pool.GetInUse(c), 1);
        pool.Release(block);
        EXPECT_EQ(pool.GetInUse(c), 0);
    }
    EXPECT_EQ(pool.GetGrowthFactor(), 1.0f);
}

TEST_F(PoolTest, AReleasedBlockComesBackEmptyWithoutAllocating)
{
    PlayableConnectionBlock* block = pool.Acquire(1);
    block->inputs.push_back(PlayableInput{0.5f, nullptr});
    pool.Release(block);
    // The first Acquire had to allocate, which marks the pool dirty. Trim clears the mark, so a
    // dirty pool after the next Acquire could only be due to that call.
    pool.Trim();
    ASSERT_FALSE(pool.IsDirty());
    PlayableConnectionBlock* again = pool.Acquire(1);
    EXPECT_EQ(again, block);
    EXPECT_TRUE(again->inputs.empty());
    EXPECT_EQ(pool.GetAllocated(1), 1);
    EXPECT_FALSE(pool.IsDirty());
    pool.Release(again);
}

TEST_F(PoolTest, TrimDoublesADryClass)
{
    std::vector<PlayableConnectionBlock*> blocks;
    for (int i = 0; i < 3; ++i)
        blocks.push_back(pool.Acquire(0));
    blocks.push_back(pool.Acquire(2));
    pool.Release(blocks.back());
    blocks.pop_back();
    EXPECT_TRUE(pool.IsDirty());
    pool.Trim();
    EXPECT_FALSE(pool.IsDirty());
    // All three blocks of class 0 are in use, so it has none free and Trim doubles it from 3 to 6.
    EXPECT_EQ(pool.GetAllocated(0), 6);
    EXPECT_EQ(pool.GetInUse(0), 3);
    // Class 2 still had its released block free: nothing added.
    EXPECT_EQ(pool.GetAllocated(2), 1);
    EXPECT_EQ(pool.GetAllocated(1), 0);
    // The new blocks serve the next three without another allocation.
    for (int i = 0; i < 3; ++i)
        blocks.push_back(pool.Acquire(0));
    EXPECT_EQ(pool.GetAllocated(0), 6);
    EXPECT_FALSE(pool.IsDirty());
    for (PlayableConnectionBlock* block : blocks)
        pool.Release(block);
}

TEST_F(PoolTest, GrowMovesUpAClassOrDoublesTheLargestInPlace)
{
    PlayableConnectionBlock* block = pool.Acquire(0);
    for (int i = 0; i < 3; ++i)
        block->inputs.push_back(PlayableInput{(float)i, nullptr});
    block->outputs.push_back(PlayableOutput{0, nullptr});
    // Grow gives the old block back itself: class 0 drops to none in use and class 1 rises to one.
    // The old pointer must not be used after this.
    PlayableConnectionBlock* grown = pool.Grow(block);
    EXPECT_EQ(grown->sizeClass, 1);
    ASSERT_EQ(grown->inputs.size(), 3u);
    EXPECT_EQ(grown->inputs[2].weight, 2.0f);
    EXPECT_EQ(grown->outputs.size(), 1u);
    EXPECT_EQ(pool.GetInUse(0), 0);
    EXPECT_EQ(pool.GetInUse(1), 1);
    pool.Release(grown);

    PlayableConnectionBlock* largest = pool.Acquire(4);
    largest->inputs.push_back(PlayableInput{7.0f, nullptr});
    // There is no class above 4, so the same block comes back with its input array doubled from 64
    // to 128.
    EXPECT_EQ(pool.Grow(largest), largest);
    EXPECT_EQ(largest->inputs.capacity(), 128u);
    EXPECT_EQ(largest->inputs[0].weight, 7.0f);
    pool.Release(largest);
}

TEST_F(PoolTest, ThreadsAcquireGrowAndReleaseWithBalancedCounters)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 10000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < kRounds; ++i)
            {
                // Adding t makes neighbouring threads use different classes in the same round.
                // Grow turns a class 0 block into class 1 and a class 1 block into class 2, so
                // three classes see traffic.
                PlayableConnectionBlock* block = pool.Acquire((i + t) % 2);
                block->inputs.push_back(PlayableInput{1.0f, nullptr});
                if (i % 3 == 0)
                    block = pool.Grow(block);
                pool.Release(block);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int c = 0; c < PlayableConnectionPool::kSizeClassCount; ++c)
    {
        EXPECT_EQ(pool.GetInUse(c), 0) << c;
        // The bound is two blocks per thread, 8 in all, and does not depend on the 10000 rounds:
        // released blocks must be reused.
        EXPECT_LE(pool.GetAllocated(c), 2 * kThreads) << c;
    }
    EXPECT_GT(pool.GetAllocated(0) + pool.GetAllocated(1), 0);
}

TEST_F(PoolTest, BlocksGivenBackOnAnotherThreadAreCountedOnceAndServedAgain)
{
    // More than one thread keeps for itself, so some go on to the shared stack.
    constexpr int kCount = 3 * PlayableConnectionPool::kThreadCacheDepth;
    std::vector<PlayableConnectionBlock*> blocks;
    // The join comes before the main thread reads the vector, so no lock is needed.
    std::thread([&] {
        for (int i = 0; i < kCount; ++i)
            blocks.push_back(pool.Acquire(0));
    }).join();
    EXPECT_EQ(pool.GetAllocated(0), kCount);
    EXPECT_EQ(pool.GetInUse(0), kCount);
    for (PlayableConnectionBlock* block : blocks)
        pool.Release(block);
    EXPECT_EQ(pool.GetInUse(0), 0);
    // Every block is free somewhere: nothing is dry.
    pool.Trim();
    EXPECT_EQ(pool.GetAllocated(0), kCount);

    std::vector<PlayableConnectionBlock*> again;
    std::thread([&] {
        // The main thread keeps kThreadCacheDepth of the blocks it released, and another thread
        // cannot reach those. This thread takes just the other two thirds, and the main thread
        // then takes its own, so nothing new is allocated.
        for (int i = 0; i < kCount - PlayableConnectionPool::kThreadCacheDepth; ++i)
            again.push_back(pool.Acquire(0));
    }).join();
    for (int i = 0; i < PlayableConnectionPool::kThreadCacheDepth; ++i)
        again.push_back(pool.Acquire(0));
    EXPECT_EQ(pool.GetAllocated(0), kCount);
    EXPECT_EQ(pool.GetInUse(0), kCount);
    EXPECT_FALSE(pool.IsDirty());
    // The order in which blocks are served is not fixed, so both lists are sorted by address;
    // equal lists show that every block came back exactly once.
    std::sort(blocks.begin(), blocks.end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, blocks);
    for (PlayableConnectionBlock* block : again)
        pool.Release(block);
}
