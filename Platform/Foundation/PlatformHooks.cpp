/*
 * Holds an empty hook, so calling it has no effect.
 */
#include "Platform/Foundation/PlatformHooks.h"

void IgnorePlatformFocusHook()
{
}
