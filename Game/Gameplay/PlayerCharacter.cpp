#include "Game/Gameplay/PlayerCharacter.h"

PlayerCharacter* PlayerCharacter::Instance = nullptr;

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

namespace
{
using namespace covane;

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
};
KEMRA_GAME_CLASS(PlayerCharacterClass, With(Game::DeclareGameClass("PlayerCharacter", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(PlayerCharacter)), kFields, kMethods))
}
