/*
 * Checks the conversion of processor ticks to nanoseconds, using replaceable timebase sources that
 * count how often they are read. Installing a source drops the cached timebase; the first
 * conversion reads the source and later ones use the cache, so each test expects a single read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Core/TimeUtilities.h"

namespace
{
std::atomic<int> s_TimebaseReads(0);

MonotonicClockTimebase OneToOne()
{
    s_TimebaseReads.fetch_add(1);
    return MonotonicClockTimebase{1, 1};
}

MonotonicClockTimebase OneTwentyFiveThirds()
{
    s_TimebaseReads.fetch_add(1);
    // A slow read widens the window in which another thread could see a
    // half-filled cache.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return MonotonicClockTimebase{125, 3};
}
}

class TimeUtilitiesTests : public ::testing::Test
{
protected:
    void SetUp() override { s_TimebaseReads.store(0); }
    // Puts the platform's own source back, so a fake timebase does not leak into later tests.
    void TearDown() override { SetTicksTimebaseSource(nullptr); }
};

TEST_F(TimeUtilitiesTests, OneToOneTimebaseReturnsTheTicks)
{
    SetTicksTimebaseSource(OneToOne);
    const uint64_t cases[] = {0, 1, 999, 1234567890123ull, ~0ull};
    for (uint64_t ticks : cases)
        EXPECT_EQ(ticks, TicksToNanoseconds(ticks));
    EXPECT_EQ(1, s_TimebaseReads.load());
}

TEST_F(TimeUtilitiesTests, ScaledTimebaseMultipliesThenDivides)
{
    SetTicksTimebaseSource(OneTwentyFiveThirds);
    EXPECT_EQ(0u, TicksToNanoseconds(0));
    EXPECT_EQ(125u, TicksToNanoseconds(3));
    EXPECT_EQ(41u, TicksToNanoseconds(1));
    // 12500000 / 3 is cut to 4166666. Dividing first would give 33333 * 125 = 4166625.
    EXPECT_EQ(4166666u, TicksToNanoseconds(100000));
    // The product wraps modulo 2^64 before the division.
    const uint64_t big = 1ull << 62;
    // 2^62 * 125 leaves 2^62 after wrapping, so the result is 2^62 / 3.
    EXPECT_EQ((big * 125) / 3, TicksToNanoseconds(big));
    EXPECT_EQ(1, s_TimebaseReads.load());
}

TEST_F(TimeUtilitiesTests, FirstConversionsRacingOnAnEmptyCacheAllSeeTheTimebase)
{
    SetTicksTimebaseSource(OneTwentyFiveThirds);
    const int kThreads = 8;
    std::atomic<int> ready(0);
    std::atomic<int> wrong(0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        threads.emplace_back([&] {
            ready.fetch_add(1);
            // Holds the threads until the last one has arrived, so that their first conversions
            // overlap.
            while (ready.load() < kThreads)
            {
            }
            if (TicksToNanoseconds(3000) != 125000u)
                wrong.fetch_add(1);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ(1, s_TimebaseReads.load());
}

TEST_F(TimeUtilitiesTests, PlatformTicksAreNanosecondsOfTheMonotonicClock)
{
    SetTicksTimebaseSource(nullptr);
    timespec before;
    clock_gettime(CLOCK_MONOTONIC, &before);
    uint64_t ticks = GetProcessorTicks();
    timespec after;
    clock_gettime(CLOCK_MONOTONIC, &after);
    uint64_t low = uint64_t(before.tv_sec) * 1000000000u + uint64_t(before.tv_nsec);
    uint64_t high = uint64_t(after.tv_sec) * 1000000000u + uint64_t(after.tv_nsec);
    // The ticks were read between two readings of the same clock, so they must lie between them,
    // ends included.
    EXPECT_LE(low, TicksToNanoseconds(ticks));
    EXPECT_GE(high, TicksToNanoseconds(ticks));
}
