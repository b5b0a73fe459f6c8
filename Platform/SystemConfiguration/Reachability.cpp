#include "Platform/SystemConfiguration/Reachability.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>

namespace
{
std::atomic<bool> s_Overridden{false};
std::atomic<bool> s_OverrideReadable{false};
std::atomic<uint32_t> s_OverrideFlags{0};

// KEMRA_REACHABILITY=0|1|2 stands for no network, the carrier's network and
// the local network, so that runs and tests need no real network.
bool ReadEnvironmentOverride(uint32_t& flags)
{
    const char* value = std::getenv("KEMRA_REACHABILITY");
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
    s_OverrideReadable = readable;
    s_OverrideFlags = flags;
    s_Overridden = true;
}

void ClearReachabilityOverride()
{
    s_Overridden = false;
}
