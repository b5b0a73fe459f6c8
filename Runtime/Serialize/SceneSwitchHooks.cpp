#include "Runtime/Serialize/SceneSwitchHooks.h"

#include "Runtime/Core/HookSlot.h"

namespace
{
HookSlot<SceneSwitchHooks> s_Hooks;
}

void SetSceneSwitchHooks(const SceneSwitchHooks* hooks)
{
    s_Hooks.Set(hooks);
}

const SceneSwitchHooks& GetSceneSwitchHooks()
{
    return s_Hooks.Get();
}
