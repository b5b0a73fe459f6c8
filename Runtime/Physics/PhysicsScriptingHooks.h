#pragma once

#include "Runtime/Objects/ScriptingTypes.h"

class Object;

// What physics asks of scripting, which lives above the modules: script
// classes by name, the class-lookup release callbacks, and the script object
// of an engine object. Scripting installs it at its start-up; without it
// (null member) no class is found and no object is made.
//
// Thread safety: installed on the main thread; called on the main thread.
struct PhysicsScriptingHooks
{
    // `logged`: a missing class logs "Unable to find type [%s]%s.%s".
    ScriptingClassPtr (*findClass)(const char* assembly, const char* nameSpace, const char* name, bool logged);
    // Adds the pair to the scripting class-lookup callbacks, once.
    void (*registerLookups)(void (*lookup)(), void (*release)());
    // The engine object's script object (made when it has none); null for null.
    ScriptingObjectPtr (*scriptObjectOf)(Object* native);
};

void SetPhysicsScriptingHooks(const PhysicsScriptingHooks* hooks);
const PhysicsScriptingHooks& GetPhysicsScriptingHooks();
