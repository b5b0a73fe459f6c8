#pragma once

#include "Game/GameAssembly.h"
#include "Game/Gameplay/SnapshotTransformState.h"
#include "ScriptAPI/math/MathValueTypes.h"

struct PooledEntity;

// The run-snapshot record of a pooled entity: its pose and movement, then
// what the entity's own SaveState adds.
struct PooledEntitySnapshot : SnapshotTransformState
{
    static constexpr const char* kScriptTypeName = "PooledEntitySnapshot";

    int32_t pickupKind;
    int32_t pickupValue;
    bool collected;
    KemraEngine::Vector3 homeLocalPosition;

    // The record of `entity` as it is now.
    static PooledEntitySnapshot* Create(PooledEntity* entity);
    // A new entity of the saved kind from the pool with the saved pose and
    // state, or null when the kind gives none.
    PooledEntity* Restore();
};

// The coin's record: the pooled entity's fields, then the coin's own in
// the coin's order (its state, parts and player are not kept).
struct PooledEntitySnapshotB : PooledEntitySnapshot
{
    static constexpr const char* kScriptTypeName = "PooledEntitySnapshotB";

    float approachLevel;
    float phase;
    float pendingTimer;
    int32_t pendingState;
    bool wasNear;
    float inReachDistance;
    float approachDelay;
    float approachDistance;
    float tuningSpare;
    float phaseRate;
    float inReachDistanceSq;
    float approachDistanceSq;

    static PooledEntitySnapshotB* Create(PooledEntity* entity);
    // The record as a coin record, or null when it is another kind.
    static PooledEntitySnapshotB* Cast(PooledEntitySnapshot* record);
};
