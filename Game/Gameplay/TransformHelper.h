#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/Transform.h"

struct TransformHelper : covane::Object
{
    static constexpr const char* kScriptTypeName = "TransformHelper";

    // Parents `child`'s transform under `parent`'s at local (0, 0, 0) with
    // no rotation.
    static void SetLocalPose(KemraEngine::Component* child, KemraEngine::Component* parent);
};
