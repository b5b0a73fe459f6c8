/*
 * Decides from an environment setting whether the game service is there and which calls its
 * classes answer to. Opening a bundle checks the path and notes the service version, loading turns
 * the class lookup on and seeds the service, and a lookup then searches the table of the noted
 * version. The state is held in atomics shared by all callers.
 */
#include "Platform/GameKit/GKFramework.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Platform/GameKit/GKSeed.h"

namespace
{
std::atomic<int> s_OpenCount{0};
std::atomic<bool> s_Loaded{false};
std::atomic<bool> s_Older{false};

const char* ServiceSetting()
{
    const char* setting = std::getenv("KEMRA_GAMESERVICE");
    return setting != nullptr ? setting : "absent";
}

constexpr uint32_t kNewerCalls = kGKSelectorAuthenticateHandler | kGKSelectorLoadFriendPlayers |
    kGKSelectorLoadPlayersForIdentifiers | kGKSelectorReportScores | kGKSelectorLeaderboardIdentifier;
constexpr uint32_t kOlderCalls = kGKSelectorAuthenticateWithCompletion | kGKSelectorLoadFriends |
    kGKSelectorReportScore;

const char* const kClassNames[] = {"GKLeaderboardViewController", "GKScore", "GKAchievement",
    "GKAchievementDescription", "GKLeaderboard", "GKPlayer", "GKAchievementViewController",
    "GKGameCenterViewController", "GKLocalPlayer"};
constexpr size_t kClassCount = sizeof(kClassNames) / sizeof(kClassNames[0]);

GKClass s_NewerClasses[kClassCount];
GKClass s_OlderClasses[kClassCount];

// Each class gets the same selector mask, so RespondsTo tells the service versions apart, not the
// classes.
const GKClass* BuildClasses(GKClass (&classes)[kClassCount], uint32_t selectors)
{
    for (size_t i = 0; i < kClassCount; ++i)
        classes[i] = GKClass{kClassNames[i], selectors};
    return classes;
}

// Both tables are made once; an older service keeps its older calls only.
const GKClass* Classes()
{
    // Static initialization runs once even with several threads, and the tables are not changed
    // afterwards, so pointers into them stay valid for the whole run.
    static const GKClass* s_Newer = BuildClasses(s_NewerClasses, kNewerCalls | kOlderCalls);
    static const GKClass* s_OlderTable = BuildClasses(s_OlderClasses, kOlderCalls);
    return s_Older.load() ? s_OlderTable : s_Newer;
}
}

bool GKBundleOpen(const char* path)
{
    s_OpenCount.fetch_add(1);
    const char* setting = ServiceSetting();
    const bool present = std::strcmp(setting, "local") == 0 || std::strcmp(setting, "local-older") == 0;
    // Noted before the path is checked, so even an open that fails sets the version; the count
    // above includes failed opens as well.
    s_Older.store(std::strcmp(setting, "local-older") == 0);
    return present && path != nullptr && std::strcmp(path, kGameKitFrameworkPath) == 0;
}

bool GKBundleLoad()
{
    const char* setting = ServiceSetting();
    const bool present = std::strcmp(setting, "local") == 0 || std::strcmp(setting, "local-older") == 0;
    s_Loaded.store(present);
    // Seeding comes with the load, so a run without the service never reads the seed file.
    if (present)
        GKSeedFromEnvironmentOnce();
    return present;
}

const GKClass* GKBundleLookUpClass(const char* name)
{
    if (!s_Loaded.load() || name == nullptr)
        return nullptr;
    const GKClass* classes = Classes();
    for (size_t i = 0; i < kClassCount; ++i)
        if (std::strcmp(classes[i].name, name) == 0)
            return &classes[i];
    return nullptr;
}

bool GKBundleIsOlder()
{
    return s_Older.load();
}

int GKBundleOpenCount()
{
    return s_OpenCount.load();
}
