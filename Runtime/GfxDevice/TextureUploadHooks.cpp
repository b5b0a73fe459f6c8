/*
 * Expands the shared hook-slot macro for the texture upload hook table.
 */
#include "Runtime/GfxDevice/TextureUploadHooks.h"

#include "Runtime/Core/HookSlot.h"

KEMRA_DEFINE_HOOKS(TextureUploadHooks)
