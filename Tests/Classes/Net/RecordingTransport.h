#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The engine's side of a web request as the tests see it: every report of
// the connection, in order, with the threads they came from. A record marked
// freed counts every later report as a use after free.
struct TransportRecord
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> events;
    std::string body;
    std::string head;
    bool hasHead = false;
    int status = 0;
    unsigned expected = 0;
    unsigned lastSent = 0;
    std::set<std::thread::id> threads;
    bool overlapped = false;
    std::atomic<int> inside{0};
    std::atomic<bool> freed{false};

    // True once `count` events arrived (waits at most 10 s).
    bool WaitForEvents(size_t count);
    bool WaitForEvent(const std::string& event);
    std::vector<std::string> Events();
};

// Reports that reached a record after it was marked freed.
int ReportsAfterFree();
