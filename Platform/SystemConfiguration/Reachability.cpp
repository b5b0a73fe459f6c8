/*
 * Reads whether the network can be reached and tells registered notifiers about changes. A read
 * takes the first source that answers: the override, then the environment variable, then the
 * host's interfaces. Setting the override posts a change; its task on the main run loop reads the
 * flags and hands them to the notifiers one by one. The override lives in atomics, the notifier
 * table behind a mutex that is free while a notifier runs.
 */
#include "Platform/SystemConfiguration/Reachability.h"

#include <atomic>
#include <map>
#include <vector>
#include <mutex>
#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>

#include "Platform/Foundation/NSRunLoop.h"

namespace
{
std::atomic<bool> s_Overridden{false};
std::atomic<bool> s_OverrideReadable{false};
std::atomic<uint32_t> s_OverrideFlags{0};

std::mutex s_NotifierLock;
std::map<int, std::function<void(uint32_t)>> s_Notifiers;  // guarded by s_NotifierLock
int s_NextNotifier = 0;  // guarded by s_NotifierLock

// KEMRA_REACHABILITY=0|1|2 stands for no network, the carrier's network and
// the local network, so that runs and tests need no real network.
bool ReadEnvironmentOverride(uint32_t& flags)
{
    const char* value = std::getenv("KEMRA_REACHABILITY");
    // Any other length counts as unset: "10" falls through to the interfaces.
    if (value == nullptr || std::strlen(value) != 1)
        return false;
    switch (value[0])
    {
    case '0': flags = 0; return true;
    case '1': flags = kReachabilityReachable | kReachabilityIsWWAN; return true;
    case '2': flags = kReachabilityReachable; return true;
    default: return false;
    }
}
}

bool GetZeroAddressReachabilityFlags(uint32_t& flags)
{
    if (s_Overridden.load())
    {
        flags = s_OverrideFlags.load();
        return s_OverrideReadable.load();
    }
    if (ReadEnvironmentOverride(flags))
        return true;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    flags = 0;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        if (entry->ifa_addr != nullptr && (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_LOOPBACK) == 0)
            flags = kReachabilityReachable;
    }
    freeifaddrs(list);
    return true;
}

void SetReachabilityOverride(bool readable, uint32_t flags)
{
    // The switch is stored last, so a reader that sees the first override does not pick up the
    // initial values.
    s_OverrideReadable = readable;
    s_OverrideFlags = flags;
    s_Overridden = true;
    PostReachabilityChange();
}

int AddReachabilityNotifier(std::function<void(uint32_t flags)> changed)
{
    std::lock_guard<std::mutex> lock(s_NotifierLock);
    // Tokens count from 1 and, as ascending map keys, keep the notifiers in order of registration.
    const int token = ++s_NextNotifier;
    s_Notifiers.emplace(token, std::move(changed));
    return token;
}

void RemoveReachabilityNotifier(int token)
{
    std::lock_guard<std::mutex> lock(s_NotifierLock);
    s_Notifiers.erase(token);
}

void PostReachabilityChange()
{
    {
        std::lock_guard<std::mutex> lock(s_NotifierLock);
        if (s_Notifiers.empty())
            return;
    }
    NSRunLoop::Main().DispatchAsync([] {
        // Read when the task runs, not when it was posted: two quick changes may both report the
        // later flags. A failed read is told as 0.
        uint32_t flags = 0;
        if (!GetZeroAddressReachabilityFlags(flags))
            flags = 0;
        std::vector<int> tokens;
        {
            std::lock_guard<std::mutex> lock(s_NotifierLock);
            for (const auto& entry : s_Notifiers)
                tokens.push_back(entry.first);
        }
        // A notifier may remove itself or another: each is looked up again.
        for (int token : tokens)
        {
            std::function<void(uint32_t)> changed;
            {
                std::lock_guard<std::mutex> lock(s_NotifierLock);
                auto found = s_Notifiers.find(token);
                if (found == s_Notifiers.end())
                    continue;
                // The copy keeps the callable alive if it removes itself. Calling it after the
                // lock is gone lets it add or remove notifiers without a deadlock.
                changed = found->second;
            }
            changed(flags);
        }
    });
}

bool SetReachabilityStatus(int status)
{
    switch (status)
    {
        case 0: SetReachabilityOverride(true, 0); return true;
        case 1: SetReachabilityOverride(true, kReachabilityReachable | kReachabilityIsWWAN); return true;
        case 2: SetReachabilityOverride(true, kReachabilityReachable); return true;
        default: return false;
    }
}

void ClearReachabilityOverride()
{
    // Posts no change, so notifiers hear nothing until the next one.
    s_Overridden = false;
}
