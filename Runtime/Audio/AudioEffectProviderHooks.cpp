/*
 * Defines the effect provider hooks through the shared hook slot macro.
 */
#include "Runtime/Audio/AudioEffectProviderHooks.h"

#include "Runtime/Core/HookSlot.h"

KEMRA_DEFINE_HOOKS(AudioEffectProviderHooks)
