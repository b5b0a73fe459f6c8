/*
 * Defines, through the shared hook macro, what the header declares.
 */
#include "Runtime/GfxDevice/threaded/GfxDisplayListHooks.h"

#include "Runtime/Core/HookSlot.h"

KEMRA_DEFINE_HOOKS(GfxDisplayListHooks)
