/*
 * Gives physics a table of three functions for reaching script classes and objects. The table is
 * static, so the pointer set at install stays valid until removal replaces it with null.
 */
#include "Runtime/Mono/PhysicsScriptingSeam.h"

#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Physics/PhysicsScriptingHooks.h"

namespace
{
ScriptingClassPtr FindPhysicsClass(const char* assembly, const char* nameSpace, const char* name, bool logged)
{
    return logged ? FindScriptingClassLogged(assembly, nameSpace, name) : FindScriptingClass(assembly, nameSpace, name);
}

void RegisterLookups(void (*lookup)(), void (*release)())
{
    // Registering the same lookup again adds nothing, even when it comes with another release
    // function.
    if (!HasScriptingClassLookupCallback(lookup))
        RegisterScriptingClassLookupCallbacks(lookup, release);
}

const PhysicsScriptingHooks kPhysicsScriptingHooks = {&FindPhysicsClass, &RegisterLookups, &ScriptingObjectFromNative};
}

void InstallPhysicsScriptingSeam()
{
    SetPhysicsScriptingHooks(&kPhysicsScriptingHooks);
}

void RemovePhysicsScriptingSeam()
{
    SetPhysicsScriptingHooks(nullptr);
}
