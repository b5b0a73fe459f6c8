#include "Game/Gameplay/PooledEntitySnapshot.h"

#include "Game/Gameplay/PooledEntity.h"
#include "Game/ScriptCalls.h"

PooledEntitySnapshot* PooledEntitySnapshot::Create(PooledEntity* entity)
{
    if (!Game::IsLive(entity))
        Game::RaiseNullReference();
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    auto* made = static_cast<PooledEntitySnapshot*>(covane::NewObject(klass));
    entity->SaveState(made);
    return made;
}

PooledEntity* PooledEntitySnapshot::Restore()
{
    PooledEntity* entity = PooledEntity::Spawn(pickupKind);
    if (entity != nullptr)
        entity->LoadState(this);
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
KEMRA_GAME_CLASS(PooledEntitySnapshotClass, With(Game::DeclareGameClass("PooledEntitySnapshot", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(PooledEntitySnapshot)), kSnapshotFields, kSnapshotMethods))
}
