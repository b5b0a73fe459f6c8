/*
 * Defines the accessors for the installed scene-load hooks through the shared macro.
 */
#include "Runtime/Objects/SceneLoadHooks.h"

#include "Runtime/Core/HookSlot.h"

KEMRA_DEFINE_HOOKS(SceneLoadHooks)
