/*
 * Leaves the definitions for the PostLoadCleanupHooks slot to the HookSlot macro.
 */
#include "Runtime/Objects/PostLoadCleanupHooks.h"

#include "Runtime/Core/HookSlot.h"

KEMRA_DEFINE_HOOKS(PostLoadCleanupHooks)
