#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"

// Helpers of the widget kit.
struct UiTools : covane::Object
{
    static constexpr const char* kScriptTypeName = "UiTools";

    // Activates or deactivates the object and all its children; a null or
    // destroyed object raises NullReferenceException.
    static void SetActive(KemraEngine::GameObject* target, bool state);
};
