#pragma once

#include <cstdint>

// The game service's framework as the engine finds it at run time: a bundle
// opened by its path, whose classes are looked up by name. On this host the
// service runs in the process (GKService); it is there only when
// KEMRA_GAMESERVICE is "local" (or "local-older" for an older service
// version), so a player runs without one unless asked.
// Thread safety: any thread.

// What a class of the service answers to; an older service lacks the newer
// calls, and the engine asks before making them.
enum GKSelector : uint32_t
{
    kGKSelectorAuthenticateHandler = 1u << 0,
    kGKSelectorAuthenticateWithCompletion = 1u << 1,
    kGKSelectorLoadFriendPlayers = 1u << 2,
    kGKSelectorLoadFriends = 1u << 3,
    kGKSelectorLoadPlayersForIdentifiers = 1u << 4,
    kGKSelectorReportScores = 1u << 5,
    kGKSelectorReportScore = 1u << 6,
    kGKSelectorLeaderboardIdentifier = 1u << 7,
};

struct GKClass
{
    const char* name;
    uint32_t selectors;
    bool RespondsTo(GKSelector selector) const { return (selectors & selector) != 0; }
};

// The framework's path, as the engine names it.
constexpr const char* kGameKitFrameworkPath = "/System/Library/Frameworks/GameKit.framework";

// Opens the bundle at `path`; false when nothing is there.
bool GKBundleOpen(const char* path);
// Loads the opened bundle's code; false when it is not there.
bool GKBundleLoad();
// The class of that name in the loaded bundle, or null (also before a load).
const GKClass* GKBundleLookUpClass(const char* name);
// True when the opened bundle is an older service version ("local-older").
bool GKBundleIsOlder();
// How often GKBundleOpen was called, for tests.
int GKBundleOpenCount();
