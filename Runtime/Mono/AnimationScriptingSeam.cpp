#include "Runtime/Mono/AnimationScriptingSeam.h"

#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/AnimationEventHooks.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ScriptingEngineObject.h"

namespace
{
// ECMA-335 element types of the parameters an event can serve.
const int kInt32Kind = 8;
const int kSingleKind = 12;
const int kStringKind = 14;
const int kValueTypeKind = 17;
const int kClassKind = 18;

void ReportUnservableParameters(const AnimationEvent& event, MonoBehaviour& behaviour)
{
    const EngineString message = FormatString(
        "Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and the "
        "parameter can only be: string, float, int, enum, Object and AnimationEvent.",
        event.functionName.c_str(), behaviour.GetScriptClassName().c_str());
    LogString(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, behaviour.GetInstanceID());
}

// The argument the method's one parameter takes from the event; false when
// the parameter is of a type events do not serve.
bool EventArgument(const AnimationEvent& event, const ScriptingMethod& method, ScriptingObjectPtr& argument)
{
    CommonScriptingClasses& classes = GetCommonScriptingClasses();
    ScriptingManager* manager = GetScriptingManager();
    if (manager == nullptr)
        return false;
    CoreScriptingClasses& core = manager->GetCoreClasses();
    ScriptingTypePtr type = ScriptingMethodGetParamType(method, 0);
    ScriptingClassPtr klass = ScriptingClassFromType(type);
    switch (ScriptingTypeGetKind(type))
    {
        case kStringKind:
            argument = reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew(event.data.c_str()));
            return true;
        case kSingleKind:
            argument = ScriptingBoxValue(core.single, &event.floatParameter);
            return true;
        case kInt32Kind:
            argument = ScriptingBoxValue(core.int32, &event.intParameter);
            return true;
        case kValueTypeKind:
            if (klass == nullptr || !ScriptingClassIsEnum(klass))
                return false;
            argument = ScriptingBoxValue(klass, &event.intParameter);
            return true;
        case kClassKind:
            if (klass == nullptr || classes.object == nullptr || !ScriptingClassIsSubclassOf(klass, classes.object))
                return false;
            argument = ScriptingObjectFromNative(event.objectReferenceParameter.Dereference());
            return true;
        default:
            return false;
    }
}

void CallOnScriptComponent(AnimationEvent& event, Kemra::Component& component)
{
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
    if (!behaviour.HasInstance())
        return;
    const ScriptingMethod method = behaviour.FindMethod(event.functionName.c_str());
    if (method.IsNull())
        return;
    const int parameterCount = ScriptingMethodGetParamCount(method);
    ScriptingObjectPtr argument = nullptr;
    if (parameterCount > 1 || (parameterCount == 1 && !EventArgument(event, method, argument)))
    {
        ReportUnservableParameters(event, behaviour);
        return;
    }
    behaviour.CallMethodOrCoroutineLogged(method, argument);
}

ScriptingClassPtr ScriptClassOf(Kemra::Component& component)
{
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
    return behaviour.HasInstance() ? behaviour.GetClass() : nullptr;
}

bool RunsScript(Kemra::Component& component, int32_t scriptInstanceID)
{
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
    if (behaviour.GetScript().GetInstanceID() == scriptInstanceID)
        return true;
    MonoScript* script = CheckedObjectCast<MonoScript>(DereferenceInstanceID(scriptInstanceID));
    ScriptingClassPtr own = ScriptClassOf(component);
    ScriptingClassPtr wanted = script != nullptr ? script->GetClass() : nullptr;
    return own != nullptr && wanted != nullptr && ScriptingClassIsSubclassOf(own, wanted);
}

ScriptingObjectPtr ScriptObjectOf(Object* object)
{
    return object != nullptr ? ScriptingObjectFromNative(object) : nullptr;
}

int32_t InstanceIDOf(ScriptingObjectPtr object)
{
    Object* native = static_cast<Object*>(ScriptingObjectGetCachedPtr(object));
    return native != nullptr ? native->GetInstanceID() : 0;
}

AnimationEventHooks MakeHooks()
{
    AnimationEventHooks hooks{};
    hooks.callOnScriptComponent = &CallOnScriptComponent;
    hooks.getScriptClass = &ScriptClassOf;
    // Script instances keep no field data the type trees point into yet.
    hooks.getScriptInstanceData = nullptr;
    hooks.runsScript = &RunsScript;
    hooks.scriptObjectOf = &ScriptObjectOf;
    hooks.instanceIDOf = &InstanceIDOf;
    return hooks;
}

const AnimationEventHooks kAnimationScriptingHooks = MakeHooks();
}

void InstallAnimationScriptingSeam()
{
    SetAnimationEventHooks(&kAnimationScriptingHooks);
}

void RemoveAnimationScriptingSeam()
{
    SetAnimationEventHooks(nullptr);
}
