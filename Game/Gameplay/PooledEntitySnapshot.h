#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/math/MathValueTypes.h"

// The run-snapshot record of a pooled entity: what it saves and restores.
struct PooledEntitySnapshot : covane::Object
{
    static constexpr const char* kScriptTypeName = "PooledEntitySnapshot";

    int32_t pickupKind;
    int32_t pickupValue;
    bool collected;
    KemraEngine::Vector3 homeLocalPosition;
};
