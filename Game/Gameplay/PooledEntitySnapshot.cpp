/*
 * Turns a live pooled entity into a run-snapshot record and a record back into an entity. Both
 * Create functions go through one template, which captures the entity's base state and then lets
 * the entity add its own fields through its virtual save. Restore runs the other way: it spawns by
 * the saved kind, applies the base state, then calls the virtual load. The tables at the end
 * describe both record classes to the script runtime, which finds them by name.
 */
#include "Game/Gameplay/PooledEntitySnapshot.h"

#include "Game/Gameplay/PooledEntity.h"
#include "Game/ScriptCalls.h"

namespace
{
// Being static inside a template, the class lookup is done once for each record type.
template<class Record>
Record* MadeFrom(PooledEntity* entity)
{
    if (!Game::IsLive(entity))
        Game::RaiseNullReference();
    // The runtime class, not the C++ return type, decides what Cast later sees.
    static covane::Class* klass = covane::ClassFromFullName(Record::kScriptTypeName);
    auto* made = static_cast<Record*>(covane::NewObject(klass));
    made->CaptureEntity(entity);
    entity->CallSaveState(made);
    return made;
}
}

PooledEntitySnapshot* PooledEntitySnapshot::Create(PooledEntity* entity)
{
    return MadeFrom<PooledEntitySnapshot>(entity);
}

PooledEntitySnapshotB* PooledEntitySnapshotB::Create(PooledEntity* entity)
{
    return MadeFrom<PooledEntitySnapshotB>(entity);
}

PooledEntitySnapshotB* PooledEntitySnapshotB::Cast(PooledEntitySnapshot* record)
{
    // A coin record is also a valid plain record, so the test runs on the object's runtime class;
    // null is ruled out first.
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    return record != nullptr && covane::ObjectIsInstanceOf(record, klass) ? static_cast<PooledEntitySnapshotB*>(record)
                                                                          : nullptr;
}

PooledEntity* PooledEntitySnapshot::Restore()
{
    // The kind has to go in at spawning, because LoadState leaves the entity's kind alone.
    PooledEntity* entity = PooledEntity::Spawn(pickupKind);
    if (entity != nullptr)
    {
        ApplyEntity(entity);
        entity->CallLoadState(this);
    }
    return entity;
}

namespace
{
using namespace covane;

constexpr FieldDef kSnapshotFields[] = {
    COVANE_FIELD(PooledEntitySnapshot, pickupKind, kFieldPublic),
    COVANE_FIELD(PooledEntitySnapshot, pickupValue, kFieldPublic),
    COVANE_FIELD(PooledEntitySnapshot, collected, kFieldPublic),
    COVANE_FIELD(PooledEntitySnapshot, homeLocalPosition, kFieldPublic),
};
constexpr MethodDef kSnapshotMethods[] = {
    COVANE_METHOD(PooledEntitySnapshot, Create, kMethodPublic | kMethodStatic),
    COVANE_METHOD(PooledEntitySnapshot, Restore, kMethodPublic),
};
// Lists just the coin's additions; the inherited fields come from the parent class named in the
// declaration below.
constexpr FieldDef kCoinFields[] = {
    COVANE_FIELD(PooledEntitySnapshotB, approachLevel, kFieldPublic),
    COVANE_FIELD(PooledEntitySnapshotB, phase, kFieldPublic),
    COVANE_FIELD(PooledEntitySnapshotB, pendingTimer, kFieldPublic),
    COVANE_FIELD(PooledEntitySnapshotB, pendingState, kFieldPublic),
    COVANE_FIELD(PooledEntitySnapshotB, wasNear, kFieldPublic),
    COVANE_FIELD(PooledEntitySnapshotB, inReachDistance, kFieldPublic),
    COVANE_FIELD(PooledEntitySnapshotB, approachDelay, kFieldPublic),
    COVANE_FIELD(PooledEntitySnapshotB, approachDistance, kFieldPublic),
    COVANE_FIELD(PooledEntitySnapshotB, tuningSpare, kFieldPublic),
    COVANE_FIELD(PooledEntitySnapshotB, phaseRate, kFieldPublic),
    COVANE_FIELD(PooledEntitySnapshotB, inReachDistanceSq, kFieldPublic),
    COVANE_FIELD(PooledEntitySnapshotB, approachDistanceSq, kFieldPublic),
};
constexpr MethodDef kCoinMethods[] = {
    COVANE_METHOD(PooledEntitySnapshotB, Create, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(PooledEntitySnapshotClass, With(Game::DeclareGameClass("PooledEntitySnapshot", "SnapshotTransformState",
    kTypePublic | kTypeSerializable, sizeof(PooledEntitySnapshot)), kSnapshotFields, kSnapshotMethods))
KEMRA_GAME_CLASS(PooledEntitySnapshotBClass, With(Game::DeclareGameClass("PooledEntitySnapshotB",
    "PooledEntitySnapshot", kTypePublic | kTypeSerializable, sizeof(PooledEntitySnapshotB)), kCoinFields, kCoinMethods))
}
