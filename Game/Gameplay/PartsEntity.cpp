/*
 * Runs the hopping, hittable entities of a run: pooling, gravity, landing, hit and miss reports,
 * and snapshots. GetPart takes an instance from the pool through a shared prefab cache, Update
 * moves it, and ReleasePart hands it back. The Call wrappers here honour script overrides and run
 * the C++ body directly when there is none. RandomOffsetEntity and EffectEntity call the base
 * Reset and Update first and then replace part of the result, so that order matters. A snapshot
 * copies fields both ways through one macro list.
 */
#include "Game/Gameplay/PartsEntity.h"

#include <cmath>
#include <string>

#include "Game/Gameplay/DebugDraw.h"
#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/PrefabLoader.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/SectionData.h"
#include "Game/Gameplay/SectionGenerator.h"
#include "Game/Gameplay/TransformHelper.h"
#include "Game/ScriptCalls.h"
#include "ScriptAPI/animation/Animation.h"
#include "ScriptAPI/core/Resources.h"

// Prefabs already loaded, by part name. The field table below registers this variable's address,
// so scripts and native code share one dictionary.
covane::DictionaryObject* PartsEntity::parts = nullptr;

namespace
{
// Creates the dictionary on first use; go through this function, as the pointer itself is null
// until then.
covane::DictionaryObject* PartsTable()
{
    if (PartsEntity::parts == nullptr)
        PartsEntity::parts = static_cast<covane::DictionaryObject*>(covane::NewObject(covane::ClassFromFullName(
            "System.Collections.Generic.Dictionary`2<System.String,KemraEngine.GameObject>")));
    return PartsEntity::parts;
}
}

void PartsEntity::Construct()
{
    // The base goes first so that its defaults can't overwrite the ones set here.
    GameEntity::Construct();
    hopSpeed = kHopSpeed;
    useGround = true;
    hopAllowed = true;
    partValueA = 0.5f;
    partValueB = 1.0f;
    partValueC = 1.0f;
    gizmosEnabled = true;
}

void PartsEntity::Awake()
{
    // May find nothing; Update tests the reference before it touches the animation.
    animationComponent = GetComponentInChildren<KemraEngine::Animation>();
}

// Returns null when the resource is missing or the pool gives no live instance, and raises when
// the name belongs to something other than a game object. A failed load isn't cached, so the next
// call tries again.
PartsEntity* PartsEntity::GetPart(covane::String* name)
{
    covane::DictionaryObject* table = PartsTable();
    KemraEngine::GameObject* prefab = nullptr;
    // A found index addresses the dictionary's value array directly; a negative one means the name
    // is absent.
    if (const int32_t index = covane::DictionaryFind(table, &name); index >= 0)
        prefab = reinterpret_cast<KemraEngine::GameObject**>(covane::ArrayElements(table->_values))[index];
    else
    {
        KemraEngine::Object* loaded = KemraEngine::Resources::Load(name);
        if (loaded == nullptr)
            return nullptr;
        static covane::Class* gameObjectClass = covane::ClassFromFullName("KemraEngine.GameObject");
        if (!covane::ObjectIsInstanceOf(loaded, gameObjectClass))
            covane::RaiseNew("System", "InvalidCastException", "a part that is not a game object");
        prefab = static_cast<KemraEngine::GameObject*>(loaded);
        // Added only after the type check, which is why the lookup above can read the value as a
        // game object unchecked.
        covane::DictionaryAdd(table, &name, &prefab);
    }
    KemraEngine::GameObject* instance = PrefabLoader::TakeFromPool(prefab, nullptr);
    return Game::IsLive(instance) ? instance->GetComponent<PartsEntity>() : nullptr;
}

// Not registered as virtual. EffectEntity has its own version that also gives back its effect, so
// call this on the entity's real type.
void PartsEntity::ReleasePart()
{
    PrefabLoader::Release(get_gameObject());
}

// Clears a waiting hop as well, so an immediate hop replaces a delayed one. Only the upward speed
// is set; gravity in Update brings the entity down again.
void PartsEntity::StartHop()
{
    hopping = true;
    hopPending = false;
    velocity.y = hopSpeed;
}

// Ignored while the entity is locked, not allowed to hop, already hopping or landed. A positive
// delay only arms the countdown in Update, and another delayed call before it ends replaces the
// delay; zero or less hops at once.
void PartsEntity::Hop(float delay)
{
    if (hopLocked || !hopAllowed || hopping || landed)
        return;
    if (delay > 0.0f)
    {
        hopPending = true;
        hopDelay = delay;
        return;
    }
    StartHop();
}

void PartsEntity::Update()
{
    RunController* run = RunController::Instance;
    // An entity below kLowestHeight is frozen just as in a pause: no timers, no movement, no
    // animation update.
    if ((Game::IsLive(run) && run->paused) || OwnTransform()->get_position().y < kLowestHeight)
        return;
    const float delta = FrameTime::Delta(true);
    if (hopPending)
    {
        hopDelay -= delta;
        // The conditions are tested again because they may have changed since Hop was called. If
        // they fail, the hop stays pending and starts in the first frame in which they hold.
        if (hopDelay <= 0.0f && !hopLocked && hopAllowed && !hopping && !landed)
            StartHop();
    }
    // hopLocked switches off gravity too; that is what keeps the two derived entities from
    // falling.
    if (!hopLocked)
        AddVelocityChange(0.0f, kGravity, 0.0f);
    CallStep();
    // Read after CallStep, since the step may have moved the entity.
    const float y = OwnTransform()->get_position().y;
    if (useGround && y < groundHeight && !landed)
    {
        SetPositionY(groundHeight);
        // Without this, gravity would keep adding to the fall speed of an entity standing on the
        // ground.
        velocity.y = 0.0f;
        if (hopping)
        {
            // Called while hopping is still set, so a Hop from inside the handler is refused. An
            // entity that reaches the ground without having hopped gets no call.
            CallOnLanded();
            hopping = false;
        }
    }
    // With useGround set, the snap above has normally lifted the entity already, so this marks
    // those falling past a ground they don't use. Once landed, the entity neither hops nor snaps
    // until Reset or a loaded snapshot clears the flag.
    if (OwnTransform()->get_position().y < groundHeight - kLandedDepth)
        landed = true;
    // Only counted: the timer runs on below zero and nothing here acts on it.
    if (timerRunning)
        partTimer -= delta;
    if (animationComponent)
    {
        KemraEngine::Animation* animation = animationComponent.Get();
        // Each state gets the game's time scale in every unpaused frame, so animations slow down
        // and speed up with the movement.
        for (int32_t i = 0; i < animation->GetStateCount(); ++i)
            KemraEngine::AnimationStateMembers::set_speed(animation->GetStateAtIndex(i), FrameTime::timeScale);
    }
}

// Undoes what hops, landing, the timer and a throw have changed. hopAllowed and missed keep their
// values, so a caller that needs them fresh must set them.
void PartsEntity::Reset()
{
    SetPositionY(0.0f);
    landed = hopping = hopPending = false;
    hopSpeed = kHopSpeed;
    useGround = true;
    groundHeight = 0.0f;
    hopLocked = false;
    partTimer = 0.0f;
    timerRunning = false;
    skip = false;
    targeted = false;
}

void PartsEntity::OnHit()
{
    // Set before the run is told, so its handler already sees the entity as hit. Without a live
    // run only the flag changes.
    hit = true;
    if (Game::IsLive(RunController::Instance))
        RunController::Instance->OnPartsEntityHit(this);
}

void PartsEntity::OnMissed()
{
    missed = true;
    if (Game::IsLive(RunController::Instance))
        RunController::Instance->OnPartsEntityMissed(this);
}

// The fields a snapshot keeps, copied one way or the other.
#define PARTS_ENTITY_SAVED_FIELDS(COPY)                                                                          \
    COPY(landed) COPY(hopping) COPY(hopPending) COPY(hopDelay) COPY(hopSpeed) COPY(useGround) COPY(groundHeight) \
    COPY(hopLocked) COPY(hopAllowed) COPY(homeLocalPosition) COPY(partTimer) COPY(timerRunning) COPY(firstFlag)  \
    COPY(hit) COPY(missed) COPY(skip) COPY(partVector) COPY(partValueA) COPY(partValueB) COPY(partValueC)      \
    COPY(gizmosEnabled)

// Allocates the base record. EffectEntity overrides this with a larger one, so use
// CallCreateSnapshot when the entity's type isn't known.
PartsEntity::SavedTransform* PartsEntity::CreateSnapshot()
{
    static covane::Class* stateClass = covane::ClassFromFullName(SavedTransform::kScriptTypeName);
    auto* state = static_cast<SavedTransform*>(covane::NewObject(stateClass));
    SaveState(state);
    return state;
}

void PartsEntity::SaveState(SavedTransform* state)
{
    if (state == nullptr)
        Game::RaiseNullReference();
    state->CaptureEntity(this);
#define SAVE_FIELD(name) state->name = name;
    // The same list drives saving, loading and the record's field table. A field added to it is
    // handled in all three, but needs a member of the same name in both structs.
    PARTS_ENTITY_SAVED_FIELDS(SAVE_FIELD)
#undef SAVE_FIELD
    state->partComponentName = partComponent ? partComponent->get_name() : nullptr;
}

void PartsEntity::LoadState(SavedTransform* state)
{
    // Raised before anything is written, so a null record leaves the entity as it was.
    if (state == nullptr)
        Game::RaiseNullReference();
    state->ApplyEntity(this);
#define LOAD_FIELD(name) name = state->name;
    PARTS_ENTITY_SAVED_FIELDS(LOAD_FIELD)
#undef LOAD_FIELD
}

// Virtual dispatch with a shortcut, the pattern of the wrappers below: ResolveVirtual finds the
// method that applies to this object's class, and if that is the declared one the C++ body is
// called directly. Otherwise the override runs through CallVirtual. The method and the cache are
// static, so the lookup by name and argument count happens once per wrapper.
PartsEntity::SavedTransform* PartsEntity::CallCreateSnapshot()
{
    static const covane::Method* declared = Game::FindScriptMethod(kScriptTypeName, "CreateSnapshot", 0);
    static Game::VirtualCache cache;
    if (Game::ResolveVirtual(this, declared, cache) == declared)
        return CreateSnapshot();
    return static_cast<SavedTransform*>(Game::CallVirtual(this, declared, nullptr));
}

void PartsEntity::CallLoadState(SavedTransform* state)
{
    static const covane::Method* declared = Game::FindScriptMethod(kScriptTypeName, "LoadState", 1);
    static Game::VirtualCache cache;
    if (Game::ResolveVirtual(this, declared, cache) == declared)
        return LoadState(state);
    // An object argument goes in as the pointer itself; a value such as the delay in CallHop goes
    // in by address.
    void* args[] = {state};
    Game::CallVirtual(this, declared, args);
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

// RandomOffsetEntity and EffectEntity register a Reset of their own, so for them this takes the
// CallVirtual path.
void PartsEntity::CallReset()
{
    static const covane::Method* declared = Game::FindScriptMethod(kScriptTypeName, "Reset", 0);
    static Game::VirtualCache cache;
    if (Game::ResolveVirtual(this, declared, cache) == declared)
        return Reset();
    Game::CallVirtual(this, declared, nullptr);
}

// Projectiles report their strike through this wrapper, so an effect entity's own OnHit runs, with
// its guard against repeated hits.
void PartsEntity::CallOnHit()
{
    static const covane::Method* declared = Game::FindScriptMethod(kScriptTypeName, "OnHit", 0);
    static Game::VirtualCache cache;
    if (Game::ResolveVirtual(this, declared, cache) == declared)
        return OnHit();
    Game::CallVirtual(this, declared, nullptr);
}

void PartsEntity::CallOnLanded()
{
    static const covane::Method* declared = Game::FindScriptMethod(kScriptTypeName, "OnLanded", 0);
    static Game::VirtualCache cache;
    if (Game::ResolveVirtual(this, declared, cache) == declared)
        return OnLanded();
    Game::CallVirtual(this, declared, nullptr);
}

bool PartsEntity::CallIsZoneTarget()
{
    static const covane::Method* declared = Game::FindScriptMethod(kScriptTypeName, "IsZoneTarget", 0);
    static Game::VirtualCache cache;
    if (Game::ResolveVirtual(this, declared, cache) == declared)
        return IsZoneTarget();
    // The override's result comes back boxed, so the bool is read out of the box.
    return *static_cast<bool*>(covane::UnboxValue(Game::CallVirtual(this, declared, nullptr)));
}

RandomOffsetEntity* RandomOffsetEntity::GetPart()
{
    static covane::Class* ownClass = covane::ClassFromFullName(kScriptTypeName);
    PartsEntity* part = PartsEntity::GetPart(covane::StringNew(kPartName));
    // The base GetPart promises no more than a PartsEntity, hence the check before the cast.
    return covane::ObjectIsInstanceOf(part, ownClass) ? static_cast<RandomOffsetEntity*>(part) : nullptr;
}

void RandomOffsetEntity::Reset()
{
    // Has to come first: the base clears hopLocked and the timer, which are set again below.
    PartsEntity::Reset();
    hopLocked = true;
    // A random start keeps entities that were reset together from drifting in step.
    phase = KemraEngine::Random::get_value();
    // Random.value reaches 1.0; the phase starts below it.
    if (phase >= 1.0f)
        phase = 0.0f;
    partTimer = 10.0f;
    timerRunning = true;
}

// Replaces the local position with a drift around homeLocalPosition, at most 1 unit away on each
// axis. The three rates differ, so the entity wanders instead of tracing a simple circle. At phase
// 0 the offset is (1, 0, 1).
void RandomOffsetEntity::Update()
{
    PartsEntity::Update();
    phase += FrameTime::Delta(true);
    OwnTransform()->set_localPosition(KemraEngine::Vector3(homeLocalPosition.x + std::cos(0.87f * phase),
        homeLocalPosition.y + std::sin(phase), homeLocalPosition.z + std::cos(0.637f * phase)));
}

void EffectEntity::Construct()
{
    PartsEntity::Construct();
}

// Joins two pooled objects: the entity and the effect made from its effectPrefab. Returns null
// when the entity's prefab gives no live object; a component of another type, or an effect without
// SectionData, raises instead.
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
    SectionData* attached = Game::IsLive(made) ? made->GetComponent<SectionData>() : nullptr;
    if (!Game::IsLive(attached))
        Game::RaiseNullReference();
    entity->effect = attached;
    // Stopped right after it is taken, because OnHit is what starts it.
    attached->Stop();
    if (!entity->anchor)
        DebugDraw::Assert(false, covane::StringNew((name + ": the effect entity has no anchor").c_str()));
    TransformHelper::SetLocalPose(attached, entity->anchor.Get());
    return entity;
}

// The effect is a pooled object of its own and must be given back separately. Dropping the
// reference keeps a second call from returning it twice.
void EffectEntity::ReleasePart()
{
    if (effect)
        PrefabLoader::Release(effect->get_gameObject());
    effect = nullptr;
    PartsEntity::ReleasePart();
}

void EffectEntity::Reset()
{
    PartsEntity::Reset();
    // The base reset keeps the hit flag; an entity back from its pool must
    // take its first hit again.
    hit = false;
    timerRunning = false;
    // The base Reset has just unlocked hops; locking them again also keeps gravity off this
    // entity.
    hopLocked = true;
    spare = 0.5f;
    tipAngle = 0.0f;
}

// After a hit the entity tips about its local x axis at a steady rate and stops at kMaxTipDegrees.
// Each frame turns baseRotation by the whole angle rather than adding to the present rotation, so
// rounding errors don't build up.
void EffectEntity::Update()
{
    PartsEntity::Update();
    if (!hit)
        return;
    tipAngle = std::fmin(kMaxTipDegrees, tipAngle + kTipDegreesPerSecond * FrameTime::Delta(true));
    OwnTransform()->set_localRotation(
        baseRotation * KemraEngine::Quaternion::AngleAxis(tipAngle, KemraEngine::Vector3(1.0f, 0.0f, 0.0f)));
}

void EffectEntity::OnHit()
{
    // A second hit would take the tipped rotation as the new base and report to the run again.
    if (hit)
        return;
    baseRotation = OwnTransform()->get_localRotation();
    // Sets the hit flag that starts the tipping in Update. A missing effect raises only after
    // this, when the hit is already recorded and reported.
    PartsEntity::OnHit();
    if (!effect)
        Game::RaiseNullReference();
    effect->Play();
}

// The effect's own fields of its record, copied one way or the other.
#define EFFECT_ENTITY_SAVED_FIELDS(COPY) COPY(spare) COPY(tipAngle) COPY(baseRotation) COPY(marked) COPY(targetIndex)

// Writes the record back to the entity it refers to, and gives null if that one no longer exists.
// The reference isn't serialized, so it must be set again on a record that was stored and read
// back.
PartsEntity* PartsEntity::SavedTransform::Restore()
{
    if (!entity)
        return nullptr;
    PartsEntity* live = entity.Get();
    live->RestoreSnapshot(this);
    return live;
}

// Spawns a new entity instead of reviving the recorded one. The record is pointed at it before the
// base Restore runs, because that applies the fields to whatever entity refers to.
EffectEntity* EffectEntity::SavedState::Restore()
{
    EffectEntity* made = EffectEntity::Spawn();
    if (made == nullptr)
        return nullptr;
    entity = made;
    SavedTransform::Restore();
    return made;
}

// The derived record type is what lets SaveState recognise the record and keep the effect's own
// fields too.
PartsEntity::SavedTransform* EffectEntity::CreateSnapshot()
{
    static covane::Class* stateClass = covane::ClassFromFullName(SavedState::kScriptTypeName);
    auto* state = static_cast<SavedState*>(covane::NewObject(stateClass));
    SaveState(state);
    return state;
}

namespace
{
// Null for a plain base record; saving and loading then handle only the base fields.
EffectEntity::SavedState* AsEffectRecord(PartsEntity::SavedTransform* state)
{
    static covane::Class* stateClass = covane::ClassFromFullName(EffectEntity::SavedState::kScriptTypeName);
    return covane::ObjectIsInstanceOf(state, stateClass) ? static_cast<EffectEntity::SavedState*>(state) : nullptr;
}
}

void EffectEntity::SaveState(SavedTransform* state)
{
    // Raises on a null record, so the type check below has a real object to look at.
    PartsEntity::SaveState(state);
    if (SavedState* own = AsEffectRecord(state))
    {
#define SAVE_FIELD(name) own->name = name;
        EFFECT_ENTITY_SAVED_FIELDS(SAVE_FIELD)
#undef SAVE_FIELD
    }
}

void EffectEntity::LoadState(SavedTransform* state)
{
    PartsEntity::LoadState(state);
    if (SavedState* own = AsEffectRecord(state))
    {
#define LOAD_FIELD(name) name = own->name;
        EFFECT_ENTITY_SAVED_FIELDS(LOAD_FIELD)
#undef LOAD_FIELD
    }
}

// A checked downcast that raises on a mismatch, unlike RandomOffsetEntity::GetPart, which answers
// null.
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

// Fields marked as not serialized are run-time state; the others are kept as settings. The last
// row is written out by hand because parts is static and is registered by its address.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(PartsEntity, landed, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PartsEntity, hopping, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PartsEntity, hopPending, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PartsEntity, hopDelay, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PartsEntity, hopSpeed, kFieldPublic),
    COVANE_FIELD(PartsEntity, useGround, kFieldPublic),
    COVANE_FIELD(PartsEntity, groundHeight, kFieldPublic),
    COVANE_FIELD(PartsEntity, hopLocked, kFieldPublic),
    COVANE_FIELD(PartsEntity, hopAllowed, kFieldPublic),
    COVANE_FIELD(PartsEntity, homeLocalPosition, kFieldPublic),
    COVANE_FIELD(PartsEntity, partTimer, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PartsEntity, timerRunning, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PartsEntity, firstFlag, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PartsEntity, hit, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PartsEntity, missed, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PartsEntity, skip, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PartsEntity, partVector, kFieldPublic),
    COVANE_FIELD(PartsEntity, partValueA, kFieldPublic),
    COVANE_FIELD(PartsEntity, partValueB, kFieldPublic),
    COVANE_FIELD(PartsEntity, partValueC, kFieldPublic),
    COVANE_FIELD(PartsEntity, animationComponent, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(PartsEntity, partComponent, kFieldPublic),
    COVANE_FIELD(PartsEntity, gizmosEnabled, kFieldPublic),
    COVANE_FIELD(PartsEntity, linkedSection, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PartsEntity, targeted, kFieldPublic | kFieldNotSerialized),
    ::covane::FieldDef{"parts", "System.Collections.Generic.Dictionary`2<System.String,KemraEngine.GameObject>", 0,
        static_cast<uint16_t>(kFieldPrivate | kFieldStatic), &PartsEntity::parts, nullptr},
};
// The Call wrappers find their methods here by name and argument count, so renaming a row or
// changing its parameters means changing its wrapper as well.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &PartsEntity::Construct, kMethodPublic),
    COVANE_METHOD(PartsEntity, Awake, kMethodPrivate),
    COVANE_METHOD(PartsEntity, GetPart, kMethodPublic | kMethodStatic),
    COVANE_METHOD(PartsEntity, ReleasePart, kMethodPublic),
    COVANE_METHOD(PartsEntity, Hop, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(PartsEntity, Update, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(PartsEntity, Reset, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(PartsEntity, OnHit, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(PartsEntity, OnMissed, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(PartsEntity, OnDrawGizmos, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(PartsEntity, IsHit, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(PartsEntity, IsMissed, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(PartsEntity, IsSkipped, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(PartsEntity, IsZoneTarget, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(PartsEntity, OnLanded, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(PartsEntity, CreateSnapshot, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(PartsEntity, SaveState, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(PartsEntity, LoadState, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(PartsEntity, RestoreSnapshot, kMethodPublic | kMethodVirtual),
};
// The comma is part of the macro, so the expanded list can be followed by further rows.
#define SAVED_FIELD(name) COVANE_FIELD(PartsEntity::SavedTransform, name, kFieldPublic),
constexpr FieldDef kSavedFields[] = {
    PARTS_ENTITY_SAVED_FIELDS(SAVED_FIELD)
    COVANE_FIELD(PartsEntity::SavedTransform, partComponentName, kFieldPublic),
    COVANE_FIELD(PartsEntity::SavedTransform, entity, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kSavedMethods[] = {
    COVANE_METHOD(PartsEntity::SavedTransform, Restore, kMethodPublic),
};
#undef SAVED_FIELD
KEMRA_GAME_CLASS(PartsEntitySavedTransformClass, With(Game::DeclareGameClass("PartsEntity/SavedTransform",
    "SnapshotTransformState", kTypePublic | kTypeSerializable, sizeof(PartsEntity::SavedTransform)), kSavedFields,
    kSavedMethods))
#define EFFECT_SAVED_FIELD(name) COVANE_FIELD(EffectEntity::SavedState, name, kFieldPublic),
constexpr FieldDef kEffectSavedFields[] = {EFFECT_ENTITY_SAVED_FIELDS(EFFECT_SAVED_FIELD)};
#undef EFFECT_SAVED_FIELD
constexpr MethodDef kEffectSavedMethods[] = {
    COVANE_METHOD(EffectEntity::SavedState, Restore, kMethodPublic),
};
// Its parent is the base record's class, so it is accepted wherever a base record is, and
// AsEffectRecord can still tell the two apart.
KEMRA_GAME_CLASS(EffectEntitySavedStateClass, With(Game::DeclareGameClass("EffectEntity/SavedState",
    "PartsEntity/SavedTransform", kTypePublic | kTypeSerializable, sizeof(EffectEntity::SavedState)), kEffectSavedFields,
    kEffectSavedMethods))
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
// The rows that repeat a virtual name of the base are its overrides, which the Call wrappers reach
// through CallVirtual.
constexpr MethodDef kEffectMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &EffectEntity::Construct, kMethodPublic),
    COVANE_METHOD(EffectEntity, Spawn, kMethodPublic | kMethodStatic),
    COVANE_METHOD(EffectEntity, ReleasePart, kMethodPublic),
    COVANE_METHOD(EffectEntity, Reset, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(EffectEntity, Update, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(EffectEntity, OnHit, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(EffectEntity, GetMarked, kMethodPublic),
    COVANE_METHOD(EffectEntity, SetMarked, kMethodPublic),
    COVANE_METHOD(EffectEntity, SetTargetIndex, kMethodPublic),
    COVANE_METHOD(EffectEntity, IsZoneTarget, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(EffectEntity, CreateSnapshot, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(EffectEntity, SaveState, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(EffectEntity, LoadState, kMethodPublic | kMethodVirtual),
};
KEMRA_GAME_CLASS(PartsEntityClass, With(Game::DeclareGameClass("PartsEntity", "GameEntity",
    kTypePublic | kTypeSerializable, sizeof(PartsEntity)), kFields, kMethods))
KEMRA_GAME_CLASS(EffectEntityClass, With(Game::DeclareGameClass("EffectEntity", "PartsEntity",
    kTypePublic | kTypeSerializable, sizeof(EffectEntity)), kEffectFields, kEffectMethods))
constexpr FieldDef kOffsetFields[] = {COVANE_FIELD(RandomOffsetEntity, phase, kFieldPublic | kFieldNotSerialized)};
// This GetPart takes no name, unlike the base's: the part it fetches is fixed by kPartName.
constexpr MethodDef kOffsetMethods[] = {
    COVANE_METHOD_NAMED("GetPart", &RandomOffsetEntity::GetPart, kMethodPublic | kMethodStatic),
    COVANE_METHOD(RandomOffsetEntity, Reset, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(RandomOffsetEntity, Update, kMethodPublic | kMethodVirtual),
};
KEMRA_GAME_CLASS(RandomOffsetEntityClass, With(Game::DeclareGameClass("RandomOffsetEntity", "PartsEntity",
    kTypePublic | kTypeSerializable, sizeof(RandomOffsetEntity)), kOffsetFields, kOffsetMethods))
KEMRA_GAME_CLASS(PartsEntityVariantClass, Game::DeclareGameClass("PartsEntityVariant", "PartsEntity",
    kTypePublic | kTypeSerializable, sizeof(PartsEntityVariant)))
}
