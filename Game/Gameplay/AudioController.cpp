#include "Game/Gameplay/AudioController.h"

#include "ScriptAPI/math/Mathf.h"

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

// ---- called by the player ----

void AudioController::PlayVoiceLine(int32_t line, float chance)
{
    lastVoiceLine = line;
    ++voiceRequests;
    if (KemraEngine::Random::get_value() < chance)
        ++voiceLinesPlayed;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(AudioController, lastEffect, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, lastVolume, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, effectsPlayed, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, muted, kFieldPublic),
    // called by the player
    COVANE_FIELD(AudioController, effectStops, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, lastVoiceLine, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, voiceRequests, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, voiceLinesPlayed, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, throwSounds, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(AudioController, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &AudioController::Construct, kMethodPublic),
    COVANE_METHOD(AudioController, Awake, kMethodPrivate),
    COVANE_METHOD(AudioController, PlayEffect, kMethodPublic),
    COVANE_METHOD(AudioController, PlayEffectAtVolume, kMethodPublic),
    // called by the player
    COVANE_METHOD(AudioController, StopEffects, kMethodPublic),
    COVANE_METHOD(AudioController, PlayVoiceLine, kMethodPublic),
    COVANE_METHOD(AudioController, PlayThrowSound, kMethodPublic),
};
KEMRA_GAME_CLASS(AudioControllerClass, With(Game::DeclareGameClass("AudioController", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(AudioController)), kFields, kMethods))
}
