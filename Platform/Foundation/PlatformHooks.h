#pragma once

// A platform hook the scene switch calls; nothing on this host needs it.
void IgnorePlatformFocusHook();
