#pragma once

#include <chrono>
#include <thread>

// Waits (at most 10 s, a guard against a hang, not a timing) until `ready`
// holds; a connection's thread makes it true, so there is nothing to wait on
// but the value itself.
template<class Ready>
bool Eventually(Ready ready)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ready())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}
