#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"

// A button's message: on click, calls `functionName` on `target` with the
// button's own game object as argument (handlers that take none are called
// without it; a target without the method is no error).
struct UIButtonMessage : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIButtonMessage";

    KemraEngine::Ref<KemraEngine::GameObject> target;
    covane::String* functionName;

    void OnClick();
};
