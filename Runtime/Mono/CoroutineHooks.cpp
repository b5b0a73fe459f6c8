/*
 * Expands the shared hook-slot macro for the table that coroutines consult.
 */
#include "Runtime/Mono/CoroutineHooks.h"

#include "Runtime/Core/HookSlot.h"

KEMRA_DEFINE_HOOKS(CoroutineHooks)
