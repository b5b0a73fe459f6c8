#include "Game/Gameplay/MiniGameController.h"

MiniGameController* MiniGameController::Instance = nullptr;

void MiniGameController::Awake()
{
    Instance = this;
}

void MiniGameController::StartTargetGame(int32_t)
{
    inProgress = true;
    ++targetGamesStarted;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(MiniGameController, inProgress, kFieldPublic),
    COVANE_FIELD(MiniGameController, targetGamesStarted, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameController, opens, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(MiniGameController, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(MiniGameController, Awake, kMethodPrivate),
    COVANE_METHOD(MiniGameController, IsIdle, kMethodPublic),
    COVANE_METHOD(MiniGameController, MarkIdle, kMethodPublic),
    COVANE_METHOD(MiniGameController, StartTargetGame, kMethodPublic),
    COVANE_METHOD(MiniGameController, Open, kMethodPublic),
};
KEMRA_GAME_CLASS(MiniGameControllerClass, With(Game::DeclareGameClass("MiniGameController",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(MiniGameController)), kFields, kMethods))
}
