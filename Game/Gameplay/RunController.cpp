#include "Game/Gameplay/RunController.h"

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/RunCamera.h"

RunController* RunController::Instance = nullptr;

void RunController::Awake()
{
    Instance = this;
}

void RunController::StartTransition()
{
    ++transitionRequests;
    transitionStarted = true;
}

PlayerCharacter* RunController::GetPlayer()
{
    if (player)
        return player.Get();
    return KemraEngine::Object::op_Implicit(PlayerCharacter::Instance) ? PlayerCharacter::Instance : nullptr;
}

// ---- called by the player and the entities ----

void RunController::PlayVoice(int32_t line, float chance)
{
    if (KemraEngine::Object::op_Implicit(AudioController::Instance))
        AudioController::Instance->PlayVoiceLine(line, chance);
}

void RunController::PlaySound(int32_t id, float volume)
{
    if (KemraEngine::Object::op_Implicit(AudioController::Instance))
        AudioController::Instance->PlayEffectAtVolume(id, volume);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(RunController, running, kFieldPublic),
    COVANE_FIELD(RunController, finished, kFieldPublic),
    COVANE_FIELD(RunController, localPlayerId, kFieldPrivate),
    COVANE_FIELD(RunController, paused, kFieldPublic),
    COVANE_FIELD(RunController, interrupted, kFieldPublic),
    COVANE_FIELD(RunController, downBranch, kFieldPublic),
    COVANE_FIELD(RunController, tutorial, kFieldPublic),
    COVANE_FIELD(RunController, startCountdown, kFieldPublic),
    COVANE_FIELD(RunController, alternativeSpawnMode, kFieldPublic),
    COVANE_FIELD(RunController, transitionStarted, kFieldPublic),
    COVANE_FIELD(RunController, benchmark, kFieldPublic),
    COVANE_FIELD(RunController, collectionActive, kFieldPublic),
    COVANE_FIELD(RunController, chargeDuration, kFieldPublic),
    COVANE_FIELD(RunController, player, kFieldPublic),
    COVANE_FIELD(RunController, specialPanelRequests, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, transitionRequests, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, itemARequests, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, itemBRequests, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, debugPricing, kFieldPublic),
    COVANE_FIELD(RunController, startingGift, kFieldPublic),
    COVANE_FIELD(RunController, giftGranted, kFieldPublic),
    COVANE_FIELD(RunController, startNotice, kFieldPublic),
    // called by the player and the entities
    COVANE_FIELD(RunController, resumeCountdown, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, holdForTarget, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, maxChargeCount, kFieldPublic),
    COVANE_FIELD(RunController, inZone, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, currentSectionZone, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, distance, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, eventSpan, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, eventStartMark, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, secondStartMark, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD_TYPED(RunController, targets, "System.Collections.Generic.List`1<GameEntity>",
        kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, runCamera, kFieldPublic),
    COVANE_STATIC_FIELD(RunController, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(RunController, Awake, kMethodPrivate),
    COVANE_METHOD(RunController, GetLocalPlayerId, kMethodPublic),
    COVANE_METHOD(RunController, IsHalted, kMethodPublic),
    COVANE_METHOD(RunController, ShowSpecialPanel, kMethodPublic),
    COVANE_METHOD(RunController, StartTransition, kMethodPublic),
    COVANE_METHOD(RunController, UseItemA, kMethodPublic),
    COVANE_METHOD(RunController, UseItemB, kMethodPublic),
    COVANE_METHOD(RunController, GetPlayer, kMethodPublic),
    // called by the player and the entities
    COVANE_METHOD(RunController, PlayVoice, kMethodPublic),
    COVANE_METHOD(RunController, PlaySound, kMethodPublic),
    COVANE_METHOD(RunController, CurrentSectionIsZone, kMethodPublic),
};
KEMRA_GAME_CLASS(RunControllerClass, With(Game::DeclareGameClass("RunController", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(RunController)), kFields, kMethods))
}
