#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/ScriptingTypes.h"

// Natives of KemraEngine.Object: cloning, destruction, finding by type, name,
// hide flags, display text, keeping through scene switches and instance-ID
// lookup.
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
// The copy's wrapper: CloneObject (named with "(Clone)") and, for the
// positioned form, InstantiateObject. A destroyed source raises
// NullReferenceException (the script side refuses null before calling).
ScriptingObjectPtr Object_CUSTOM_Internal_CloneSingle(ScriptingObjectPtr data);
ScriptingObjectPtr Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle(ScriptingObjectPtr data, Vector3f* position,
    Quaternionf* rotation);
// By the native pointer, at once; the asset flag is not looked at (assets are
// never destroyed from script code in the player). Null or destroyed: nothing.
void Object_CUSTOM_DestroyImmediate(ScriptingObjectPtr target, bool allowDestroyingAssets);
// By the wrapper's instance ID (0 for null), so a destroyed object is
// accepted and ignored; refused, logged, while the world is not playing.
void Object_CUSTOM_Destroy(ScriptingObjectPtr target, float delaySeconds);
void Object_CUSTOM_DestroyObject(ScriptingObjectPtr target, float delaySeconds);
// Arrays of the type's class: scene objects for the first two, everything
// loaded but hidden objects for the third. Logged errors and null for a null
// type or one that is no engine object type.
ScriptingArrayPtr Object_CUSTOM_FindObjectsOfType(ScriptingObjectPtr type);
ScriptingArrayPtr Object_CUSTOM_FindSceneObjectsOfType(ScriptingObjectPtr type);
ScriptingArrayPtr Object_CUSTOM_FindObjectsOfTypeIncludingAssets(ScriptingObjectPtr type);
