#include "Platform/QuartzCore/CARefreshClock.h"

#include <cerrno>
#include <ctime>

#include "Platform/Foundation/NSRunLoop.h"

namespace
{
constexpr int64_t kNanosecondsPerSecond = 1000000000;

int64_t MonotonicNow()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * kNanosecondsPerSecond + now.tv_nsec;
}
}

CARefreshClock::CARefreshClock(int interval) : m_Interval(interval < 1 ? 1 : interval), m_NextDeadline(MonotonicNow())
{
}

void CARefreshClock::SetInterval(int interval)
{
    m_Interval = interval < 1 ? 1 : interval;
}

int64_t CARefreshClock::GetPeriodNanoseconds() const
{
    return (int64_t)m_Interval * kNanosecondsPerSecond / kRefreshRate;
}

bool CARefreshClock::WaitForNextTick()
{
    timespec deadline;
    deadline.tv_sec = (time_t)(m_NextDeadline / kNanosecondsPerSecond);
    deadline.tv_nsec = (long)(m_NextDeadline % kNanosecondsPerSecond);
    while (!NSTerminationSignalReceived())
    {
        const int result = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
        if (result != EINTR)
            break;
    }
    if (NSTerminationSignalReceived())
        return false;

    const int64_t period = GetPeriodNanoseconds();
    m_NextDeadline += period;
    const int64_t now = MonotonicNow();
    // A little late: the next tick comes at once and the schedule holds. Late
    // by more than a tick: the schedule starts again from now rather than
    // firing the missed ticks in a burst.
    if (now - m_NextDeadline > period)
        m_NextDeadline = now + period;
    return true;
}
