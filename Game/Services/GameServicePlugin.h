#pragma once

#include "Game/GameAssembly.h"

// The script side of the game-service plug-in (leaderboards and
// achievements): requests go to the native bridges by name; their answers
// come back as messages to the receiver object "GameServiceEvents", which
// survives scene loads, and are raised as seven events on the main thread.
// Lists travel as JSON texts and reach the handlers as typed record lists.

// One leaderboard category: its identifier and title.
struct CategoryTitle : covane::Object
{
    static constexpr const char* kScriptTypeName = "CategoryTitle";

    covane::String* identifier;
    covane::String* title;

    static CategoryTitle* New(covane::String* identifier, covane::String* title);
};

// The three kinds of event handler: none, a record list, an error text.
struct GameServiceHandler : covane::Delegate
{
    static constexpr const char* kScriptTypeName = "GameServiceHandler";
};
struct GameServiceListHandler : covane::Delegate
{
    static constexpr const char* kScriptTypeName = "GameServiceListHandler";
};
struct GameServiceTextHandler : covane::Delegate
{
    static constexpr const char* kScriptTypeName = "GameServiceTextHandler";
};

struct GameServicePlugin : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "GameServicePlugin";
    static constexpr const char* kReceiverName = "GameServiceEvents";
    static constexpr const char* kMalformedAnswer = "GameServicePlugin: the service's answer is no list";

    static GameServicePlugin* s_Receiver;
    static GameServiceHandler* playerAuthenticated;
    static GameServiceListHandler* achievementsLoaded;
    static GameServiceTextHandler* achievementsFailed;
    static GameServiceListHandler* categoryTitlesLoaded;
    static GameServiceTextHandler* categoryTitlesFailed;
    static GameServiceListHandler* scoresLoaded;
    static GameServiceTextHandler* scoresFailed;

    void Awake();

    // ---- Requests; each answer that comes later raises an event ----
    static bool IsAvailable();
    static void Authenticate();
    static bool IsAuthenticated();
    // Null before a player signed in.
    static covane::String* GetLocalPlayerId();
    static void LoadCategoryTitles();
    // The local player's scores in the category.
    static void LoadScores(covane::String* category);
    static void LoadAchievements();
    static void ReportScore(covane::String* category, int64_t value);
    static void ReportAchievement(covane::String* identifier, float percent);
    // The service's own leaderboard view (time scope 0 today, 1 week, 2 all time).
    static void ShowLeaderboard(int32_t timeScope);

    // ---- Events ----
    static void add_PlayerAuthenticated(GameServiceHandler* handler);
    static void remove_PlayerAuthenticated(GameServiceHandler* handler);
    static void add_AchievementsLoaded(GameServiceListHandler* handler);
    static void remove_AchievementsLoaded(GameServiceListHandler* handler);
    static void add_AchievementsFailed(GameServiceTextHandler* handler);
    static void remove_AchievementsFailed(GameServiceTextHandler* handler);
    static void add_CategoryTitlesLoaded(GameServiceListHandler* handler);
    static void remove_CategoryTitlesLoaded(GameServiceListHandler* handler);
    static void add_CategoryTitlesFailed(GameServiceTextHandler* handler);
    static void remove_CategoryTitlesFailed(GameServiceTextHandler* handler);
    static void add_ScoresLoaded(GameServiceListHandler* handler);
    static void remove_ScoresLoaded(GameServiceListHandler* handler);
    static void add_ScoresFailed(GameServiceTextHandler* handler);
    static void remove_ScoresFailed(GameServiceTextHandler* handler);

    // ---- The bridges' answers (messages to the receiver) ----
    void OnPlayerAuthenticated(covane::String* unused);
    // A list of {"identifier", "percentComplete"}.
    void OnAchievementsLoaded(covane::String* json);
    void OnAchievementsFailed(covane::String* error);
    // A list of {"identifier", "title"}.
    void OnCategoryTitlesLoaded(covane::String* json);
    void OnCategoryTitlesFailed(covane::String* error);
    // A list of {"leaderboardId", "value"}.
    void OnScoresLoaded(covane::String* json);
    void OnScoresFailed(covane::String* error);

    // A handler of class `handlerClass` calling `method` (with `parameters`
    // parameters) on `target`.
    static covane::Delegate* NewHandler(const char* handlerClass, covane::Object* target, const char* method,
        int32_t parameters);
};
