#pragma once

#include <cstdint>

// The display's refresh on a host without one: ticks of a 60 Hz clock on
// absolute deadlines of the monotonic clock, so a refresh handled late does
// not push every later one back; one late by more than a whole period starts
// the schedule again from its end instead of firing catch-up ticks. The
// window system's back end waits on it and fires the display links.
// Thread safety: one clock per thread (the main thread).
class CARefreshClock
{
public:
    static constexpr int kRefreshRate = 60;

    // The first tick is due at once; `interval` refreshes per tick.
    explicit CARefreshClock(int interval = 1);

    // Takes effect from the next deadline; values below 1 count as 1.
    void SetInterval(int interval);
    int GetInterval() const { return m_Interval; }

    // Sleeps until the next deadline. Answers false at once, without waiting
    // further, when a termination signal arrived (NSRunLoop.h).
    bool WaitForNextTick();
    // Nanoseconds between two ticks at the current interval.
    int64_t GetPeriodNanoseconds() const;

private:
    int m_Interval;
    int64_t m_NextDeadline;
};
