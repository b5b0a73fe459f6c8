#pragma once

#include "Game/GameAssembly.h"

// The game service's player and achievements as the profile reports to
// them: whether the local player signed in, and the progress of each
// achievement, passed on only when it rises.
// Achievement id to the highest progress passed on.
struct AchievementProgressMap : covane::DictionaryObject
{
    static constexpr const char* kScriptTypeName =
        "System.Collections.Generic.Dictionary`2<System.String,System.Single>";
};

struct GameCenterController : covane::Object
{
    static constexpr const char* kScriptTypeName = "GameCenterController";

    static bool authenticated;
    static AchievementProgressMap* knownProgress;
    static int32_t reportsSent;

    static bool IsAuthenticated() { return authenticated; }
    static void ReportScore(covane::String* achievementId, float progress);
    // The progress known for an id, or -1.
    static float KnownProgress(covane::String* achievementId);
    static void ResetState();
};
