#pragma once

#include "Platform/ScriptRuntime/ScriptObject.h"

namespace KemraEngine
{
// The finaliser of a script object that owns an engine record through a
// handle field: `release` gives the record back (and may raise), then the
// base class's finaliser runs in every case. A finaliser has no script
// caller to hand an exception on to, so one raised by the release is
// reported as the runtime reports any script exception nobody catches.
void FinalizeHandleObject(covane::Object* self, void (*release)(covane::Object* self), const char* baseTypeName);
}
