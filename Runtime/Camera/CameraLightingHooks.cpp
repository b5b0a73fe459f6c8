/*
 * Supplies the camera's lighting hooks through the shared hook-slot macro.
 */
#include "Runtime/Camera/CameraLightingHooks.h"

#include "Runtime/Core/HookSlot.h"

KEMRA_DEFINE_HOOKS(CameraLightingHooks)
