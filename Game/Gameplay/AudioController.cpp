#include "Game/Gameplay/AudioController.h"

AudioController* AudioController::Instance = nullptr;

void AudioController::Awake()
{
    Instance = this;
}

void AudioController::PlayEffectAtVolume(int32_t id, float volume)
{
    if (muted)
        return;
    lastEffect = id;
    lastVolume = volume;
    ++effectsPlayed;
}

void AudioController::PlayEffectIfPresent(int32_t id)
{
    if (KemraEngine::Object::op_Implicit(Instance))
        Instance->PlayEffect(id);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(AudioController, lastEffect, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, lastVolume, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, effectsPlayed, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, muted, kFieldPublic),
    COVANE_STATIC_FIELD(AudioController, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &AudioController::Construct, kMethodPublic),
    COVANE_METHOD(AudioController, Awake, kMethodPrivate),
    COVANE_METHOD(AudioController, PlayEffect, kMethodPublic),
    COVANE_METHOD(AudioController, PlayEffectAtVolume, kMethodPublic),
};
KEMRA_GAME_CLASS(AudioControllerClass, With(Game::DeclareGameClass("AudioController", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(AudioController)), kFields, kMethods))
}
