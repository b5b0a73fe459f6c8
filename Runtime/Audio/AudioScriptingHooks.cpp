/*
 * Instantiates the slot through which scripting installs its audio callbacks.
 */
#include "Runtime/Audio/AudioScriptingHooks.h"

#include "Runtime/Core/HookSlot.h"

KEMRA_DEFINE_HOOKS(AudioScriptingHooks)
