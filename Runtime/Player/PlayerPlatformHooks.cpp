/*
 * Expands the shared hook macro for PlayerPlatformHooks.
 */
#include "Runtime/Player/PlayerPlatformHooks.h"

#include "Runtime/Core/HookSlot.h"

KEMRA_DEFINE_HOOKS(PlayerPlatformHooks)
