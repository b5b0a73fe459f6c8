/*
 * Carries script calls for delayed invokes, coroutines and the GUI-layout flag to the native
 * MonoBehaviour. Most functions resolve the receiver with Self and forward at once. Starting a
 * coroutine, or stopping one by its enumerator or Coroutine object, resolves the receiver as a
 * plain Object, checks the argument, and lets CheckIsNumberedBehaviour prove the class before the
 * cast. Method names are converted to UTF-8 copies that live only for the call.
 */
#include "artifacts/generated/common/runtime/KemraEngineMonoBehaviourBindings.h"

#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
constexpr const char* kStartRefused = "Coroutines can only be started from a MonoBehaviour";
constexpr const char* kStopRefused = "Coroutines can only be stopped on a MonoBehaviour";

MonoBehaviour& Self(ScriptingObjectPtr self)
{
    return *ScriptingObjectToNative<MonoBehaviour>(self);
}

EngineString Text(ScriptingStringPtr text)
{
    EngineString utf8;
    ScriptingStringToUTF8(utf8, text);
    return utf8;
}

// A script object of a script component class may still stand for an
// object that was never numbered (made outside the registry): coroutines
// need the instance ID to find their behaviour again.
MonoBehaviour& CheckIsNumberedBehaviour(Object& object, const char* refusal)
{
    // Both tests must pass before the static_cast below, which checks nothing itself. The caller
    // picks the refusal text, for starting or stopping.
    if (object.GetInstanceID() == 0 || !object.IsDerivedFromClassID(MonoBehaviour::kClassID))
        RaiseArgumentException("%s", refusal);
    return static_cast<MonoBehaviour&>(object);
}

// The record behind a script Coroutine object: its one field.
Coroutine* CoroutineRecord(ScriptingObjectPtr routine)
{
    // Null comes back both for a null script object and for one whose field holds null, so callers
    // need a single check.
    if (routine == nullptr)
        return nullptr;
    return *reinterpret_cast<Coroutine**>(reinterpret_cast<char*>(routine) + covane::kObjectHeaderSize);
}
}

void MonoBehaviour_CUSTOM_Invoke(ScriptingObjectPtr self, ScriptingStringPtr methodName, float seconds)
{
    // The receiver is resolved before the name is converted, so a bad receiver raises first. The
    // repeat rate of 0 asks for a single call.
    MonoBehaviour& behaviour = Self(self);
    behaviour.InvokeDelayed(Text(methodName).c_str(), seconds, 0.0f);
}

void MonoBehaviour_CUSTOM_InvokeRepeating(ScriptingObjectPtr self, ScriptingStringPtr methodName, float seconds,
    float repeatRate)
{
    MonoBehaviour& behaviour = Self(self);
    // InvokeDelayed reports a refused rate by returning false. The temporary holding the name is
    // destroyed with the condition, before the exception is raised.
    if (!behaviour.InvokeDelayed(Text(methodName).c_str(), seconds, repeatRate))
        RaiseKemraException("Invoke repeat rate has to be larger than 0.00001F)");
}

void MonoBehaviour_CUSTOM_CancelInvoke(ScriptingObjectPtr self, ScriptingStringPtr methodName)
{
    MonoBehaviour& behaviour = Self(self);
    behaviour.CancelInvoke(Text(methodName).c_str());
}

void MonoBehaviour_CUSTOM_Internal_CancelInvokeAll(ScriptingObjectPtr self)
{
    Self(self).CancelInvokeAll();
}

bool MonoBehaviour_CUSTOM_IsInvoking(ScriptingObjectPtr self, ScriptingStringPtr methodName)
{
    MonoBehaviour& behaviour = Self(self);
    return behaviour.IsInvoking(Text(methodName).c_str());
}

bool MonoBehaviour_CUSTOM_Internal_IsInvokingAll(ScriptingObjectPtr self)
{
    return Self(self).IsInvokingAll();
}

ScriptingObjectPtr MonoBehaviour_CUSTOM_StartCoroutine_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    // Resolved as Object because the class is not yet proven. The order decides which exception
    // wins: null receiver, then null routine, then a receiver that is no numbered behaviour.
    Object& object = *ScriptingObjectToNative<Object>(self);
    ScriptingCheckNotNull(routine);
    return CheckIsNumberedBehaviour(object, kStartRefused).StartCoroutineEnumerator(routine);
}

ScriptingObjectPtr MonoBehaviour_CUSTOM_StartCoroutine(ScriptingObjectPtr self, ScriptingStringPtr methodName,
    ScriptingObjectPtr value)
{
    Object& object = *ScriptingObjectToNative<Object>(self);
    // Starting by name raises for a null name, whereas stopping by name accepts one.
    if (IsNullScriptingString(methodName))
        RaiseNullExceptionFormat("(null)");
    MonoBehaviour& behaviour = CheckIsNumberedBehaviour(object, kStartRefused);
    // The name lives in a temporary zero-terminated copy for the start.
    const EngineString name = Text(methodName);
    return behaviour.StartCoroutineByName(name.c_str(), value);
}

void MonoBehaviour_CUSTOM_StopCoroutine(ScriptingObjectPtr self, ScriptingStringPtr methodName)
{
    MonoBehaviour& behaviour = Self(self);
    behaviour.StopCoroutineByName(Text(methodName).c_str());
}

void MonoBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    Object& object = *ScriptingObjectToNative<Object>(self);
    ScriptingCheckNotNull(routine);
    CheckIsNumberedBehaviour(object, kStopRefused).StopCoroutineByEnumerator(routine);
}

void MonoBehaviour_CUSTOM_StopCoroutine_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    Object& object = *ScriptingObjectToNative<Object>(self);
    // Catches a null Coroutine object and one with a released record alike, before the receiver's
    // class is checked.
    Coroutine* record = ScriptingCheckNotNull(CoroutineRecord(routine));
    CheckIsNumberedBehaviour(object, kStopRefused).StopCoroutineByObject(record);
}

void MonoBehaviour_CUSTOM_StopAllCoroutines(ScriptingObjectPtr self)
{
    Self(self).StopAllCoroutines();
}

bool MonoBehaviour_Get_Custom_PropUseGUILayout(ScriptingObjectPtr self)
{
    return Self(self).GetUseGUILayout();
}

void MonoBehaviour_Set_Custom_PropUseGUILayout(ScriptingObjectPtr self, bool value)
{
    Self(self).SetUseGUILayout(value);
}
