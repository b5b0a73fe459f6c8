#include "Platform/UIKit/UIApplication.h"

#include <cstring>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <thread>

#include "Platform/Foundation/NSLog.h"

extern char** environ;

namespace
{
bool HasWebScheme(const char* url)
{
    return strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0;
}

// The link is one argument vector entry: no shell ever parses it.
void StartOpener(const char* url)
{
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(url), nullptr};
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    if (error != 0)
    {
        NSLog("OpenURL: could not start xdg-open (%s)", std::strerror(error));
        return;
    }
    // Reaped on the side, so the opener never lingers as a zombie.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}
}

bool UIApplication::OpenURL(const char* url)
{
    const char* link = url != nullptr ? url : "";
    m_OpenedURLs.emplace_back(link);
    if (!HasWebScheme(link))
    {
        NSLog("OpenURL: refused '%s': only http and https links are opened", link);
        return false;
    }
    NSLog("OpenURL: %s", link);
    if (std::strcmp(m_BackEnd, "sdl") == 0)
        StartOpener(link);
    return true;
}
