/*
 * Connects animation events to script code through a table of hooks that the animation side calls.
 * To deliver an event, the code finds the script method by the event's name, picks one argument
 * from the event's fields to suit the parameter type, invokes the method and may start a coroutine
 * from its result. Script-side wrappers for events and states are filled by field name, using
 * classes looked up once and shared until they are released. Installing publishes the table;
 * removing withdraws it before the classes are freed.
 */
#include "Runtime/Mono/AnimationScriptingSeam.h"

#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/AnimationEventHooks.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animator/AnimationPlayable.h"
#include "Runtime/Animator/StateMachineBehaviourDispatcher.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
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

// Null until the first lookup and again after release, so the classes can be looked up afresh.
AnimationScriptClasses* s_Classes = nullptr;

void ReportUnservableParameters(const AnimationEvent& event, MonoBehaviour& behaviour)
{
    const EngineString message = FormatString(
        "Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and the "
        "parameter can only be: string, float, int, enum, Object and AnimationEvent.",
        event.functionName.c_str(), behaviour.GetScriptClassName().c_str());
    LogString(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, behaviour.GetInstanceID());
}

// Writes `value` into the field `name` of a script object, where its class
// or the nearest base declaring it (a state's address is its base's) has it.
template<class T>
void SetField(ScriptingObjectPtr object, const char* name, const T& value)
{
    // Stays null when no class in the chain declares the field, and the write is then skipped
    // without a message. The type T must match the script field's size and layout, since the value
    // is written straight at the field's offset with no check.
    ScriptingFieldPtr field = nullptr;
    for (ScriptingClassPtr klass = ScriptingObjectGetClass(object); klass != nullptr && field == nullptr;
         klass = ScriptingClassGetParent(klass))
        field = ScriptingClassGetFieldByName(klass, name);
    if (field != nullptr)
        *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(field)) = value;
}

// Has the signature the lookup callbacks need; the reference that the getter returns is dropped,
// as only its filling of the cache matters here.
void FillAnimationScriptClasses()
{
    GetAnimationScriptClasses();
}
}

// Answers the one script wrapper of a state, creating it on first request. The state stores a
// handle to the wrapper and the wrapper stores the state's address, so later calls return the same
// script object for as long as the handle still has a target.
ScriptingObjectPtr GetAnimationStateScriptObject(AnimationState* state)
{
    ScriptingClassPtr klass = GetAnimationScriptClasses().animationState;
    if (state == nullptr || klass == nullptr)
        return nullptr;
    // A non-zero handle is not enough: if its target is gone, the code falls through and makes a
    // new wrapper, whose handle replaces the stored one.
    if (state->GetScriptHandle() != 0)
        if (ScriptingObjectPtr existing = ScriptingGCHandleGetTarget(state->GetScriptHandle()))
            return existing;
    ScriptingObjectPtr wrapper = ScriptingNewObject(klass);
    if (wrapper == nullptr)
        return nullptr;
    SetField<void*>(wrapper, "m_Ptr", state);
    state->SetScriptHandle(ScriptingGCHandleNew(wrapper));
    return wrapper;
}

namespace
{
// Clears the wrapper's pointer before freeing the handle, because a script may still hold the
// wrapper and would otherwise keep the address of a state that it no longer belongs to.
void ReleaseStateWrapper(AnimationState& state, ScriptingGCHandle handle)
{
    (void)state;
    if (ScriptingObjectPtr wrapper = ScriptingGCHandleGetTarget(handle))
        SetField<void*>(wrapper, "m_Ptr", nullptr);
    ScriptingGCHandleFree(handle);
}

// The script-side event value, filled field by field where the class
// registered its fields (the references are pointer-sized here).
ScriptingObjectPtr NewEventObject(const AnimationEvent& event)
{
    ScriptingClassPtr klass = GetAnimationScriptClasses().animationEvent;
    ScriptingObjectPtr object = klass != nullptr ? ScriptingNewObject(klass) : nullptr;
    if (object == nullptr)
        return nullptr;
    SetField<float>(object, "m_Time", event.time);
    SetField<ScriptingStringPtr>(object, "m_FunctionName", ScriptingStringNew(event.functionName.c_str()));
    SetField<ScriptingStringPtr>(object, "m_StringParameter", ScriptingStringNew(event.data.c_str()));
    // The reference is resolved at this moment; one that resolves to nothing reaches the script as
    // null.
    Object* reference = event.objectReferenceParameter.Dereference();
    SetField<ScriptingObjectPtr>(object, "m_ObjectReferenceParameter",
        reference != nullptr ? ScriptingObjectFromNative(reference) : nullptr);
    SetField<float>(object, "m_FloatParameter", event.floatParameter);
    SetField<int32_t>(object, "m_IntParameter", event.intParameter);
    SetField<int32_t>(object, "m_MessageOptions", event.messageOptions);
    // The sender state takes precedence: 1 when there is one, 2 when there is only clip info from
    // an Animator, 0 when there is neither.
    SetField<int32_t>(object, "m_Source", event.stateSender != nullptr ? 1 : (event.animatorClipInfo != nullptr ? 2 : 0));
    SetField<ScriptingObjectPtr>(object, "m_StateSender", GetAnimationStateScriptObject(event.stateSender));
    // An Animator's event carries the state and the clip it played from.
    if (event.animatorStateInfo != nullptr)
        SetField<kinetra::StateInfoRecord>(object, "m_AnimatorStateInfo",
            *static_cast<const kinetra::StateInfoRecord*>(event.animatorStateInfo));
    // Tested separately from the state info, so an event with only one of the two records fills
    // just that field and leaves the other as the new object had it.
    if (event.animatorClipInfo != nullptr)
        SetField<AnimatorClipInfoRecord>(object, "m_AnimatorClipInfo", *static_cast<const AnimatorClipInfoRecord*>(event.animatorClipInfo));
    return object;
}

// The script class of an engine object: its script's class for a script
// component, else the class registered for its class ID.
ScriptingClassPtr ScriptClassOfObject(Object& object)
{
    if (object.GetClassID() == MonoBehaviour::kClassID)
        return static_cast<MonoBehaviour&>(object).GetClass();
    return GetScriptingClassForClassID(object.GetClassID());
}

// Says which field of the event the invocation passes. Strings, event objects and engine objects
// share kObject, as they are all handed over as one script object pointer.
enum class ArgumentChoice
{
    kNone,
    kFloat,
    kInt,
    kObject,
    // No field of the event fits the parameter; the caller reports an error and does not invoke
    // the method.
    kUnservable,
};

// The argument of the method's one parameter, tested in the events' order:
// float, int, string, AnimationEvent, engine object, enum.
ArgumentChoice ChooseArgument(const AnimationEvent& event, const ScriptingMethod& method, ScriptingObjectPtr& object)
{
    CommonScriptingClasses& classes = GetCommonScriptingClasses();
    ScriptingTypePtr type = ScriptingMethodGetParamType(method, 0);
    ScriptingClassPtr klass = ScriptingClassFromType(type);
    const int kind = ScriptingTypeGetKind(type);
    if (kind == kSingleKind)
        return ArgumentChoice::kFloat;
    if (kind == kInt32Kind)
        return ArgumentChoice::kInt;
    // The string case fills the object output itself, so the caller need not know whether it holds
    // a string, an event or an engine object.
    if (kind == kStringKind)
    {
        object = reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew(event.data.c_str()));
        return ArgumentChoice::kObject;
    }
    // This comparison wants the exact class, whereas the engine object test below accepts derived
    // classes. A missing event class leaves null in the cache, and the null test on klass keeps
    // that from matching.
    if (kind == kClassKind && klass != nullptr && klass == GetAnimationScriptClasses().animationEvent)
    {
        object = NewEventObject(event);
        return object != nullptr ? ArgumentChoice::kObject : ArgumentChoice::kUnservable;
    }
    if (kind == kClassKind && klass != nullptr && classes.object != nullptr && ScriptingClassIsSubclassOf(klass, classes.object))
    {
        Object* reference = event.objectReferenceParameter.Dereference();
        // A missing reference is still servable: the method is called with null and no error is
        // reported.
        if (reference == nullptr)
        {
            object = nullptr;
            return ArgumentChoice::kObject;
        }
        ScriptingClassPtr referenceClass = ScriptClassOfObject(*reference);
        // The referenced object must be of the parameter's class or derived from it. A parameter
        // of the base object class takes any engine object with a known script class, while a more
        // specific one refuses unrelated objects, which would otherwise arrive under a wrong type.
        if (referenceClass == nullptr || !ScriptingClassIsSubclassOf(referenceClass, klass))
            return ArgumentChoice::kUnservable;
        object = ScriptingObjectFromNative(reference);
        return ArgumentChoice::kObject;
    }
    // An enum arrives as a value type rather than as an integer kind, so it needs its own test; it
    // then takes the event's int parameter. Other value types fall through as unservable.
    if (kind == kValueTypeKind && klass != nullptr && ScriptingClassIsEnum(klass))
        return ArgumentChoice::kInt;
    return ArgumentChoice::kUnservable;
}

// Delivers one event to one script component. The cast is unchecked, so the hook must be given
// only script components. A component without an instance, or without a method of the event's
// name, is passed over silently; a method with an unsuitable signature is reported against the
// component.
void CallOnScriptComponent(AnimationEvent& event, Kemra::Component& component)
{
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
    if (!behaviour.HasInstance())
        return;
    const ScriptingMethod method = behaviour.FindMethod(event.functionName.c_str());
    if (method.IsNull())
        return;
    const int parameterCount = ScriptingMethodGetParamCount(method);
    ScriptingInvocation invocation(method);
    invocation.object = behaviour.GetInstance();
    invocation.logContext = behaviour.GetInstanceID();
    invocation.logException = true;
    // Tested before any argument is chosen, because ChooseArgument looks only at parameter 0. A
    // method without parameters skips both branches and is invoked with no arguments.
    if (parameterCount > 1)
    {
        ReportUnservableParameters(event, behaviour);
        return;
    }
    if (parameterCount == 1)
    {
        // Stays null unless ChooseArgument fills it; only the kObject case reads it.
        ScriptingObjectPtr object = nullptr;
        switch (ChooseArgument(event, method, object))
        {
            case ArgumentChoice::kFloat:
                invocation.arguments.AddFloat(event.floatParameter);
                break;
            case ArgumentChoice::kInt:
                invocation.arguments.AddInt(event.intParameter);
                break;
            case ArgumentChoice::kObject:
                invocation.arguments.AddObject(object);
                break;
            default:
                ReportUnservableParameters(event, behaviour);
                return;
        }
    }
    // Fetched before the call because the script may destroy its own component. Afterwards the
    // instance's cached native pointer tells whether the component still exists, and only then is
    // behaviour used to start the coroutine.
    ScriptingObjectPtr instance = behaviour.GetInstance();
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception, false);
    // A returned enumerator runs on as a coroutine of the component.
    if (exception == nullptr && result != nullptr && ScriptingObjectGetCachedPtr(instance) != nullptr)
        behaviour.StartCoroutineWithMethod(method, result);
}

// Answers null for a component without an instance, which RunsScript then treats as no match.
ScriptingClassPtr ScriptClassOf(Kemra::Component& component)
{
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
    return behaviour.HasInstance() ? behaviour.GetClass() : nullptr;
}

// True when the component runs the given script or one derived from it. Equal instance IDs settle
// it without loading anything; otherwise the classes are compared, and a missing script, class or
// instance gives false.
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
    // The cached native pointer is null once the engine object behind a script object is gone, and
    // the ID is then 0.
    Object* native = static_cast<Object*>(ScriptingObjectGetCachedPtr(object));
    return native != nullptr ? native->GetInstanceID() : 0;
}

AnimationEventHooks MakeHooks()
{
    // Value initialisation leaves any hook not assigned below null.
    AnimationEventHooks hooks{};
    hooks.callOnScriptComponent = &CallOnScriptComponent;
    hooks.getScriptClass = &ScriptClassOf;
    // Script instances keep no field data the type trees point into yet.
    hooks.getScriptInstanceData = nullptr;
    hooks.runsScript = &RunsScript;
    hooks.scriptObjectOf = &ScriptObjectOf;
    hooks.instanceIDOf = &InstanceIDOf;
    hooks.releaseStateWrapper = &ReleaseStateWrapper;
    return hooks;
}

// Has static storage because its address is handed out on installation and must stay valid while
// the hooks are in use.
const AnimationEventHooks kAnimationScriptingHooks = MakeHooks();
}

void InstallAnimationScriptingSeam()
{
    SetAnimationEventHooks(&kAnimationScriptingHooks);
}

void RemoveAnimationScriptingSeam()
{
    // The hooks go first, so that no event arriving through them can look the classes up again
    // after the release.
    SetAnimationEventHooks(nullptr);
    ReleaseAnimationScriptClasses();
}

void ReleaseAnimationScriptClasses()
{
    // Makes a second release harmless, which matters because both the removal above and the
    // registered callback lead here.
    if (s_Classes == nullptr)
        return;
    KEMRA_DELETE(s_Classes, kMemScriptManager);
    s_Classes = nullptr;
}

AnimationScriptClasses& GetAnimationScriptClasses()
{
    if (s_Classes != nullptr)
        return *s_Classes;
    // The cache is refilled after each release, so the check keeps the callback pair from being
    // registered again each time.
    if (!HasScriptingClassLookupCallback(FillAnimationScriptClasses))
        RegisterScriptingClassLookupCallbacks(FillAnimationScriptClasses, ReleaseAnimationScriptClasses);
    const char* const assembly = "KemraEngine.dll";
    const char* const engine = "KemraEngine";
    s_Classes = KEMRA_NEW(AnimationScriptClasses, kMemScriptManager)();
    s_Classes->animationEvent = FindScriptingClassLogged(assembly, engine, "AnimationEvent");
    // A class that is not found stays null in the cache, so users test the entry first, as
    // GetAnimationStateScriptObject does with this one.
    s_Classes->animationState = FindScriptingClass(assembly, engine, "AnimationState");
    s_Classes->animator = FindScriptingClass(assembly, engine, "Animator");
    s_Classes->animatorClipInfo = FindScriptingClass(assembly, engine, "AnimatorClipInfo");
    s_Classes->animatorStateInfo = FindScriptingClassLogged(assembly, engine, "AnimatorStateInfo");
    s_Classes->animatorTransitionInfo = FindScriptingClassLogged(assembly, engine, "AnimatorTransitionInfo");
    s_Classes->animatorControllerPlayable = FindScriptingClass(assembly, "KemraEngine.Experimental.Director", "AnimatorControllerPlayable");
    s_Classes->humanBone = FindScriptingClassLogged(assembly, engine, "HumanBone");
    s_Classes->skeletonBone = FindScriptingClassLogged(assembly, engine, "SkeletonBone");
    return *s_Classes;
}
