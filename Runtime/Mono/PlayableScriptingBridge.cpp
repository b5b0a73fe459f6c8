#include "Runtime/Mono/PlayableScriptingBridge.h"

#include "Runtime/Animator/PlayableScriptingHooks.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObject.h"

namespace
{
// The script playable class declares the native pointer as its first field,
// right after the object header; subclasses keep it there.
constexpr size_t kNativePointerOffset = covane::kObjectHeaderSize;

ScriptingClassPtr PlayableClass()
{
    return GetCommonScriptingClasses().playable;
}

ScriptingObjectPtr NewPlayableObject(ScriptingClassPtr klass)
{
    ScriptingObjectPtr object = ScriptingNewObject(klass);
    if (object != nullptr)
        ScriptingRuntimeObjectInitLogged(object);
    return object;
}

ScriptingClassPtr FirstNonGenericBase(ScriptingClassPtr klass)
{
    return FindFirstNonGenericBase(klass, PlayableClass());
}

ScriptingMethod FindPlayableMethod(ScriptingClassPtr klass, const char* name)
{
    ScriptingMethod method;
    FindMethodInHierarchyUpTo(method, name, klass, PlayableClass());
    return method;
}

void SetNativePointer(ScriptingObjectPtr wrapper, Playable* node)
{
    *reinterpret_cast<Playable**>(reinterpret_cast<char*>(wrapper) + kNativePointerOffset) = node;
}

void InvokeWithFrameData(const ScriptingMethod& method, ScriptingObjectPtr target, const PlayableFrameData& frame,
    bool withUserData, ScriptingObjectPtr userData)
{
    // The script receives a copy: the value's storage must outlive the call.
    PlayableFrameData value = frame;
    ScriptingInvocation invocation(method);
    invocation.object = target;
    invocation.arguments.AddStruct(&value);
    if (withUserData)
        invocation.arguments.AddObject(userData);
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception, false);
}

void InvokeWithFloat(const ScriptingMethod& method, ScriptingObjectPtr target, float argument)
{
    ScriptingInvocation invocation(method);
    invocation.object = target;
    invocation.arguments.AddFloat(argument);
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception, false);
}

void InvokeWithInt(const ScriptingMethod& method, ScriptingObjectPtr target, int32_t argument)
{
    ScriptingInvocation invocation(method);
    invocation.object = target;
    invocation.arguments.AddInt(argument);
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception, false);
}

const PlayableScriptingHooks kHooks = {
    &ScriptingGCHandleNew,
    &ScriptingGCHandleFree,
    &ScriptingGCHandleGetTarget,
    &NewPlayableObject,
    &ScriptingObjectGetClass,
    &FirstNonGenericBase,
    &FindPlayableMethod,
    &SetNativePointer,
    &InvokeWithFrameData,
    &InvokeWithFloat,
    &InvokeWithInt,
};
}

void InstallPlayableScriptingBridge()
{
    SetPlayableScriptingHooks(&kHooks);
}

void RemovePlayableScriptingBridge()
{
    SetPlayableScriptingHooks(nullptr);
}
