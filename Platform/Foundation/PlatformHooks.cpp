#include "Platform/Foundation/PlatformHooks.h"

void TouchScreenKeyboardHide()
{
}

void IgnorePlatformFocusHook()
{
}
