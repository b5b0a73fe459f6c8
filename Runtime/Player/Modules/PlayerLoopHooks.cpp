/*
 * Hands modules and the player loop the same mutable hook table.
 */
#include "Runtime/Player/Modules/PlayerLoopHooks.h"

namespace
{
constinit PlayerLoopHooks s_Hooks = {};
}

PlayerLoopHooks& GetPlayerLoopHooks()
{
    return s_Hooks;
}
