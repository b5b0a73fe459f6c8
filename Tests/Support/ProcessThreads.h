#pragma once
// How many of this process's threads carry a name that `matches` accepts, read
// from /proc/self/task: tests that check a subsystem starts, shares or joins
// its threads count them by the names those threads give themselves.
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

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
