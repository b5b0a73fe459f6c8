#pragma once

#include <ctime>
#include <functional>

// The library's one clock: the Unix time that stamps requests and names
// backlog files, the local date of the backlog's folders, and the one-shot
// timers it schedules. By default the system's clock and the main run loop;
// tests install their own to fix the time and fire timers when they choose.
// Thread safety: installed before use, then read on the main thread.
struct JQVClockHooks
{
    // Seconds since 1970; null: time().
    time_t (*now)();
    // Runs `fire` once, on the main thread, `seconds` from now; null: the
    // main run loop's delayed work.
    void (*scheduleOneShot)(double seconds, std::function<void()> fire);
};

// Null restores the defaults.
void SetJQVClockHooks(const JQVClockHooks* hooks);
const JQVClockHooks* GetJQVClockHooks();
