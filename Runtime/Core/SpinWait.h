#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "Runtime/Core/AtomicOps.h"

// A bounded look for work before a thread sleeps. A hand-off between two
// threads that are both awake costs a few cache-line transfers; one through
// the kernel (a futex sleep and wake-up) costs several microseconds on each
// side. A thread that expects work in a moment may look for it for a short
// time, measured on the clock rather than in rounds of the pause hint, whose
// latency differs tenfold between processors.
//
// Thread safety: a plain function; `done` is called on the calling thread.

// Past this the spin yields the processor between looks: the thread it waits
// for may be queued behind it on the same processor, and pausing would only
// keep it from running.
constexpr std::chrono::microseconds kSpinPauseOnly(4);

// True once `done()` holds; false when it did not within `limit`. The clock
// is read every 16 looks only. `pauseOnly` is how long the looks pause
// before they yield: a caller whose process has one processor gives 0, for
// there the thread it waits for can only run once it yields.
template <typename Condition>
bool SpinFor(std::chrono::nanoseconds limit, Condition done, std::chrono::nanoseconds pauseOnly = kSpinPauseOnly)
{
    std::chrono::steady_clock::time_point start;
    for (uint32_t round = 0;; ++round)
    {
        for (int i = 0; i < 16; ++i)
        {
            if (done())
                return true;
            SpinPause();
        }
        const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
        if (round == 0)
            start = now;
        else if (now - start >= limit)
            return false;
        else if (now - start >= pauseOnly)
            std::this_thread::yield();
    }
}

// The rounds of a spin that does its own looking between pauses (a waiter
// helping with other work): one pause hint a round, the clock every 16
// rounds. Spent once `limit` has passed since the first round after a Reset.
class SpinBudget
{
public:
    explicit SpinBudget(std::chrono::nanoseconds limit) : m_Limit(limit), m_Rounds(0) {}

    // After work was found: the next idle round starts a new budget.
    void Reset() { m_Rounds = 0; }
    // Pauses once; true when the budget is spent (the caller sleeps, then Resets).
    bool PauseAndCheckSpent()
    {
        SpinPause();
        if ((++m_Rounds & 15) != 0)
            return false;
        const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
        if (m_Rounds == 16)
        {
            m_Start = now;
            return false;
        }
        return now - m_Start >= m_Limit;
    }

private:
    std::chrono::nanoseconds m_Limit;
    uint32_t m_Rounds;
    std::chrono::steady_clock::time_point m_Start;
};
