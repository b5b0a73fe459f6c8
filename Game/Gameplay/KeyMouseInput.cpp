#include "Game/Gameplay/KeyMouseInput.h"

KeyMouseInput* KeyMouseInput::Instance = nullptr;

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(KeyMouseInput, sidewaysKey, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(KeyMouseInput, sidewaysDirection, kFieldPublic | kFieldNotSerialized),
    COVANE_STATIC_FIELD(KeyMouseInput, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(KeyMouseInput, Awake, kMethodPrivate),
};
KEMRA_GAME_CLASS(KeyMouseInputClass, With(Game::DeclareGameClass("KeyMouseInput", "InputController",
    kTypePublic | kTypeSerializable, sizeof(KeyMouseInput)), kFields, kMethods))
}
