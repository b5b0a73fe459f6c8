/*
 * Answers the time and schedules one-shot work through installed hooks, each falling back by
 * itself to the system clock or the main run loop when its pointer is null.
 */
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVClock.h"

#include "Platform/Foundation/NSRunLoop.h"

namespace
{
JQVClockHooks s_Hooks = {};
bool s_Installed = false;
}

void SetJQVClockHooks(const JQVClockHooks* hooks)
{
    // The flag tells hooks with null members from no hooks at all; the struct is copied, so the
    // caller's need not outlive the call.
    s_Installed = hooks != nullptr;
    s_Hooks = hooks != nullptr ? *hooks : JQVClockHooks{};
}

const JQVClockHooks* GetJQVClockHooks()
{
    return s_Installed ? &s_Hooks : nullptr;
}

time_t JQVClock::Now()
{
    return s_Hooks.now != nullptr ? s_Hooks.now() : std::time(nullptr);
}

struct tm JQVClock::LocalDate(time_t when)
{
    struct tm local = {};
    localtime_r(&when, &local);
    return local;
}

void JQVClock::ScheduleOneShot(double seconds, std::function<void()> fire)
{
    if (s_Hooks.scheduleOneShot != nullptr)
        s_Hooks.scheduleOneShot(seconds, std::move(fire));
    else
        NSRunLoop::Main().PerformAfterDelay(std::move(fire), seconds);
}
