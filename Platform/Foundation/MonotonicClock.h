#pragma once

#include <cstdint>

// The platform's monotonic clock: it never jumps with the wall clock and keeps
// counting while the process sleeps. Thread safety: any thread.

// The clock's rate: nanoseconds = ticks * numerator / denominator.
struct MonotonicClockTimebase
{
    uint32_t numerator;
    uint32_t denominator;
};

// The current reading in ticks (CLOCK_MONOTONIC nanoseconds here).
uint64_t GetMonotonicClockTicks();
// The clock's timebase (1/1 here).
MonotonicClockTimebase GetMonotonicClockTimebase();
// Seconds since the first call in this process.
double GetTimeSinceStartup();
