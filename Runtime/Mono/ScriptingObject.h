#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Runtime/Objects/ScriptingEngineObject.h"
#include "Runtime/Objects/ScriptingTypes.h"

// The engine's handles on the script runtime, and the calls on script-side
// objects: their tie to native objects, creation, boxing, strong handles.
// Everything here runs on the main thread or on a thread attached to the
// runtime (ScriptingThreads.h); the runtime refuses other threads with one
// logged error each and answers null. The GC-safety rules of
// Platform/ScriptRuntime/ScriptObject.h apply to every reference handed out:
// a reference kept outside scanned memory must be a strong handle.

class Object;

// ---- Script-side engine objects and their native objects ----

// The tie itself (the native pointer and instance ID a script object
// carries) is the object model's: Runtime/Objects/ScriptingEngineObject.h.

// The script object of `native`, made and bound when it has none; null for a
// null native and for class ID 114 (script components get theirs with their instance).
// Safe on loading threads that are attached: the bind holds the registry lock.
ScriptingObjectPtr ScriptingObjectFromNative(::Object* native);
// Binds an existing script object to `native` under the registry lock and
// answers the bound one: the native object's earlier script object when it
// has one (the given object is then left to the collector).
ScriptingObjectPtr BindScriptObjectToNative(ScriptingObjectPtr object, ::Object* native);

// The script class registered for the class ID or its nearest base that has
// one; null when none.
ScriptingClassPtr ScriptingClassForClassIDOrBase(int classID);
// A new, unconstructed object of that class; null when none.
ScriptingObjectPtr ScriptingNewObjectForClassID(int classID);
// A new object without a constructor run; null when refused.
ScriptingObjectPtr ScriptingNewObject(ScriptingClassPtr klass);
void ScriptingRuntimeObjectInit(ScriptingObjectPtr object);
void ScriptingRuntimeObjectInitWithException(ScriptingObjectPtr object, ScriptingObjectPtr* exception);
// Logs a thrown exception with LogScriptingException (no context, no prefix).
void ScriptingRuntimeObjectInitLogged(ScriptingObjectPtr object);

ScriptingClassPtr ScriptingObjectGetClass(ScriptingObjectPtr object);
ScriptingObjectPtr ScriptingBoxValue(ScriptingClassPtr klass, const void* value);
void* ScriptingUnboxValue(ScriptingObjectPtr boxed);
ScriptingObjectPtr ReturnNullObject();

// ---- Strong handles ----

// 0 for a null object.
ScriptingGCHandle ScriptingGCHandleNew(ScriptingObjectPtr object);
ScriptingObjectPtr ScriptingGCHandleGetTarget(ScriptingGCHandle handle);
// 0 is ignored.
void ScriptingGCHandleFree(ScriptingGCHandle handle);
