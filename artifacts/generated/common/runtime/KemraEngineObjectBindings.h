#pragma once

#include <cstdint>

#include "Runtime/Objects/ScriptingTypes.h"

// Natives of KemraEngine.Object: name, hide flags, display text, keeping
// through scene switches and instance-ID lookup.
// The instance members raise NullReferenceException (no message) for a null
// or destroyed receiver, as every instance native does.
// Thread safety: main thread, as the object registry is read unlocked.

ScriptingStringPtr Object_Get_Custom_PropName(ScriptingObjectPtr self);
// A null name sets the empty name.
void Object_Set_Custom_PropName(ScriptingObjectPtr self, ScriptingStringPtr name);
int32_t Object_Get_Custom_PropHideFlags(ScriptingObjectPtr self);
void Object_Set_Custom_PropHideFlags(ScriptingObjectPtr self, int32_t flags);
// False for 0; true when a live object has the ID or the persistent storage
// knows it (an object that can still be loaded).
bool Object_CUSTOM_DoesObjectWithInstanceIDExist(int32_t instanceID);
// "null" for a null or destroyed object, else "<name> (<type>)".
ScriptingStringPtr Object_CUSTOM_ToString(ScriptingObjectPtr self);
// Nothing for a null or destroyed object; otherwise the scene manager keeps
// it (and logs when it is not a root game object or on one).
void Object_CUSTOM_DontDestroyOnLoad(ScriptingObjectPtr target);
