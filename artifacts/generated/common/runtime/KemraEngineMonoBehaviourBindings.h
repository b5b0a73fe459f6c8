#pragma once

#include "Runtime/Objects/ScriptingTypes.h"

// Natives of KemraEngine.MonoBehaviour: delayed invokes, coroutines and the
// GUI-layout flag. A null or destroyed receiver raises NullReferenceException
// (no message); a null reference argument that must not be null raises it
// with "(null)". The coroutine members then check that the receiver is a
// numbered script component (ArgumentException otherwise) before changing
// anything. Main thread only.

// The named parameterless method after `seconds`, once.
void MonoBehaviour_CUSTOM_Invoke(ScriptingObjectPtr self, ScriptingStringPtr methodName, float seconds);
// The same, then every `repeatRate` seconds; a rate the behaviour refuses
// raises KemraException "Invoke repeat rate has to be larger than 0.00001F)".
void MonoBehaviour_CUSTOM_InvokeRepeating(ScriptingObjectPtr self, ScriptingStringPtr methodName, float seconds,
    float repeatRate);
void MonoBehaviour_CUSTOM_CancelInvoke(ScriptingObjectPtr self, ScriptingStringPtr methodName);
void MonoBehaviour_CUSTOM_Internal_CancelInvokeAll(ScriptingObjectPtr self);
bool MonoBehaviour_CUSTOM_IsInvoking(ScriptingObjectPtr self, ScriptingStringPtr methodName);
bool MonoBehaviour_CUSTOM_Internal_IsInvokingAll(ScriptingObjectPtr self);

// A coroutine over the enumerator; its script Coroutine object, or null
// when it finished in its first step.
ScriptingObjectPtr MonoBehaviour_CUSTOM_StartCoroutine_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine);
// A coroutine of the named method with `value` as its argument.
ScriptingObjectPtr MonoBehaviour_CUSTOM_StartCoroutine(ScriptingObjectPtr self, ScriptingStringPtr methodName,
    ScriptingObjectPtr value);
// The coroutines started by that method name; a null name stops nothing.
void MonoBehaviour_CUSTOM_StopCoroutine(ScriptingObjectPtr self, ScriptingStringPtr methodName);
void MonoBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine);
// The coroutine of a script Coroutine object; one whose record was released
// counts as null.
void MonoBehaviour_CUSTOM_StopCoroutine_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine);
void MonoBehaviour_CUSTOM_StopAllCoroutines(ScriptingObjectPtr self);

// True for a new behaviour.
bool MonoBehaviour_Get_Custom_PropUseGUILayout(ScriptingObjectPtr self);
void MonoBehaviour_Set_Custom_PropUseGUILayout(ScriptingObjectPtr self, bool value);
