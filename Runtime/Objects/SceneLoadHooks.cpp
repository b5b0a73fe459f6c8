#include "Runtime/Objects/SceneLoadHooks.h"

#include "Runtime/Core/HookSlot.h"

namespace
{
HookSlot<SceneLoadHooks> s_Hooks;
}

void SetSceneLoadHooks(const SceneLoadHooks* hooks)
{
    s_Hooks.Set(hooks);
}

const SceneLoadHooks& GetSceneLoadHooks()
{
    return s_Hooks.Get();
}
