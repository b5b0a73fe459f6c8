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

// One score the game service loaded: its leaderboard and value.
struct LoadedScore : covane::Object
{
    static constexpr const char* kScriptTypeName = "LoadedScore";

    covane::String* leaderboardId;
    int32_t value;

    static LoadedScore* New(covane::String* leaderboardId, int32_t value);
};

// One achievement the game service loaded: its id and percent complete.
struct LoadedAchievement : covane::Object
{
    static constexpr const char* kScriptTypeName = "LoadedAchievement";

    covane::String* identifier;
    float percentComplete;

    static LoadedAchievement* New(covane::String* identifier, float percentComplete);
};

struct GameCenterController : covane::Object
{
    static constexpr const char* kScriptTypeName = "GameCenterController";
    static constexpr int32_t kLeaderboardCount = 6;

    static bool authenticated;
    static AchievementProgressMap* knownProgress;
    static int32_t reportsSent;
    // Objective ids completed and waiting to be sent (List`1<System.Int32>).
    static covane::ListObject* reportQueue;
    // The six leaderboard values last reported (System.Int32[6]), and how
    // often scores and achievements were reported.
    static covane::Array* reportedScores;
    static int32_t scoreReports;
    static int32_t achievementReports;
    // The leaderboard views asked for, and the time scope of the last one.
    static int32_t leaderboardViews;
    static int32_t leaderboardTimeScope;

    static bool IsAuthenticated() { return authenticated; }
    static void ReportScore(covane::String* achievementId, float progress);
    // The progress known for an id, or -1.
    static float KnownProgress(covane::String* achievementId);
    static void QueueReport(int32_t objectiveId);
    static void ClearReportQueue();
    // The six leaderboard values of the run's profile, in the record's order.
    static void ReportScores(covane::Array* values);
    // Sends the queued objectives as completed achievements and empties the queue.
    static void ReportAchievements();
    // The game service's leaderboard view (logged; this host has no view).
    static void ShowLeaderboardView(int32_t timeScope);
    static void ResetState();
};
