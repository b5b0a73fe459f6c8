#include "Game/Gameplay/PartsEntity.h"

#include "Game/ScriptCalls.h"

void PartsEntity::Hop(float delay)
{
    ++hops;
    lastHopDelay = delay;
}

void PartsEntity::CallHop(float delay)
{
    static const covane::Method* declared = Game::FindScriptMethod(kScriptTypeName, "Hop", 1);
    static Game::VirtualCache cache;
    if (Game::ResolveVirtual(this, declared, cache) == declared)
        return Hop(delay);
    void* args[] = {&delay};
    Game::CallVirtual(this, declared, args);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(PartsEntity, hit, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PartsEntity, missed, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PartsEntity, skip, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PartsEntity, hops, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(PartsEntity, lastHopDelay, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(PartsEntity, Hop, kMethodPublic | kMethodVirtual),
};
KEMRA_GAME_CLASS(PartsEntityClass, With(Game::DeclareGameClass("PartsEntity", "GameEntity",
    kTypePublic | kTypeSerializable, sizeof(PartsEntity)), kFields, kMethods))
KEMRA_GAME_CLASS(PartsEntityVariantClass, Game::DeclareGameClass("PartsEntityVariant", "PartsEntity",
    kTypePublic | kTypeSerializable, sizeof(PartsEntityVariant)))
}
