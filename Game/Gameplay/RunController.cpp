#include "Game/Gameplay/RunController.h"

RunController* RunController::Instance = nullptr;

void RunController::Awake()
{
    Instance = this;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(RunController, running, kFieldPublic),
    COVANE_FIELD(RunController, finished, kFieldPublic),
    COVANE_FIELD(RunController, localPlayerId, kFieldPrivate),
    COVANE_STATIC_FIELD(RunController, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(RunController, Awake, kMethodPrivate),
    COVANE_METHOD(RunController, GetLocalPlayerId, kMethodPublic),
};
KEMRA_GAME_CLASS(RunControllerClass, With(Game::DeclareGameClass("RunController", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(RunController)), kFields, kMethods))
}
