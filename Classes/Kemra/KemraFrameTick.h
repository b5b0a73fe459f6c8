#pragma once

#include <cstdint>

// The headless frame tick: one engine frame per tick of a 60 Hz clock divided
// by an interval that the scripts' target frame rate sets. Ticks fall on
// absolute deadlines of the monotonic clock, so a frame that runs long does
// not push every later tick back; a frame late by more than a whole tick
// starts the schedule again from its end instead of firing catch-up ticks.
//
// Thread safety: one tick per thread (the main thread); the quit flag may be
// set from a signal handler.

// The interval at start-up: 60 / rate, where the rate is 30 when not
// positive and at most 60. Rates 60 and 45 give 1, 30 gives 2, 1 gives 60.
int KemraStartupFrameInterval(int targetFrameRate);
// The interval after a change of the target frame rate: 60 / rate, at least
// 1; a rate below 1 gives 1 (every refresh, unlike start-up).
int KemraChangedFrameInterval(int targetFrameRate);

class KemraFrameTick
{
public:
    static constexpr int kRefreshRate = 60;

    // The first tick is due at once.
    explicit KemraFrameTick(int interval);

    // Takes effect from the next deadline; values below 1 count as 1.
    void SetInterval(int interval);
    int GetInterval() const { return m_Interval; }
    // Follows KemraNotifyFramerateChange: when a change arrived since the last
    // look, the interval becomes KemraChangedFrameInterval of the new rate.
    void FollowFramerateChanges();

    // Sleeps until the next deadline. Answers false at once, without waiting
    // further, when a quit signal arrived.
    bool WaitForNextTick();
    // Nanoseconds between two ticks at the current interval.
    int64_t GetPeriodNanoseconds() const;

private:
    int m_Interval;
    int m_SeenFramerateChanges;
    int64_t m_NextDeadline;
};

// SIGINT and SIGTERM only set the flag; the tick's owner ends the run between
// frames through the player's own clean-up.
void KemraInstallQuitSignalHandlers();
bool KemraQuitSignalReceived();
// For tests and the owner: sets or clears the flag as a signal would.
void KemraSetQuitSignalReceived(bool received);
