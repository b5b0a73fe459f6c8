#include "Platform/SystemConfiguration/Reachability.h"

#include <atomic>
#include <ifaddrs.h>
#include <net/if.h>

namespace
{
std::atomic<bool> s_Overridden{false};
std::atomic<bool> s_OverrideReadable{false};
std::atomic<uint32_t> s_OverrideFlags{0};
}

bool GetZeroAddressReachabilityFlags(uint32_t& flags)
{
    if (s_Overridden.load())
    {
        flags = s_OverrideFlags.load();
        return s_OverrideReadable.load();
    }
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
