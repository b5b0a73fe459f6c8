#pragma once

#include "Runtime/Objects/ScriptingTypes.h"

// Natives of KemraEngine.CullingGroup. The script object's first field holds
// the native group (null once disposed).

// Takes the group out of the culling manager, frees it and clears the field;
// a null object or field does nothing, so a second Dispose is harmless.
// Main thread.
void CullingGroup_CUSTOM_Dispose(ScriptingObjectPtr self);
// The script object's finaliser, for a group never disposed: logs the error
// "Culling group was not disposed. You have to call Dispose explicitly from
// the main thread. This will likely result in a crash." and disposes it. On
// another thread than the main one the field is cleared at once and the
// group is freed on the main thread, which alone touches the manager.
void CullingGroup_CUSTOM_FinalizerFailure(ScriptingObjectPtr self);
