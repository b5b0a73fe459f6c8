#include "Runtime/Mono/PlayableScriptingBridge.h"

#include "Runtime/Animator/PlayableScriptingHooks.h"
#include "Runtime/Animator/StateMachineBehaviourDispatcher.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingUtility.h"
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

// A live behaviour with a script instance and a script cache, else null.
MonoBehaviour* LiveBehaviour(int32_t instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr || !object->IsDerivedFromClassID(MonoBehaviour::kClassID))
        return nullptr;
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    return behaviour->HasInstance() && behaviour->GetScriptCache() != nullptr ? behaviour : nullptr;
}

ScriptingObjectPtr FindBehaviourMethod(int32_t instanceID, int32_t slot, ScriptingMethod* method)
{
    MonoBehaviour* behaviour = LiveBehaviour(instanceID);
    if (behaviour == nullptr)
        return nullptr;
    *method = behaviour->GetScriptCache()->GetMethod(slot);
    return behaviour->GetInstance();
}

bool InvokeBehaviourMessage(const ScriptingMethod& method, ScriptingObjectPtr target,
    const kinetra::BehaviourMessageArguments& arguments, ScriptingObjectPtr playable, int32_t instanceID)
{
    // The script receives a copy: the value's storage must outlive the call.
    kinetra::StateInfoRecord info;
    ScriptingInvocation invocation(method);
    invocation.object = target;
    invocation.logContext = instanceID;
    invocation.arguments.AddObject(arguments.animator);
    if (arguments.isStateMessage)
    {
        info = *arguments.stateInfo;
        invocation.arguments.AddStruct(&info);
        invocation.arguments.AddInt(arguments.layerIndex);
    }
    else
        invocation.arguments.AddInt((int32_t)arguments.pathID);
    // A method declaring the controller playable gets it, null when the
    // playable has no script object: the call needs the argument either way.
    if (ScriptingMethodGetParamCount(method) == (arguments.isStateMessage ? 4 : 3))
        invocation.arguments.AddObject(playable);
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception, false);
    return exception == nullptr;
}

bool IsSharedBetweenAnimators(int32_t instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr || !object->IsDerivedFromClassID(MonoBehaviour::kClassID))
        return false;
    const MonoScriptCache* cache = static_cast<MonoBehaviour*>(object)->GetScriptCache();
    return cache != nullptr && cache->IsSharedBetweenAnimators();
}

// The behaviour base class declares every message empty: a class that does
// not override one has none (so it takes nothing from the Animator, such as
// the root motion of "OnStateMove").
bool DeclaredByBehaviourBase(const ScriptingMethod& candidate)
{
    const ScriptingClassPtr base = GetCommonScriptingClasses().stateMachineBehaviour;
    return base != nullptr && ScriptingMethodGetClass(candidate) == base;
}

// State messages take (animator, state info, layer) and machine messages
// (animator, path ID), each optionally followed by the controller playable.
ScriptingMethod FindStateMessage(const ScriptingMethod& candidate, ScriptingClassPtr, Object*)
{
    const int count = ScriptingMethodGetParamCount(candidate);
    return (count == 3 || count == 4) && !DeclaredByBehaviourBase(candidate) ? candidate : ScriptingMethod();
}

ScriptingMethod FindStateMachineMessage(const ScriptingMethod& candidate, ScriptingClassPtr, Object*)
{
    const int count = ScriptingMethodGetParamCount(candidate);
    return (count == 2 || count == 3) && !DeclaredByBehaviourBase(candidate) ? candidate : ScriptingMethod();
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
    &FindBehaviourMethod,
    &ScriptingMethodGetParamCount,
    &ScriptingObjectFromNative,
    &InvokeBehaviourMessage,
    &IsSharedBetweenAnimators,
};
}

namespace
{
// Taken ahead of the Animator's class initialisation, which registers the
// same names.
void RegisterStateMachineBehaviourMessages()
{
    for (int32_t i = 0; i < kinetra::kBehaviourMessageCount; ++i)
        MonoScriptCache::SetCommonMessageName(kinetra::kFirstBehaviourMessageSlot + i,
            i < 5 ? &FindStateMessage : &FindStateMachineMessage, kinetra::kBehaviourMessageNames[i]);
}
}

void InstallPlayableScriptingBridge()
{
    RegisterStateMachineBehaviourMessages();
    SetPlayableScriptingHooks(&kHooks);
}

void RemovePlayableScriptingBridge()
{
    SetPlayableScriptingHooks(nullptr);
}
