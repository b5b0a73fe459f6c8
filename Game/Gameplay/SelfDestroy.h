#pragma once

#include "Game/GameAssembly.h"

// Three behaviours that animation events and engine messages reach by name
// to end their own object: two destroy it, one deactivates it.
struct SelfDestroy : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "SelfDestroy";

    void DestroySelf();
};

struct DestroyHelper : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "DestroyHelper";

    void DestroyObject();
};

struct DeactivateHelper : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "DeactivateHelper";

    void DeactivateObject();
};
