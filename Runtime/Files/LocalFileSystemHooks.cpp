/*
 * Defines the hook table's setter and getter through one shared macro.
 */
#include "Runtime/Files/LocalFileSystemHooks.h"

#include "Runtime/Core/HookSlot.h"

KEMRA_DEFINE_HOOKS(LocalFileSystemHooks)
