#include "Game/Gameplay/PlayerAuxData.h"

PlayerAuxData* PlayerAuxData::New(float duration)
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    auto* timer = static_cast<PlayerAuxData*>(covane::NewObject(klass));
    timer->duration = duration;
    timer->remaining = duration;
    timer->previous = duration;
    return timer;
}

void PlayerAuxData::Restart()
{
    remaining = duration;
    previous = duration;
}

void PlayerAuxData::Tick(float delta)
{
    previous = remaining;
    remaining = remaining - delta > 0.0f ? remaining - delta : 0.0f;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(PlayerAuxData, duration, kFieldPublic),
    COVANE_FIELD(PlayerAuxData, remaining, kFieldPublic),
    COVANE_FIELD(PlayerAuxData, previous, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(PlayerAuxData, Restart, kMethodPublic),
    COVANE_METHOD(PlayerAuxData, Tick, kMethodPublic),
};
KEMRA_GAME_CLASS(PlayerAuxDataClass, With(Game::DeclareGameClass("PlayerAuxData", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(PlayerAuxData)), kFields, kMethods))
}
