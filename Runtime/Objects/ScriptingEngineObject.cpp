/*
 * Reads and writes the instance ID and native pointer stored inside a script object; a null
 * reference reads as 0 and ignores writes.
 */
#include "Runtime/Objects/ScriptingEngineObject.h"

namespace
{
ScriptingEngineObject* EngineObject(ScriptingObjectPtr object)
{
    // Unchecked cast: the object must derive from KemraEngine.Object.
    return static_cast<ScriptingEngineObject*>(object);
}
}

void ScriptingObjectSetCachedPtr(ScriptingObjectPtr object, void* nativeObject)
{
    if (object != nullptr)
        EngineObject(object)->cachedPtr = nativeObject;
}

int32_t ScriptingObjectGetInstanceID(ScriptingObjectPtr object)
{
    return object != nullptr ? EngineObject(object)->instanceID : 0;
}

void ScriptingObjectSetInstanceID(ScriptingObjectPtr object, int32_t instanceID)
{
    if (object != nullptr)
        EngineObject(object)->instanceID = instanceID;
}
