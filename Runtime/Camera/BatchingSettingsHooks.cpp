/*
 * Supplies the stored hooks that the batch renderer reads its setting from.
 */
#include "Runtime/Camera/BatchingSettingsHooks.h"

#include "Runtime/Core/HookSlot.h"

KEMRA_DEFINE_HOOKS(BatchingSettingsHooks)
