#pragma once

// Hides the on-screen keyboard; this host has none, so there is nothing to hide.
void TouchScreenKeyboardHide();
// A platform hook the scene switch calls; nothing on this host needs it.
void IgnorePlatformFocusHook();
