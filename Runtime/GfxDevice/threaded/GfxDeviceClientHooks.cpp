/*
 * Defines the hook storage behind the accessors that the client reads.
 */
#include "Runtime/GfxDevice/threaded/GfxDeviceClientHooks.h"

#include "Runtime/Core/HookSlot.h"

KEMRA_DEFINE_HOOKS(GfxDeviceClientHooks)
