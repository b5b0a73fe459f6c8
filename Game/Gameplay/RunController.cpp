#include "Game/Gameplay/RunController.h"

#include "Game/Gameplay/PlayerCharacter.h"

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
};
KEMRA_GAME_CLASS(RunControllerClass, With(Game::DeclareGameClass("RunController", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(RunController)), kFields, kMethods))
}
