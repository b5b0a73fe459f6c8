/*
 * Defines the hook slot for procedural materials through a shared macro.
 */
#include "Runtime/Graphics/ProceduralMaterialHooks.h"

#include "Runtime/Core/HookSlot.h"

KEMRA_DEFINE_HOOKS(ProceduralMaterialHooks)
