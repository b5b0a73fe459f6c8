#include "Game/Gameplay/MiniGameController.h"

MiniGameController* MiniGameController::Instance = nullptr;

void MiniGameController::Awake()
{
    Instance = this;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(MiniGameController, inProgress, kFieldPublic),
    COVANE_STATIC_FIELD(MiniGameController, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(MiniGameController, Awake, kMethodPrivate),
    COVANE_METHOD(MiniGameController, IsIdle, kMethodPublic),
};
KEMRA_GAME_CLASS(MiniGameControllerClass, With(Game::DeclareGameClass("MiniGameController",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(MiniGameController)), kFields, kMethods))
}
