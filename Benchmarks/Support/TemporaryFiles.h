#pragma once

#include <unistd.h>

#include <string>
#include <vector>

// Registers a benchmark fixture's temporary file for removal when the program
// ends, and hands its path back. The list owns the paths: an exit handler
// registered while a fixture static is made runs after that static is
// destroyed, finds its path gone and leaves the file behind every run.
inline std::string RemovedAtExit(const std::string& path)
{
    struct Files
    {
        std::vector<std::string> paths;
        ~Files()
        {
            for (const std::string& each : paths)
                unlink(each.c_str());
        }
    };
    static Files s_Files;
    s_Files.paths.push_back(path);
    return path;
}
