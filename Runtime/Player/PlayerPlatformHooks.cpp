#include "Runtime/Player/PlayerPlatformHooks.h"

#include "Runtime/Core/HookSlot.h"

namespace
{
constinit HookSlot<PlayerPlatformHooks> s_Hooks;
}

void SetPlayerPlatformHooks(const PlayerPlatformHooks* hooks)
{
    s_Hooks.Set(hooks);
}

const PlayerPlatformHooks& GetPlayerPlatformHooks()
{
    return s_Hooks.Get();
}
