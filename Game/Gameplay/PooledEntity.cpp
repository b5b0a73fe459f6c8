/*
 * Spawns pickups from prefabs by kind, lets two of the kinds mark the run when the player comes
 * near, and saves, restores and releases them. Spawn names and prepares the instance and clears
 * its flags; Update then steps it and tests the distance until triggered is set. The Call wrappers
 * route virtual rows so that a script override runs in place of the C++ body.
 */
#include "Game/Gameplay/PooledEntity.h"

#include <string>

#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/PooledEntitySnapshot.h"
#include "Game/Gameplay/PrefabLoader.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/SectionGenerator.h"
#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Debug.h"

// One counter for all kinds, so the numbers in object names run on across them: Coin0, Pickup1,
// Coin2.
int32_t PooledEntity::spawnCounter = 0;

namespace
{
// By kind: coins of 1, 2 and 3, bonus coins, shield, magnet, boost, the mode
// switch, the pull-only entity and the event token.
constexpr const char* kKindNames[] = {"Coin", "CoinStack", "CoinBag", "Bonus", "Shield", "Magnet", "Boost",
    "ModeSwitch", "Attractor", "EventToken"};
}

void PooledEntity::Update()
{
    CallStep();
    // Kinds 8 and 10 are the mode switch and the event token (entries 7 and 9 of kKindNames); the
    // other kinds are done after their step. triggered makes the effect happen once until
    // ResetFlags clears it.
    if ((pickupKind != 8 && pickupKind != 10) || triggered)
        return;
    RunController* run = RunController::Instance;
    PlayerCharacter* player = run->GetPlayer();
    if (player == nullptr)
        return;
    const KemraEngine::Vector3 offset = player->OwnTransform()->get_position() - OwnTransform()->get_position();
    if (offset.get_sqrMagnitude() >= kTriggerRadiusSquared)
        return;
    triggered = true;
    if (pickupKind == 10)
    {
        run->eventSpan = kEventSpan;
        run->eventStartMark = run->distance;
    }
    else
        run->secondStartMark = run->distance;
}

covane::String* PooledEntity::PrefabPath(int32_t kind)
{
    std::string path = kPrefabBase;
    // Kinds count from 1 and the table from 0, so kind 4 gives "Bonus". A number outside the range
    // is logged and leaves a path of base and suffix only.
    if (kind >= 1 && kind <= 10)
        path += kKindNames[kind - 1];
    else
        KemraEngine::Debug::LogErrorMessage(
            covane::StringNew(("PooledEntity.Spawn: there is no pickup of kind " + std::to_string(kind)).c_str()));
    path += kPrefabSuffix;
    return covane::StringNew(path.c_str());
}

PooledEntity* PooledEntity::Spawn(int32_t kind)
{
    // Kind 0 stands for no pickup and returns null without the error PrefabPath would log.
    if (kind == 0)
        return nullptr;
    KemraEngine::GameObject* instance = PrefabLoader::Spawn(PrefabPath(kind));
    if (!Game::IsLive(instance))
        return nullptr;
    auto* entity = instance->GetComponent<PooledEntity>();
    if (!Game::IsLive(entity))
        return nullptr;
    const int32_t number = spawnCounter++;
    const std::string name = std::string(entity->IsPointPickup() ? "Coin" : "Pickup") + std::to_string(number);
    instance->set_name(covane::StringNew(name.c_str()));
    if (kind >= 1 && kind <= 3)
    {
        // Gives 5, 10 and 15 for kinds 1, 2 and 3; the other kinds keep the value the instance
        // came with.
        entity->pickupValue = 5 * kind;
        entity->spinRate = -4.5f;
    }
    // A triggered flag left set would keep Update from reacting to the player, so the flags are
    // cleared before the entity is enabled and shown.
    entity->CallResetFlags();
    entity->set_enabled(true);
    entity->CallSetVisible(true);
    return entity;
}

void PooledEntity::ResetFlags()
{
    collected = false;
    triggered = false;
}

// Declares `declared` and `actual` for the wrapper around it, so it must come first there. The
// statics are separate for each wrapper: the method is looked up once, while `actual` is resolved
// for this object on every call. The name and count must match a virtual row in kPooledMethods.
#define POOLED_SLOT(name, count)                                                              \
    static const covane::Method* declared = Game::FindScriptMethod(kScriptTypeName, name, count); \
    static Game::VirtualCache cache;                                                          \
    const covane::Method* actual = Game::ResolveVirtual(this, declared, cache)

void PooledEntity::CallResetFlags()
{
    POOLED_SLOT("ResetFlags", 0);
    // Equal means the object's class does not override the row, so the C++ body can run directly;
    // otherwise the call goes through the script runtime.
    if (actual == declared)
        return ResetFlags();
    Game::CallVirtual(this, declared, nullptr);
}

PooledEntitySnapshot* PooledEntity::CallCreateSnapshot()
{
    POOLED_SLOT("CreateSnapshot", 0);
    if (actual == declared)
        return CreateSnapshot();
    return static_cast<PooledEntitySnapshot*>(Game::CallVirtual(this, declared, nullptr));
}

void PooledEntity::CallSaveState(PooledEntitySnapshot* state)
{
    POOLED_SLOT("SaveState", 1);
    if (actual == declared)
        return SaveState(state);
    void* args[] = {state};
    Game::CallVirtual(this, declared, args);
}

void PooledEntity::CallLoadState(PooledEntitySnapshot* state)
{
    POOLED_SLOT("LoadState", 1);
    if (actual == declared)
        return LoadState(state);
    void* args[] = {state};
    Game::CallVirtual(this, declared, args);
}

void PooledEntity::StoreHomePosition()
{
    homeLocalPosition = OwnTransform()->get_localPosition();
}

PooledEntitySnapshot* PooledEntity::CreateSnapshot()
{
    return PooledEntitySnapshot::Create(this);
}

void PooledEntity::SaveState(PooledEntitySnapshot* state)
{
    if (state == nullptr)
        Game::RaiseNullReference();
    state->pickupKind = pickupKind;
    state->pickupValue = pickupValue;
    state->collected = collected;
    state->homeLocalPosition = homeLocalPosition;
}

void PooledEntity::LoadState(PooledEntitySnapshot* state)
{
    if (state == nullptr)
        Game::RaiseNullReference();
    // pickupKind stays as the entity has it, although SaveState writes it to the snapshot;
    // triggered is neither saved nor restored here.
    pickupValue = state->pickupValue;
    collected = state->collected;
    homeLocalPosition = state->homeLocalPosition;
}

void PooledEntity::Release()
{
    // Must run first: it finds the section through the parent transform, so the entity has to be
    // still attached.
    LeaveSection();
    PrefabLoader::Release(get_gameObject());
}

void PooledEntity::LeaveSection()
{
    KemraEngine::Transform* parent = OwnTransform()->get_parent();
    // An entity without a parent, or whose direct parent is no section, has nothing to leave;
    // ancestors further up are not searched.
    if (!KemraEngine::Object::op_Implicit(parent))
        return;
    if (auto* section = parent->GetComponent<SectionGenerator>(); Game::IsLive(section))
        section->RemovePickup(this);
}

void PlacementMarker::Awake()
{
    markerTransform = static_cast<KemraEngine::Transform*>(get_transform());
}

namespace
{
using namespace covane;

// pickupKind and pickupValue are the only instance fields without the not-serialized flag; the
// others are runtime state. Spawn never sets the kind itself, so it has to come with the prefab.
constexpr FieldDef kPooledFields[] = {
    COVANE_FIELD(PooledEntity, pickupKind, kFieldPublic),
    COVANE_FIELD(PooledEntity, pickupValue, kFieldPublic),
    COVANE_FIELD(PooledEntity, collected, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PooledEntity, homeLocalPosition, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PooledEntity, triggered, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PooledEntity, placedTransform, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(PooledEntity, placedObject, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(PooledEntity, spawnCounter, kFieldPrivate),
};
constexpr MethodDef kPooledMethods[] = {
    COVANE_METHOD(PooledEntity, Update, kMethodPrivate),
    COVANE_METHOD(PooledEntity, Spawn, kMethodPublic | kMethodStatic),
    COVANE_METHOD(PooledEntity, IsPointPickup, kMethodPublic),
    COVANE_METHOD(PooledEntity, IsKindNine, kMethodPublic),
    COVANE_METHOD(PooledEntity, ResetFlags, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(PooledEntity, StoreHomePosition, kMethodPublic),
    COVANE_METHOD(PooledEntity, Release, kMethodPublic),
    COVANE_METHOD(PooledEntity, OnDespawned, kMethodPrivate),
    COVANE_METHOD(PooledEntity, CreateSnapshot, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(PooledEntity, SaveState, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(PooledEntity, LoadState, kMethodPublic | kMethodVirtual),
};
KEMRA_GAME_CLASS(PooledEntityClass, With(Game::DeclareGameClass("PooledEntity", "GameEntity",
    kTypePublic | kTypeSerializable, sizeof(PooledEntity)), kPooledFields, kPooledMethods))

constexpr FieldDef kMarkerFields[] = {
    COVANE_FIELD(PlacementMarker, markerTransform, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(PlacementMarker, markerKind, kFieldPublic),
};
constexpr MethodDef kMarkerMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &PlacementMarker::Construct, kMethodPublic),
    COVANE_METHOD(PlacementMarker, Awake, kMethodPrivate),
    COVANE_METHOD(PlacementMarker, GetMarkerTransform, kMethodPublic),
    COVANE_METHOD(PlacementMarker, GetKind, kMethodPublic),
};
KEMRA_GAME_CLASS(PlacementMarkerClass, With(Game::DeclareGameClass("PlacementMarker", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(PlacementMarker)), kMarkerFields, kMarkerMethods))
}
