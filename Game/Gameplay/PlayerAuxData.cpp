/*
 * Allocates the countdown through the script runtime, steps it, and registers its fields and
 * instance methods with the script class system.
 */
#include "Game/Gameplay/PlayerAuxData.h"

#include <cmath>

PlayerAuxData* PlayerAuxData::Create(float seconds)
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    auto* made = static_cast<PlayerAuxData*>(covane::NewObject(klass));
    made->Construct(seconds);
    return made;
}

void PlayerAuxData::Tick(float delta)
{
    // The value from before the step is kept beside the new one, so a caller can tell the step
    // that reaches 0: 0.1 left and a delta of 0.25 give previous 0.1 and remaining 0.
    previous = remaining;
    remaining = std::fmax(remaining - delta, 0.0f);
}

namespace
{
using namespace covane;

constexpr FieldDef kAuxFields[] = {
    COVANE_FIELD(PlayerAuxData, duration, kFieldPublic),
    COVANE_FIELD(PlayerAuxData, remaining, kFieldPublic),
    COVANE_FIELD(PlayerAuxData, previous, kFieldPublic),
};
constexpr MethodDef kAuxMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &PlayerAuxData::Construct, kMethodPublic),
    COVANE_METHOD(PlayerAuxData, Restart, kMethodPublic),
    COVANE_METHOD(PlayerAuxData, Tick, kMethodPublic),
};
KEMRA_GAME_CLASS(PlayerAuxDataClass, With(Game::DeclareGameClass("PlayerAuxData", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(PlayerAuxData)), kAuxFields, kAuxMethods))
}
