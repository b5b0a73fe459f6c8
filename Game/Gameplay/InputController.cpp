#include "Game/Gameplay/InputController.h"

void InputController::Init()
{
    inputLocked = false;
    lockFrames = 0;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(InputController, turnCooldown, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(InputController, turnLeftRequest, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(InputController, turnRightRequest, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(InputController, turnRequestTime, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(InputController, turnCooldownTime, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(InputController, jumpRequest, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(InputController, jumpRequestTime, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(InputController, specialMoveRequest, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(InputController, specialMoveRequestTime, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(InputController, inputLocked, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(InputController, lockFrames, kFieldPublic | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(InputController, ReadTilt, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(InputController, Init, kMethodPublic),
    COVANE_METHOD(InputController, SetInputLock, kMethodPublic),
    COVANE_METHOD(InputController, UpdateRequests, kMethodPublic),
    COVANE_METHOD(InputController, TickLock, kMethodPublic),
    COVANE_METHOD(InputController, ApplyTilt, kMethodPublic),
};
KEMRA_GAME_CLASS(InputControllerClass, With(Game::DeclareGameClass("InputController", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(InputController)), kFields, kMethods))
}
