#pragma once

#include <algorithm>
#include <chrono>

// The shortest wall-clock time of `attempts` runs of `attempt`. A bound on it
// catches a fixed pause in the code under test, which slows every run alike,
// while a busy machine that holds a thread back now and then slows only some
// runs and cannot fail the bound.
template <class Attempt>
std::chrono::steady_clock::duration FastestAttempt(int attempts, Attempt attempt)
{
    std::chrono::steady_clock::duration fastest = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < attempts; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        attempt();
        fastest = std::min(fastest, std::chrono::steady_clock::now() - start);
    }
    return fastest;
}
