#pragma once

#include <cstdint>

// The engine's view of script-side objects until the script runtime takes
// over: opaque handles and the four calls the object model makes on them. The
// calls go through a hook table so that the object model links no runtime; the
// defaults bind nothing (handle 0) and ignore writes.
//
// Thread safety: the hooks are installed once at start-up, before objects
// exist; the calls then run on the thread that owns the object.
struct ScriptingObject;
typedef ScriptingObject* ScriptingObjectPtr;
typedef uint32_t ScriptingGCHandle;
// A script class, opaque to the engine.
struct ScriptingClass;
typedef ScriptingClass* ScriptingClassPtr;

struct ScriptingObjectHooks
{
    ScriptingGCHandle (*gcHandleNew)(ScriptingObjectPtr object);
    void (*gcHandleFree)(ScriptingGCHandle handle);
    void (*setCachedPtr)(ScriptingObjectPtr object, void* nativeObject);
    void (*setInstanceID)(ScriptingObjectPtr object, int32_t instanceID);
};

// Installs `hooks` (copied); null puts the defaults back. A null member keeps
// that call's default.
void SetScriptingObjectHooks(const ScriptingObjectHooks* hooks);

// A handle that keeps `object` alive until ScriptingGCHandleFree.
ScriptingGCHandle ScriptingGCHandleNew(ScriptingObjectPtr object);
void ScriptingGCHandleFree(ScriptingGCHandle handle);
// Stores the native object inside the script object; null detaches it.
void ScriptingObjectSetCachedPtr(ScriptingObjectPtr object, void* nativeObject);
void ScriptingObjectSetInstanceID(ScriptingObjectPtr object, int32_t instanceID);
