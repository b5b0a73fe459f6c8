/*
 * Instantiates the hook table through which physics reaches scripting.
 */
#include "Runtime/Physics/PhysicsScriptingHooks.h"

#include "Runtime/Core/HookSlot.h"

KEMRA_DEFINE_HOOKS(PhysicsScriptingHooks)
