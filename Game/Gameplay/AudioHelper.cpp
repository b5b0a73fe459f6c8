#include "Game/Gameplay/AudioHelper.h"

AudioHelper* AudioHelper::Instance = nullptr;

void AudioHelper::Awake()
{
    Instance = this;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(AudioHelper, interrupted, kFieldPublic),
    COVANE_STATIC_FIELD(AudioHelper, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {COVANE_METHOD(AudioHelper, Awake, kMethodPrivate)};
KEMRA_GAME_CLASS(AudioHelperClass, With(Game::DeclareGameClass("AudioHelper", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(AudioHelper)), kFields, kMethods))
}
