#pragma once

#include "Platform/ObjC/ObjCRuntime.h"

// Installs `implementation` for `selector` on `cls`, where the class or one
// of its bases already has an instance method for it (else the assertion "m"
// stops the process): added on the class itself with the existing method's
// type text, or replacing the class's own method. Used to install handlers
// that differ by system version.
// Thread safety: main thread only.
void ObjCSetKnownInstanceMethod(ObjCClass* cls, const char* selector, ObjCIMP implementation);
