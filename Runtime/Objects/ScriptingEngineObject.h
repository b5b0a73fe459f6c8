#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Runtime/Objects/ScriptingTypes.h"

// The tie between a native object and its script object, as the object model
// keeps it from its side: binding sets it, and a native object that goes
// clears it, whether or not the script bridge is running. The calls touch the
// script object's own fields only; the runtime's rules of attached threads
// and strong handles (Platform/ScriptRuntime/ScriptObject.h) apply to the
// reference handed in.

// What every script object of a class derived from KemraEngine.Object
// carries right after the runtime's header.
struct ScriptingEngineObject : covane::Object
{
    int32_t instanceID;  // of the native object; 0 while unbound
    void* cachedPtr;     // the native Object; null while unbound or once it is gone
};
static_assert(offsetof(ScriptingEngineObject, instanceID) == 16, "instance ID right after the object header");
static_assert(offsetof(ScriptingEngineObject, cachedPtr) == 24, "native pointer after the instance ID");

// Null for a null reference. Inline: every engine call from script code
// asks it of its target.
inline void* ScriptingObjectGetCachedPtr(ScriptingObjectPtr object)
{
    return object != nullptr ? static_cast<ScriptingEngineObject*>(object)->cachedPtr : nullptr;
}
void ScriptingObjectSetCachedPtr(ScriptingObjectPtr object, void* nativeObject);
// 0 for a null reference.
int32_t ScriptingObjectGetInstanceID(ScriptingObjectPtr object);
void ScriptingObjectSetInstanceID(ScriptingObjectPtr object, int32_t instanceID);
