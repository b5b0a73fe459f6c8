#include "Classes/Kemra/KemraFrameTick.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "Classes/Kemra/KemraFrameCallbacks.h"

namespace
{
std::atomic<bool> s_QuitSignal{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the quit flag is set from a signal handler");

constexpr int64_t kNanosecondsPerSecond = 1000000000;

int64_t MonotonicNow()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * kNanosecondsPerSecond + now.tv_nsec;
}

void OnQuitSignal(int)
{
    s_QuitSignal.store(true, std::memory_order_relaxed);
}
}

int KemraStartupFrameInterval(int targetFrameRate)
{
    int rate = targetFrameRate > 0 ? targetFrameRate : 30;
    if (rate > KemraFrameTick::kRefreshRate)
        rate = KemraFrameTick::kRefreshRate;
    return (int)(60.0 / (double)rate);
}

int KemraChangedFrameInterval(int targetFrameRate)
{
    if (targetFrameRate < 1)
        return 1;
    const int interval = (int)(60.0 / (double)targetFrameRate);
    return interval < 1 ? 1 : interval;
}

KemraFrameTick::KemraFrameTick(int interval)
    : m_Interval(interval < 1 ? 1 : interval),
      m_SeenFramerateChanges(KemraGetFramerateChangeCount()),
      m_NextDeadline(MonotonicNow())
{
}

void KemraFrameTick::SetInterval(int interval)
{
    m_Interval = interval < 1 ? 1 : interval;
}

void KemraFrameTick::FollowFramerateChanges()
{
    const int changes = KemraGetFramerateChangeCount();
    if (changes == m_SeenFramerateChanges)
        return;
    m_SeenFramerateChanges = changes;
    SetInterval(KemraChangedFrameInterval(KemraGetNotifiedFramerate()));
}

int64_t KemraFrameTick::GetPeriodNanoseconds() const
{
    return (int64_t)m_Interval * kNanosecondsPerSecond / kRefreshRate;
}

bool KemraFrameTick::WaitForNextTick()
{
    timespec deadline;
    deadline.tv_sec = (time_t)(m_NextDeadline / kNanosecondsPerSecond);
    deadline.tv_nsec = (long)(m_NextDeadline % kNanosecondsPerSecond);
    while (!KemraQuitSignalReceived())
    {
        const int result = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
        if (result == 0)
            break;
        if (result != EINTR)
            break;
    }
    if (KemraQuitSignalReceived())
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

void KemraInstallQuitSignalHandlers()
{
    struct sigaction action = {};
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: the tick's sleep wakes up and sees the flag at once.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool KemraQuitSignalReceived()
{
    return s_QuitSignal.load(std::memory_order_relaxed);
}

void KemraSetQuitSignalReceived(bool received)
{
    s_QuitSignal.store(received, std::memory_order_relaxed);
}
