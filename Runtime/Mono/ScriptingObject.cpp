/*
 * Creates script objects for native objects and links the two, and passes boxing, construction and
 * GC handle calls on to the script runtime. ScriptingObjectFromNative returns the cached script
 * object if there is one; otherwise it picks a class through the manager's class-ID table,
 * allocates an object and binds it. Allocation runs no constructor here; the
 * ScriptingRuntimeObjectInit functions do that as a separate step.
 */
#include "Runtime/Mono/ScriptingObject.h"

#include "Platform/ScriptRuntime/GCHandle.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Object.h"

ScriptingObjectPtr BindScriptObjectToNative(ScriptingObjectPtr object, ::Object* native)
{
    if (object == nullptr || native == nullptr)
        return nullptr;
    ::Object::LockRegistry();
    // Checked again under the lock because another thread may have bound an object since the
    // caller looked. The first one bound wins, so callers must use the returned object and not the
    // one they passed in.
    ScriptingObjectPtr bound = native->GetCachedScriptingObject();
    if (bound == nullptr)
    {
        // Both links back to the native object are set before the cache is, because
        // ScriptingObjectFromNative reads the cache without taking the lock.
        ScriptingObjectSetCachedPtr(object, native);
        ScriptingObjectSetInstanceID(object, native->GetInstanceID());
        native->SetCachedScriptingObject(object);
        bound = object;
    }
    ::Object::UnlockRegistry();
    return bound;
}

ScriptingObjectPtr ScriptingObjectFromNative(::Object* native)
{
    if (native == nullptr)
        return nullptr;
    if (ScriptingObjectPtr cached = native->GetCachedScriptingObject())
        return cached;
    // Script components get their script object when their instance is built.
    if (native->GetClassID() == kMonoBehaviourClassID)
        return nullptr;
    ScriptingObjectPtr object = ScriptingNewObjectForClassID(native->GetClassID());
    if (object == nullptr)
        return nullptr;
    return BindScriptObjectToNative(object, native);
}

ScriptingClassPtr ScriptingClassForClassIDOrBase(int classID)
{
    // Entries can be null, for instance before the first rebuild or for an ID beyond the table, so
    // the parents are tried in turn. If 5 has none and its parent 2 does, the class of 2 is used.
    for (int id = classID; id >= 0; id = ::Object::GetSuperClassID(id))
    {
        if (ScriptingClassPtr klass = GetScriptingClassForClassID(id))
            return klass;
        if (id == 0)
            break;
    }
    return nullptr;
}

ScriptingObjectPtr ScriptingNewObjectForClassID(int classID)
{
    ScriptingClassPtr klass = ScriptingClassForClassIDOrBase(classID);
    return klass != nullptr ? ScriptingNewObject(klass) : nullptr;
}

ScriptingObjectPtr ScriptingNewObject(ScriptingClassPtr klass)
{
    return klass != nullptr ? covane::NewObject(klass) : nullptr;
}

void ScriptingRuntimeObjectInit(ScriptingObjectPtr object)
{
    covane::RunDefaultConstructor(object, nullptr);
}

void ScriptingRuntimeObjectInitWithException(ScriptingObjectPtr object, ScriptingObjectPtr* exception)
{
    covane::RunDefaultConstructor(object, exception);
}

void ScriptingRuntimeObjectInitLogged(ScriptingObjectPtr object)
{
    // Passing a place for the exception lets a failing constructor be logged here instead of being
    // reported to the caller.
    ScriptingObjectPtr exception = nullptr;
    covane::RunDefaultConstructor(object, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, 0, "");
}

ScriptingClassPtr ScriptingObjectGetClass(ScriptingObjectPtr object)
{
    return covane::ObjectGetClass(object);
}

ScriptingObjectPtr ScriptingBoxValue(ScriptingClassPtr klass, const void* value)
{
    return covane::BoxValue(klass, value);
}

void* ScriptingUnboxValue(ScriptingObjectPtr boxed)
{
    return boxed != nullptr ? covane::UnboxValue(boxed) : nullptr;
}

ScriptingObjectPtr ReturnNullObject()
{
    return nullptr;
}

// Each handle has to be given back through ScriptingGCHandleFree, or it goes on occupying its
// entry in the runtime.
ScriptingGCHandle ScriptingGCHandleNew(ScriptingObjectPtr object)
{
    return covane::GCHandleNew(object);
}

ScriptingObjectPtr ScriptingGCHandleGetTarget(ScriptingGCHandle handle)
{
    return covane::GCHandleGetTarget(handle);
}

void ScriptingGCHandleFree(ScriptingGCHandle handle)
{
    covane::GCHandleFree(handle);
}
