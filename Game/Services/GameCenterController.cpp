#include "Game/Services/GameCenterController.h"

bool GameCenterController::authenticated = false;
AchievementProgressMap* GameCenterController::knownProgress = nullptr;
int32_t GameCenterController::reportsSent = 0;

namespace
{
AchievementProgressMap* Known()
{
    if (GameCenterController::knownProgress == nullptr)
        GameCenterController::knownProgress = static_cast<AchievementProgressMap*>(
            covane::NewObject(covane::ClassFromFullName(AchievementProgressMap::kScriptTypeName)));
    return GameCenterController::knownProgress;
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

void GameCenterController::ResetState()
{
    authenticated = false;
    knownProgress = nullptr;
    reportsSent = 0;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_STATIC_FIELD(GameCenterController, authenticated, kFieldPublic),
    COVANE_STATIC_FIELD(GameCenterController, knownProgress, kFieldPrivate),
    COVANE_STATIC_FIELD(GameCenterController, reportsSent, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(GameCenterController, IsAuthenticated, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameCenterController, ReportScore, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(GameCenterControllerClass, With(Game::DeclareGameClass("GameCenterController", "System.Object",
    kTypePublic | kTypeSealed | kTypeAbstract, sizeof(GameCenterController)), kFields, kMethods))
}
