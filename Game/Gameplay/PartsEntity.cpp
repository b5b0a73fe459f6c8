#include "Game/Gameplay/PartsEntity.h"

#include <cmath>
#include <string>

#include "Game/Gameplay/DebugDraw.h"
#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/PrefabLoader.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/SectionData.h"
#include "Game/Gameplay/TransformHelper.h"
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

void EffectEntity::Construct()
{
    PartsEntity::Construct();
}

EffectEntity* EffectEntity::Spawn()
{
    KemraEngine::GameObject* instance = PrefabLoader::Spawn(covane::StringNew(kPrefabPath));
    if (!Game::IsLive(instance))
        return nullptr;
    EffectEntity* entity = Cast(instance->GetComponent<PartsEntity>());
    const std::string name = covane::StringToUTF8(instance->get_name());
    if (!entity->effectPrefab)
        DebugDraw::Assert(false, covane::StringNew((name + ": the effect entity has no effect prefab").c_str()));
    KemraEngine::GameObject* made = PrefabLoader::TakeFromPool(entity->effectPrefab.Get(), instance);
    SectionData* attached = made->GetComponent<SectionData>();
    if (!Game::IsLive(attached))
        Game::RaiseNullReference();
    entity->effect = attached;
    attached->Stop();
    if (!entity->anchor)
        DebugDraw::Assert(false, covane::StringNew((name + ": the effect entity has no anchor").c_str()));
    TransformHelper::SetLocalPose(attached, entity->anchor.Get());
    return entity;
}

void EffectEntity::Release()
{
    if (effect)
        PrefabLoader::Release(effect->get_gameObject());
    effect = nullptr;
    PrefabLoader::Release(get_gameObject());
}

void EffectEntity::Reset()
{
    PartsEntity::Reset();
    countdownOn = false;
    resting = true;
    spare = 0.5f;
    tipAngle = 0.0f;
}

void EffectEntity::Update()
{
    CallStep();
    if (!hit)
        return;
    tipAngle = std::fmin(kMaxTipDegrees, tipAngle + kTipDegreesPerSecond * FrameTime::Delta(true));
    OwnTransform()->set_localRotation(
        baseRotation * KemraEngine::Quaternion::AngleAxis(tipAngle, KemraEngine::Vector3(1.0f, 0.0f, 0.0f)));
}

void EffectEntity::Hit()
{
    if (hit)
        return;
    hit = true;
    baseRotation = OwnTransform()->get_localRotation();
    if (Game::IsLive(RunController::Instance))
        RunController::Instance->OnPartsEntityHit(this);
    if (!effect)
        Game::RaiseNullReference();
    effect->Play();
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
    COVANE_FIELD(EffectEntity, spare, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(EffectEntity, tipAngle, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(EffectEntity, baseRotation, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(EffectEntity, anchor, kFieldPublic),
    COVANE_FIELD(EffectEntity, effectPrefab, kFieldPublic),
    COVANE_FIELD(EffectEntity, effect, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(EffectEntity, marked, kFieldPublic | kFieldNotSerialized),
};
constexpr MethodDef kEffectMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &EffectEntity::Construct, kMethodPublic),
    COVANE_METHOD(EffectEntity, Spawn, kMethodPublic | kMethodStatic),
    COVANE_METHOD(EffectEntity, Release, kMethodPublic),
    COVANE_METHOD(EffectEntity, Reset, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(EffectEntity, Update, kMethodPrivate),
    COVANE_METHOD(EffectEntity, Hit, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(EffectEntity, GetMarked, kMethodPublic),
    COVANE_METHOD(EffectEntity, SetMarked, kMethodPublic),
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
