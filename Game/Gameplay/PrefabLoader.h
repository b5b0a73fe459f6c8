#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"

struct PrefabLoader : covane::Object
{
    static constexpr const char* kScriptTypeName = "PrefabLoader";

    // An active instance of `prefab` for `owner`. This form makes a new copy
    // each time; the pools come with the run gameplay. A null prefab raises
    // ArgumentException, as instantiating one does.
    static KemraEngine::GameObject* TakeFromPool(KemraEngine::GameObject* prefab, KemraEngine::GameObject* owner);
};
