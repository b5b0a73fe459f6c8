#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

// Gives a cross-thread wait in a test a time-out: when the watchdog is still
// alive after `seconds`, the program reports what hung and stops, so a
// regression fails instead of hanging the suite.
class TestWatchdog
{
public:
    TestWatchdog(double seconds, const char* what) : m_Done(false)
    {
        m_Thread = std::thread([this, seconds, what] {
            std::unique_lock<std::mutex> lock(m_Mutex);
            if (!m_Condition.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_Done; }))
            {
                fprintf(stderr, "Timed out waiting: %s\n", what);
                fflush(stderr);
                abort();
            }
        });
    }
    ~TestWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Done = true;
        }
        m_Condition.notify_all();
        m_Thread.join();
    }
    TestWatchdog(const TestWatchdog&) = delete;
    TestWatchdog& operator=(const TestWatchdog&) = delete;

private:
    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    bool m_Done;
    std::thread m_Thread;
};

// Spins until `condition` holds or `seconds` pass; true when it held.
template <class Condition>
bool SpinUntil(Condition condition, double seconds = 20.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}
