#pragma once

#include "Game/GameAssembly.h"

struct RealtimeTimer;

// Achievement id to a percent (Dictionary<string, float>).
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
    int64_t value;

    static LoadedScore* New(covane::String* leaderboardId, int64_t value);
};

// One achievement the game service loaded: its id and percent complete.
struct LoadedAchievement : covane::Object
{
    static constexpr const char* kScriptTypeName = "LoadedAchievement";

    covane::String* identifier;
    float percentComplete;

    static LoadedAchievement* New(covane::String* identifier, float percentComplete);
};

// Connects the profile to the game service: signs the local player in,
// brings achievement progress and the best leaderboard scores into the
// profile once per process (a step a second of real time at most, never
// during a run, failed loads retried), then reports leaderboard values and
// achievement percentages back. Placed in the scene; the run controller
// reports through `instance`.
struct GameCenterController : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "GameCenterController";
    static constexpr int32_t kLeaderboardCount = 6;
    static constexpr int32_t kPendingCapacity = 41;
    static constexpr const char* kTextAuthenticating = "GameCenterController: signing the local player in";
    static constexpr const char* kTextNoLeaderboards = "GameCenterController: the game service names no leaderboards";
    static constexpr const char* kTextCategoryIndexInvalid =
        "GameCenterController: the next leaderboard category is past the service's list";

    // Achievement synchronisation.
    enum AchievementState : int32_t
    {
        kAchievementsDue = 0,
        kAchievementsRequested = 1,
        kAchievementsFailed = 2,
        kAchievementsLoaded = 3,
        kAchievementsApplied = 4,
    };
    // Category-title load.
    enum TitlesState : int32_t
    {
        kTitlesDue = 0,
        kTitlesRequested = 1,
        kTitlesFailed = 2,
        kTitlesLoaded = 3,
    };
    // Score synchronisation.
    enum ScoreState : int32_t
    {
        kScoresDue = 0,
        kScoresRequested = 1,
        kScoresFailed = 2,
        kScoresRetrieved = 3,
        kScoresApplied = 4,
    };

    static GameCenterController* instance;

    RealtimeTimer* syncTimer;
    bool playerAuthenticated;
    float achievementRetryCountdown;
    float scoreRetryCountdown;
    float titlesRetryCountdown;
    float retryDelay;
    covane::ListObject* categoryTitles;  // List<CategoryTitle>
    int32_t achievementState;
    int32_t scoreState;
    int32_t titlesState;
    covane::String* localPlayerId;
    covane::ListObject* retrievedScores;  // List<LoadedScore>
    covane::ListObject* loadedAchievements;  // List<LoadedAchievement>
    int32_t categoryIndex;
    AchievementProgressMap* pendingAchievements;

    void Construct();

    // ---- Engine messages ----
    void RegisterInstance();  // Awake
    void Reset();
    void RestartAndAuthenticate();  // Start
    void Subscribe();  // OnEnable
    void Unsubscribe();  // OnDisable
    void Update();
    // Messages the controller takes no action on.
    void OnApplicationPause(bool) {}
    void OnApplicationFocus(bool) {}
    void OnLevelWasLoaded(int32_t) {}

    // ---- The service's events ----
    void OnPlayerAuthenticated();
    void OnAchievementsLoaded(covane::Object* achievements);
    void OnAchievementsFailed(covane::String* error);
    void OnCategoryTitlesLoaded(covane::Object* titles);
    void OnCategoryTitlesFailed(covane::String* error);
    void OnScoresLoaded(covane::Object* scores);
    void OnScoresFailed(covane::String* error);

    // ---- The two synchronisation steps ----
    void SyncAchievements();
    void SyncScores();

    // ---- For the run ----
    static bool HasInstance();
    // True while a live instance has seen its player sign in.
    static bool IsPlayerAuthenticated();
    // The profile's six leaderboard values (System.Int32[]), once the score
    // synchronisation is done.
    void ReportScores(covane::Array* values);
    void QueueAchievement(covane::String* identifier, float percent);
    // Sends the pending percentages, once the achievement synchronisation is done.
    void ReportAchievements();
    bool HasPlayerChanged();
    static void Authenticate();
    // The profile's report of an achievement's progress: queued on the
    // instance (dropped when there is none).
    static void ReportScore(covane::String* achievementId, float progress);
    // The pending percent of an id, or -1.
    float PendingPercent(covane::String* identifier);
};
