#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Objects/ScriptingTypes.h"

// Natives of KemraEngine.Light. A null or destroyed light raises
// NullReferenceException (no message). Main thread only.

// The colour from the light's shared record.
void Light_CUSTOM_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value);
// Through the light's set-colour operation, which updates the shared record.
void Light_CUSTOM_INTERNAL_set_color(ScriptingObjectPtr self, ColorRGBAf* value);
// The light's command-buffer lists (ours), in its writable shared record: an
// event outside 0..3 raises ArgumentException "Invalid light event %d", a null
// or released buffer NullReferenceException; nothing changes then.
void Light_CUSTOM_AddCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer);
void Light_CUSTOM_RemoveCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer);
void Light_CUSTOM_RemoveAllCommandBuffers(ScriptingObjectPtr self);
