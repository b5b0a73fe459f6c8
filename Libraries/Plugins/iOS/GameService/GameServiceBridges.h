#pragma once

#include <cstdint>

// The game-service plug-in's bridges over the platform's game service
// (leaderboards and achievements) that the game's scripts call by name. The
// service answers on its own worker; each answer reaches the scripts as a
// message to the named receiver object (KemraSendMessage, main thread, a
// later frame): "OnPlayerAuthenticated" (""), "OnAchievementsLoaded" (a JSON
// list of {"identifier", "percentComplete"}), "OnCategoryTitlesLoaded"
// ({"identifier", "title"}), "OnScoresLoaded" ({"leaderboardId", "value"}),
// or "OnAchievementsFailed", "OnCategoryTitlesFailed", "OnScoresFailed" with
// the service's error text. Without the service nothing is asked and nothing
// answers. Each report is logged in one line ("GameService: score V reported
// to BOARD", "GameService: achievement ID reported at P%"). Texts as
// PluginBridges.h says.
// Thread safety: main thread, as the scripts call them.
extern "C"
{
int32_t _GameServiceIsAvailable();
void _GameServiceAuthenticate(const char* receiver);
int32_t _GameServiceIsAuthenticated();
// The signed-in player's id; "" before a sign-in.
char* _GameServiceGetLocalPlayerId();
void _GameServiceLoadCategoryTitles(const char* receiver);
// The local player's scores on the leaderboard `category`.
void _GameServiceLoadScores(const char* receiver, const char* category);
void _GameServiceLoadAchievements(const char* receiver);
void _GameServiceReportScore(const char* category, int64_t value);
void _GameServiceReportAchievement(const char* identifier, float percent);
// The service's leaderboard view over the application's root view.
void _GameServiceShowLeaderboard(int32_t timeScope);
}
