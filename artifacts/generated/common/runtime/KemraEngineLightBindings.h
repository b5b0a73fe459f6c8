#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Objects/ScriptingTypes.h"

// Natives of KemraEngine.Light. A null or destroyed light raises
// NullReferenceException (no message). Main thread only.

// The colour from the light's shared record.
void Light_CUSTOM_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value);
// Through the light's set-colour operation, which updates the shared record.
void Light_CUSTOM_INTERNAL_set_color(ScriptingObjectPtr self, ColorRGBAf* value);
