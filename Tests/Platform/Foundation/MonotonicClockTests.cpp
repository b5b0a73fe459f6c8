/*
 * Checks that clock ticks are nanoseconds that never run backwards, and that startup time advances
 * in seconds.
 */
#include <gtest/gtest.h>

#include <time.h>

#include "Platform/Foundation/MonotonicClock.h"

static void SleepMilliseconds(long milliseconds)
{
    timespec request = {0, milliseconds * 1000000};
    // An interrupted nanosleep stores the time left in request, so the retry sleeps only the
    // remainder. Keep milliseconds below 1000: a larger nanosecond field is rejected on every try,
    // and the loop would not end.
    while (nanosleep(&request, &request) != 0)
    {
    }
}

TEST(MonotonicClockTests, TicksAreMonotonicNanoseconds)
{
    MonotonicClockTimebase timebase = GetMonotonicClockTimebase();
    EXPECT_EQ(1u, timebase.numerator);
    EXPECT_EQ(1u, timebase.denominator);

    uint64_t start = GetMonotonicClockTicks();
    SleepMilliseconds(20);
    uint64_t end = GetMonotonicClockTicks();
    EXPECT_GE(end - start, 20000000u);
    // The upper bound is loose, at 20 s for a 20 ms sleep, so a busy machine still passes.
    EXPECT_LT(end - start, 20000000000u);
    for (int i = 0; i < 1000; ++i)
    {
        uint64_t next = GetMonotonicClockTicks();
        ASSERT_GE(next, end);
        end = next;
    }
}

TEST(MonotonicClockTests, TimeSinceStartupCountsFromTheFirstCall)
{
    double first = GetTimeSinceStartup();
    EXPECT_GE(first, 0.0);
    SleepMilliseconds(20);
    double later = GetTimeSinceStartup();
    EXPECT_GE(later - first, 0.02);
    EXPECT_LT(later - first, 20.0);
}
