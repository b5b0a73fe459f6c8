/*
 * Reads the system's monotonic clock as one nanosecond count and derives elapsed seconds from it.
 */
#include "Platform/Foundation/MonotonicClock.h"

#include <time.h>

uint64_t GetMonotonicClockTicks()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

MonotonicClockTimebase GetMonotonicClockTimebase()
{
    return MonotonicClockTimebase{1, 1};
}

double GetTimeSinceStartup()
{
    // Set before the reading below, so the unsigned difference cannot wrap.
    static const uint64_t s_Start = GetMonotonicClockTicks();
    return double(GetMonotonicClockTicks() - s_Start) * 1e-9;
}
