#include "Game/Gameplay/TouchTiltInput.h"

#include "ScriptAPI/core/PlayerPrefs.h"

TouchTiltInput* TouchTiltInput::Instance = nullptr;

void TouchTiltInput::Awake()
{
    Instance = this;
    sensitivity = KemraEngine::PlayerPrefs::GetFloat(covane::StringNew(kSensitivityKey), kDefaultSensitivity);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(TouchTiltInput, sensitivity, kFieldPublic | kFieldNotSerialized),
    COVANE_STATIC_FIELD(TouchTiltInput, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(TouchTiltInput, Awake, kMethodPrivate),
    COVANE_METHOD(TouchTiltInput, GetSensitivity, kMethodPublic),
};
KEMRA_GAME_CLASS(TouchTiltInputClass, With(Game::DeclareGameClass("TouchTiltInput", "InputController",
    kTypePublic | kTypeSerializable, sizeof(TouchTiltInput)), kFields, kMethods))
}
