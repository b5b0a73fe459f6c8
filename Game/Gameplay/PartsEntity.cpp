#include "Game/Gameplay/PartsEntity.h"

#include "Game/Gameplay/PrefabLoader.h"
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

bool PartsEntity::CallIsZoneTarget()
{
    static const covane::Method* declared = Game::FindScriptMethod(kScriptTypeName, "IsZoneTarget", 0);
    static Game::VirtualCache cache;
    if (Game::ResolveVirtual(this, declared, cache) == declared)
        return IsZoneTarget();
    return *static_cast<bool*>(covane::UnboxValue(Game::CallVirtual(this, declared, nullptr)));
}

void PartsEntity::Construct()
{
    GameEntity::Construct();
    footprintWidth = 1.0f;
    footprintDepth = 1.0f;
}

void PartsEntity::Reset()
{
    hit = false;
    missed = false;
    skip = false;
    finished = false;
    targeted = false;
    resting = false;
    countdownOn = false;
}

void PartsEntity::CallReset()
{
    static const covane::Method* declared = Game::FindScriptMethod(kScriptTypeName, "Reset", 0);
    static Game::VirtualCache cache;
    if (Game::ResolveVirtual(this, declared, cache) == declared)
        return Reset();
    Game::CallVirtual(this, declared, nullptr);
}

void PartsEntity::CallHit()
{
    static const covane::Method* declared = Game::FindScriptMethod(kScriptTypeName, "Hit", 0);
    static Game::VirtualCache cache;
    if (Game::ResolveVirtual(this, declared, cache) == declared)
        return Hit();
    Game::CallVirtual(this, declared, nullptr);
}

EffectEntity* EffectEntity::Spawn()
{
    KemraEngine::GameObject* instance = PrefabLoader::Spawn(covane::StringNew(kPrefabPath));
    if (!Game::IsLive(instance))
        return nullptr;
    auto* entity = instance->GetComponent<EffectEntity>();
    return Game::IsLive(entity) ? entity : nullptr;
}

EffectEntity* EffectEntity::Cast(PartsEntity* entity)
{
    static covane::Class* effectClass = covane::ClassFromFullName(kScriptTypeName);
    if (!covane::ObjectIsInstanceOf(entity, effectClass))
        covane::RaiseNew("System", "InvalidCastException", "a zone target that is not an EffectEntity");
    return static_cast<EffectEntity*>(entity);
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
    COVANE_FIELD(PartsEntity, aimOffset, kFieldPublic),
    COVANE_FIELD(PartsEntity, targeted, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PartsEntity, resting, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PartsEntity, finished, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PartsEntity, countdownSeconds, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PartsEntity, countdownOn, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PartsEntity, footprintWidth, kFieldPublic),
    COVANE_FIELD(PartsEntity, footprintDepth, kFieldPublic),
    COVANE_FIELD(PartsEntity, footprintHeight, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(PartsEntity, Hop, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(PartsEntity, IsZoneTarget, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(PartsEntity, Hit, kMethodPublic | kMethodVirtual),
    COVANE_METHOD_NAMED(".ctor", &PartsEntity::Construct, kMethodPublic),
    COVANE_METHOD(PartsEntity, Reset, kMethodPublic | kMethodVirtual),
};
constexpr FieldDef kEffectFields[] = {
    COVANE_FIELD(EffectEntity, targetIndex, kFieldPublic | kFieldNotSerialized),
};
constexpr MethodDef kEffectMethods[] = {
    COVANE_METHOD(EffectEntity, Spawn, kMethodPublic | kMethodStatic),
    COVANE_METHOD(EffectEntity, SetTargetIndex, kMethodPublic),
    COVANE_METHOD(EffectEntity, IsZoneTarget, kMethodPublic | kMethodVirtual),
};
KEMRA_GAME_CLASS(PartsEntityClass, With(Game::DeclareGameClass("PartsEntity", "GameEntity",
    kTypePublic | kTypeSerializable, sizeof(PartsEntity)), kFields, kMethods))
KEMRA_GAME_CLASS(EffectEntityClass, With(Game::DeclareGameClass("EffectEntity", "PartsEntity",
    kTypePublic | kTypeSerializable, sizeof(EffectEntity)), kEffectFields, kEffectMethods))
KEMRA_GAME_CLASS(PartsEntityVariantClass, Game::DeclareGameClass("PartsEntityVariant", "PartsEntity",
    kTypePublic | kTypeSerializable, sizeof(PartsEntityVariant)))
}
