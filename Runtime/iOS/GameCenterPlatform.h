#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/GameKit/GKFramework.h"
#include "Platform/GameKit/GKObjects.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Mono/ScriptingObject.h"

class Texture2D;

// The game-centre wrappers: the script API's game-service members reach the
// platform's game service through these. The service's framework is loaded
// at run time, once; where it is absent the service is unavailable and every
// query answers false or empty. Results reach scripts as static calls of
// "GameCenterPlatform" made on the main thread (a completion that arrives on
// another thread hands its work to the main-thread callback queue first), or
// as queued entries delivered one per frame (GameCenterCallbacks.h).
// Thread safety: main thread, but for the service's completions, which may
// arrive on any thread.

struct GameCenterPlatformState
{
    // True when the service's local-player class was found.
    bool available = false;
    // The local user's image, once made (an instance ID; 0 for none).
    int32_t userImage = 0;
};

// Loads the framework once per process; a failure is not retried. Answers
// whether the service is there.
bool LoadGameKitFramework();
// The service's class of that name: null while the framework is absent.
const GKClass* GetGameKitClass(const char* name);

GameCenterPlatformState* GameCenterGetPlatform();
void GameCenterAuthenticate(GameCenterPlatformState* state);
bool GameCenterIsAuthenticated(GameCenterPlatformState* state);
EngineString GameCenterGetUserName(GameCenterPlatformState* state);
EngineString GameCenterGetUserID(GameCenterPlatformState* state);
bool GameCenterIsUnderage(GameCenterPlatformState* state);
Texture2D* GameCenterGetUserImage(GameCenterPlatformState* state);
void GameCenterLoadFriends(GameCenterPlatformState* state);
void GameCenterLoadUsers(const std::vector<std::string>& identifiers);
void GameCenterLoadAchievementDescriptions();
void GameCenterLoadAchievements();
void GameCenterReportProgress(const char* identifier, double progress);
void GameCenterResetAllAchievements();
void GameCenterShowDefaultAchievementBanner(bool show);
void GameCenterShowAchievementsUI();
void GameCenterShowLeaderboardUI();
// The identifier and time scope are not used by the view.
void GameCenterShowSpecificLeaderboardUI(const char* identifier, int timeScope);
void GameCenterReportScore(int64_t score, const char* identifier);
void GameCenterLoadScores(const char* identifier);

// The native side of a script leaderboard: the service's leaderboard and the
// script object that receives its scores.
struct GcLeaderboardHandle
{
    struct Slot;
    std::shared_ptr<Slot> slot;
    // A strong handle of the script leaderboard (0 for none).
    ScriptingGCHandle owner = 0;
};

void GcLeaderboardCreate(GcLeaderboardHandle* handle);
void GcLeaderboardCreateWithUsers(GcLeaderboardHandle* handle, const std::vector<std::string>& identifiers);
void GcLeaderboardClearHandle(GcLeaderboardHandle* handle);
void GcLeaderboardSetOwner(GcLeaderboardHandle* handle, ScriptingObjectPtr owner);
void GcLeaderboardSetScopes(GcLeaderboardHandle* handle, const char* identifier, int rangeStart, int rangeLength,
    int playerScope, int timeScope);
bool GcLeaderboardIsLoading(GcLeaderboardHandle* handle);
void GcLeaderboardDispose(GcLeaderboardHandle* handle);
// The service's leaderboard of a handle, or null.
GKLeaderboardPtr GcLeaderboardGet(const GcLeaderboardHandle* handle);

// The achievements and leaderboards views in front, or null.
GKGameCenterViewController* GameCenterGetShownView();

// Texture conversion: an image of the service as a new 2D texture of its
// point size, format ARGB32, its PNG decoded; an empty 76 x 76 texture where
// no image exists.
Texture2D* GameCenterTextureFromImage(const GKImagePtr& image);
Texture2D* GameCenterEmptyTexture();

// Tests only: forgets the platform state, the achievement cache, the banner
// flag, the shown views and the framework load.
void ResetGameCenterForTests();
