#pragma once

#include <string>

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/Transform.h"

struct TransformHelper : covane::Object
{
    static constexpr const char* kScriptTypeName = "TransformHelper";

    // Parents `child`'s transform under `parent`'s at local (0, 0, 0) with
    // no rotation.
    static void SetLocalPose(KemraEngine::Component* child, KemraEngine::Component* parent);
    // The 32 bits of `value`, bit 31 first, as '1' and '0'.
    static std::string BitsOf(int32_t value);
    // Logs BitsOf(value) in debug builds.
    static void LogBits(int32_t value);
};

// A script component that does nothing: scenes keep it where an object
// needs a component of its own.
struct EmptyBehaviourJ : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "EmptyBehaviourJ";
    void Start() {}
    void Update() {}
};
