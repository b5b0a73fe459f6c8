/*
 * Defines the accessors for the installed scene-list hooks through the shared macro.
 */
#include "Runtime/Objects/SceneListHooks.h"

#include "Runtime/Core/HookSlot.h"

KEMRA_DEFINE_HOOKS(SceneListHooks)
