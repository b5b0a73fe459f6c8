/*
 * Instantiates the slot through which skinned renderers reach the modules above.
 */
#include "Runtime/Graphics/SkinnedMeshRendererHooks.h"

#include "Runtime/Core/HookSlot.h"

KEMRA_DEFINE_HOOKS(SkinnedMeshRendererHooks)
