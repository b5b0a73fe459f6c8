#include "Game/Gameplay/PlayerCharacter.h"

#include "Game/Gameplay/RunController.h"
#include "Game/ScriptCalls.h"

PlayerCharacter* PlayerCharacter::Instance = nullptr;

void PlayerCharacter::Construct()
{
    GameEntity::Construct();
    statScoreMultiplier = 1.0f;
    costumeAlpha = 1.0f;
    referenceSpeed = 100.0f;
    // Nothing moves the character before its first reset for a run.
    waitingToStart = true;
}

void PlayerCharacter::Awake()
{
    Instance = this;
}

bool PlayerCharacter::GetCharacterName()
{
    if (!characterObject)
        return false;
    static covane::String* secondName = covane::StringNew(kSecondCharacterName);
    return covane::StringEquals(characterObject->get_name(), secondName);
}

void PlayerCharacter::UseCharge(float duration)
{
    if (charges <= 0)
        return;
    --charges;
    chargeEffectTime = duration;
}

void PlayerCharacter::Update()
{
    if (isDown || waitingToStart)
        return;
    RunController* run = RunController::Instance;
    if (!Game::IsLive(run))
        Game::RaiseNullReference();
    if (run->resumeCountdown || run->downBranch || run->IsHalted())
        return;
    StepEntity();
}

void PlayerCharacter::StepEntity()
{
    headingQuadrant = GetHeadingQuadrant();
    StorePreviousPosition();
    GameEntity::Step();
}

void PlayerCharacter::ResetForRun()
{
    costumeAlpha = 1.0f;
    waitingToStart = true;
    isDown = false;
    downReason = 0;
    itemActive = false;
    itemUseLocked = false;
    kind9Attraction = false;
    powerupActive = false;
    powerupBoosted = false;
    magnetActive = false;
    shieldActive = false;
    ClearVelocityChange();
    KemraEngine::Transform* transform = OwnTransform();
    velocity = transform->get_forward() * referenceSpeed;
    StorePreviousPosition();
}

void PlayerCharacter::GoDown(int32_t reason)
{
    isDown = true;
    downReason = reason;
    velocity = KemraEngine::Vector3(0.0f, 0.0f, 0.0f);
    CallSetVisible(false);
}

namespace
{
using namespace covane;

constexpr const char* kModifierListClass = "System.Collections.Generic.List`1<System.Int32>";

constexpr FieldDef kFields[] = {
    COVANE_FIELD(PlayerCharacter, runScore, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, runValueB, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, runCoins, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, downed, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, firstEffectOn, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, firstEffectTimeLeft, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, secondEffectOn, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, markerBlocked, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, carriedCount, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, activeItemTime, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, charges, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, chargeEffectTime, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, benchmark, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, characterObject, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, statScoreMultiplier, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, statEarnedScore, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, statCoinsHeld, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, statZoneTargetHits, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, statPlainPoints, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, statThrows, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, statSpecialMoves, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, statEventTokens, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, statModeSwitches, kFieldPublic),
    COVANE_FIELD(PlayerCharacter, isDown, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PlayerCharacter, downReason, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PlayerCharacter, waitingToStart, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PlayerCharacter, hitThisFrame, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PlayerCharacter, itemActive, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PlayerCharacter, itemUseLocked, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PlayerCharacter, kind9Attraction, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PlayerCharacter, powerupActive, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PlayerCharacter, powerupBoosted, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PlayerCharacter, magnetActive, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PlayerCharacter, shieldActive, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PlayerCharacter, costumeAlpha, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PlayerCharacter, referenceSpeed, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PlayerCharacter, animationsFrozen, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD_TYPED(PlayerCharacter, startModifiers, kModifierListClass, kFieldPublic | kFieldNotSerialized),
    COVANE_STATIC_FIELD(PlayerCharacter, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &PlayerCharacter::Construct, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, Awake, kMethodPrivate),
    COVANE_METHOD(PlayerCharacter, GetRunScore, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GetRunValueB, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GetRunCoins, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GetCharacterName, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, UseCharge, kMethodPublic),
    // Called by the run controller.
    COVANE_METHOD(PlayerCharacter, ResetForRun, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(PlayerCharacter, Update, kMethodPrivate),
    COVANE_METHOD(PlayerCharacter, StepEntity, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GoDown, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, LockItemUse, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, EnableKind9Attraction, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, GetAlpha, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, SetAlpha, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, FreezeAnimations, kMethodPublic),
    COVANE_METHOD(PlayerCharacter, ResumeAnimations, kMethodPublic),
};
KEMRA_GAME_CLASS(PlayerCharacterClass, With(Game::DeclareGameClass("PlayerCharacter", "FollowerEntity",
    kTypePublic | kTypeSerializable, sizeof(PlayerCharacter)), kFields, kMethods))
}
