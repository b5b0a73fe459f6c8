#include "Game/Gameplay/PooledEntitySnapshot.h"

namespace
{
using namespace covane;

constexpr FieldDef kSnapshotFields[] = {
    COVANE_FIELD(PooledEntitySnapshot, pickupKind, kFieldPublic),
    COVANE_FIELD(PooledEntitySnapshot, pickupValue, kFieldPublic),
    COVANE_FIELD(PooledEntitySnapshot, collected, kFieldPublic),
    COVANE_FIELD(PooledEntitySnapshot, homeLocalPosition, kFieldPublic),
};
KEMRA_GAME_CLASS(PooledEntitySnapshotClass, WithFields(Game::DeclareGameClass("PooledEntitySnapshot", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(PooledEntitySnapshot)), kSnapshotFields))
}
