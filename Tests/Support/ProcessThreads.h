#pragma once
// How many of this process's threads carry a name that `matches` accepts, read
// from /proc/self/task: tests that check a subsystem starts, shares or joins
// its threads count them by the names those threads give themselves.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

template<class Matches>
int CountProcessThreadsNamed(Matches matches)
{
    int count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += matches(name) ? 1 : 0;
    }
    return count;
}

// The same count once threads just joined have left the listing: the kernel
// wakes a joining thread a moment before it takes the exited thread's entry
// out of /proc, so a count taken right after a join may still see it. Waits
// up to ten seconds for the count to come down to `expected`; a thread that
// still runs keeps it above for good.
template<class Matches>
int CountProcessThreadsNamedAfterJoin(Matches matches, int expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int count = CountProcessThreadsNamed(matches);
    while (count > expected && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = CountProcessThreadsNamed(matches);
    }
    return count;
}
