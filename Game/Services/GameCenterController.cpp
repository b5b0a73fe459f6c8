#include "Game/Services/GameCenterController.h"

#include <string>

#include "Game/ScriptCalls.h"
#include "Game/Gameplay/ProfileStore.h"

bool GameCenterController::authenticated = false;
int32_t GameCenterController::leaderboardViews = 0;
int32_t GameCenterController::leaderboardTimeScope = 0;
AchievementProgressMap* GameCenterController::knownProgress = nullptr;
int32_t GameCenterController::reportsSent = 0;
covane::ListObject* GameCenterController::reportQueue = nullptr;
covane::Array* GameCenterController::reportedScores = nullptr;
int32_t GameCenterController::scoreReports = 0;
int32_t GameCenterController::achievementReports = 0;

namespace
{
AchievementProgressMap* Known()
{
    if (GameCenterController::knownProgress == nullptr)
        GameCenterController::knownProgress = static_cast<AchievementProgressMap*>(
            covane::NewObject(covane::ClassFromFullName(AchievementProgressMap::kScriptTypeName)));
    return GameCenterController::knownProgress;
}

covane::ListObject* Queue()
{
    if (GameCenterController::reportQueue == nullptr)
        GameCenterController::reportQueue = covane::ListNew(covane::ClassFromFullName("System.Collections.Generic.List`1<System.Int32>"));
    return GameCenterController::reportQueue;
}
}

float GameCenterController::KnownProgress(covane::String* achievementId)
{
    const int32_t index = covane::DictionaryFind(Known(), &achievementId);
    return index >= 0 ? reinterpret_cast<float*>(covane::ArrayElements(Known()->_values))[index] : -1.0f;
}

void GameCenterController::ReportScore(covane::String* achievementId, float progress)
{
    if (achievementId == nullptr)
        return;
    const int32_t index = covane::DictionaryFind(Known(), &achievementId);
    if (index >= 0)
    {
        float& known = reinterpret_cast<float*>(covane::ArrayElements(Known()->_values))[index];
        if (progress <= known)
            return;
        known = progress;
    }
    else
    {
        covane::DictionaryAdd(Known(), &achievementId, &progress);
    }
    ++reportsSent;
}


void GameCenterController::QueueReport(int32_t objectiveId)
{
    covane::ListAdd(Queue(), &objectiveId);
}

void GameCenterController::ClearReportQueue()
{
    covane::ListClear(Queue());
}

void GameCenterController::ReportScores(covane::Array* values)
{
    if (values == nullptr || covane::ArrayLength(values) != static_cast<size_t>(kLeaderboardCount))
        return;
    reportedScores = values;
    ++scoreReports;
}

void GameCenterController::ReportAchievements()
{
    ++achievementReports;
    covane::ListObject* queue = Queue();
    for (int32_t i = 0; i < queue->_size; ++i)
    {
        const int32_t id = *static_cast<int32_t*>(covane::ListElementAddress(queue, i));
        ReportScore(covane::StringNew((std::string(ProfileStore::kAchievementPrefix) + profile::ObjectiveName(id)).c_str()), 100.0f);
    }
    covane::ListClear(queue);
}

LoadedScore* LoadedScore::New(covane::String* leaderboardId, int32_t value)
{
    auto* score = static_cast<LoadedScore*>(covane::NewObject(covane::ClassFromFullName(kScriptTypeName)));
    score->leaderboardId = leaderboardId;
    score->value = value;
    return score;
}

LoadedAchievement* LoadedAchievement::New(covane::String* identifier, float percentComplete)
{
    auto* entry = static_cast<LoadedAchievement*>(covane::NewObject(covane::ClassFromFullName(kScriptTypeName)));
    entry->identifier = identifier;
    entry->percentComplete = percentComplete;
    return entry;
}

void GameCenterController::ShowLeaderboardView(int32_t timeScope)
{
    ++leaderboardViews;
    leaderboardTimeScope = timeScope;
    Game::LogDebug("GameCenterController: the leaderboard view");
}

void GameCenterController::ResetState()
{
    leaderboardViews = leaderboardTimeScope = 0;
    authenticated = false;
    knownProgress = nullptr;
    reportsSent = 0;
    reportQueue = nullptr;
    reportedScores = nullptr;
    scoreReports = achievementReports = 0;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_STATIC_FIELD(GameCenterController, authenticated, kFieldPublic),
    COVANE_STATIC_FIELD(GameCenterController, knownProgress, kFieldPrivate),
    COVANE_STATIC_FIELD(GameCenterController, reportsSent, kFieldPublic),
    ::covane::FieldDef{"reportQueue", "System.Collections.Generic.List`1<System.Int32>", 0, static_cast<uint16_t>(kFieldPrivate | kFieldStatic),
        &GameCenterController::reportQueue, nullptr},
    ::covane::FieldDef{"reportedScores", "System.Int32[]", 0, static_cast<uint16_t>(kFieldPublic | kFieldStatic),
        &GameCenterController::reportedScores, nullptr},
    COVANE_STATIC_FIELD(GameCenterController, scoreReports, kFieldPublic),
    COVANE_STATIC_FIELD(GameCenterController, achievementReports, kFieldPublic),
    COVANE_STATIC_FIELD(GameCenterController, leaderboardViews, kFieldPublic),
    COVANE_STATIC_FIELD(GameCenterController, leaderboardTimeScope, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(GameCenterController, IsAuthenticated, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameCenterController, ReportScore, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameCenterController, ShowLeaderboardView, kMethodPublic | kMethodStatic),
};
constexpr FieldDef kScoreFields[] = {
    COVANE_FIELD(LoadedScore, leaderboardId, kFieldPublic),
    COVANE_FIELD(LoadedScore, value, kFieldPublic),
};
constexpr FieldDef kAchievementFields[] = {
    COVANE_FIELD(LoadedAchievement, identifier, kFieldPublic),
    COVANE_FIELD(LoadedAchievement, percentComplete, kFieldPublic),
};
KEMRA_GAME_CLASS(LoadedScoreClass, WithFields(Game::DeclareGameClass("LoadedScore", "System.Object",
    kTypePublic | kTypeSealed, sizeof(LoadedScore)), kScoreFields))
KEMRA_GAME_CLASS(LoadedAchievementClass, WithFields(Game::DeclareGameClass("LoadedAchievement", "System.Object",
    kTypePublic | kTypeSealed, sizeof(LoadedAchievement)), kAchievementFields))
KEMRA_GAME_CLASS(GameCenterControllerClass, With(Game::DeclareGameClass("GameCenterController", "System.Object",
    kTypePublic | kTypeSealed | kTypeAbstract, sizeof(GameCenterController)), kFields, kMethods))
}
