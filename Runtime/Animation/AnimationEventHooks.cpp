/*
 * Supplies the slot holding the scripting hooks that animation calls.
 */
#include "Runtime/Animation/AnimationEventHooks.h"

#include "Runtime/Core/HookSlot.h"

KEMRA_DEFINE_HOOKS(AnimationEventHooks)
