/*
 * One macro line supplies this module's side of the scripting hooks.
 */
#include "Runtime/Animator/PlayableScriptingHooks.h"

#include "Runtime/Core/HookSlot.h"

KEMRA_DEFINE_HOOKS(PlayableScriptingHooks)
