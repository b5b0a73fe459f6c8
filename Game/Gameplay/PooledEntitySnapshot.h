#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/math/MathValueTypes.h"

struct PooledEntity;

// The run-snapshot record of a pooled entity: what it saves and restores.
struct PooledEntitySnapshot : covane::Object
{
    static constexpr const char* kScriptTypeName = "PooledEntitySnapshot";

    int32_t pickupKind;
    int32_t pickupValue;
    bool collected;
    KemraEngine::Vector3 homeLocalPosition;

    // The record of `entity` as it is now.
    static PooledEntitySnapshot* Create(PooledEntity* entity);
    // A new entity of the saved kind with the saved state, or null when the
    // kind gives none.
    PooledEntity* Restore();
};
