#pragma once

#include "Runtime/Objects/ScriptingTypes.h"

// Natives of KemraEngine.ScriptableObject: they forward to the creation of
// scriptable objects, which logs its refusals and raises nothing. Main
// thread only.

// The script constructor's: an object made with new gets its native object
// (nothing for one the engine made, which is bound already).
void ScriptableObject_CUSTOM_Internal_CreateScriptableObject(ScriptingObjectPtr self);
// A new instance of the script class of that name (null as ""), or null.
ScriptingObjectPtr ScriptableObject_CUSTOM_CreateInstance(ScriptingStringPtr className);
// A new, awoken instance of the script type, or null when it has none.
ScriptingObjectPtr ScriptableObject_CUSTOM_CreateInstanceFromType(ScriptingObjectPtr type);
