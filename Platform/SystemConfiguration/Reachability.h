#pragma once

#include <cstdint>
#include <functional>

// Reachability of the zero address as the system reports its flags: 2
// reachable, 4 connection required, 0x40000 through the carrier's network.
// This host has no carrier network: an interface that is up and not the
// loopback gives 2, none gives 0. KEMRA_REACHABILITY (0 none, 1 the carrier's
// network, 2 the local network) stands in for the interfaces when set.
// Thread safety: any thread; the override is for tests on the main thread.
enum ReachabilityFlag : uint32_t
{
    kReachabilityReachable = 0x2,
    kReachabilityConnectionRequired = 0x4,
    kReachabilityIsWWAN = 0x40000,
};

// False when the flags cannot be read.
bool GetZeroAddressReachabilityFlags(uint32_t& flags);

// The zero address's notifier: `changed` hears the flags on the main run
// loop after each change, until removed. A change is the override's, a
// PostReachabilityChange (the hook) or a scripted "reachability N" line;
// the host's interfaces are not watched. Answers a token.
int AddReachabilityNotifier(std::function<void(uint32_t flags)> changed);
void RemoveReachabilityNotifier(int token);
void PostReachabilityChange();
// The scripted line: 0 none, 1 the carrier's network, 2 the local network,
// as KEMRA_REACHABILITY reads them, kept as the override; false for another
// number.
bool SetReachabilityStatus(int status);

// Tests only: the flags every later read answers (`readable` false: the read
// fails); ClearReachabilityOverride goes back to the interfaces.
void SetReachabilityOverride(bool readable, uint32_t flags);
void ClearReachabilityOverride();
