/*
 * Defines the process-wide hook table that a scene switch calls through, via one macro.
 */
#include "Runtime/Serialize/SceneSwitchHooks.h"

#include "Runtime/Core/HookSlot.h"

KEMRA_DEFINE_HOOKS(SceneSwitchHooks)
