/*
 * Forwards script requests for new scriptable objects to the engine's creation functions,
 * converting a class name to UTF-8 first where one is given, and returns the resulting object or
 * null where a result is expected.
 */
#include "artifacts/generated/common/runtime/KemraEngineScriptableObjectBindings.h"

#include "Runtime/Mono/ScriptingObjectQueries.h"
#include "Runtime/Mono/ScriptingUtility.h"

void ScriptableObject_CUSTOM_Internal_CreateScriptableObject(ScriptingObjectPtr self)
{
    CreateScriptableObjectForNew(self);
}

ScriptingObjectPtr ScriptableObject_CUSTOM_CreateInstance(ScriptingStringPtr className)
{
    EngineString name;
    ScriptingStringToUTF8(name, className);
    return CreateScriptableObjectByName(name.c_str());
}

ScriptingObjectPtr ScriptableObject_CUSTOM_CreateInstanceFromType(ScriptingObjectPtr type)
{
    return CreateScriptableObjectFromType(type, true);
}
