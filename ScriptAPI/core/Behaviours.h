#pragma once

#include "ScriptAPI/core/EngineAssembly.h"

// The script-side bases of components, script components and script data
// objects, and the members of components that the engine backs: the owning
// game object and its transform, the component queries (forwarded to the
// game object), tags and messages. Members on a component whose game object
// is gone raise NullReferenceException.
namespace KemraEngine
{
struct GameObject;

// RequireReceiver is every message member's default; the engine takes the
// options and does not act on them.
enum class SendMessageOptions : int32_t
{
    RequireReceiver = 0,
    ReceiverOptional = 1,
};

// The typed fast path's stack record: the result, then one word whose
// address marks the result's end; the engine stores one pointer before it.
struct ComponentResultSlot
{
    covane::Object* result = nullptr;
    uintptr_t end = 0;
};

struct Component : Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Component";

    Component* get_transform();
    GameObject* get_gameObject();
    void GetComponentFastPath(covane::TypeObject* type, void* oneFurtherThanResultValue);
    // By engine or script class name.
    Component* GetComponent(covane::String* type);
    void GetComponentsForListInternal(covane::TypeObject* searchType, covane::Object* resultList);
    bool CompareTag(covane::String* tag);
    void SendMessageUpwards(covane::String* methodName, covane::Object* value, SendMessageOptions options);
    void SendMessage(covane::String* methodName, covane::Object* value, SendMessageOptions options);
    void BroadcastMessage(covane::String* methodName, covane::Object* parameter, SendMessageOptions options);

    // Forwarded to the game object.
    Component* GetComponentOfType(covane::TypeObject* type);
    Component* GetComponentInChildren(covane::TypeObject* type, bool includeInactive);
    Component* GetComponentInChildrenActive(covane::TypeObject* type) { return GetComponentInChildren(type, false); }
    covane::Array* GetComponentsInChildren(covane::TypeObject* type, bool includeInactive);
    covane::Array* GetComponentsInChildrenActive(covane::TypeObject* type) { return GetComponentsInChildren(type, false); }
    Component* GetComponentInParent(covane::TypeObject* type);
    covane::Array* GetComponentsInParent(covane::TypeObject* type, bool includeInactive);
    covane::Array* GetComponentsInParentActive(covane::TypeObject* type) { return GetComponentsInParent(type, false); }
    covane::Array* GetComponents(covane::TypeObject* type);
    void GetComponentsIntoList(covane::TypeObject* type, covane::Object* results);
    covane::String* get_tag();
    void set_tag(covane::String* value);
    // Options RequireReceiver; without a value, null.
    void SendMessageWithValue(covane::String* methodName, covane::Object* value);
    void SendMessageNamed(covane::String* methodName);
    void SendMessageWithOptions(covane::String* methodName, SendMessageOptions options);
    void SendMessageUpwardsWithValue(covane::String* methodName, covane::Object* value);
    void SendMessageUpwardsNamed(covane::String* methodName);
    void SendMessageUpwardsWithOptions(covane::String* methodName, SendMessageOptions options);
    void BroadcastMessageWithValue(covane::String* methodName, covane::Object* parameter);
    void BroadcastMessageNamed(covane::String* methodName);
    void BroadcastMessageWithOptions(covane::String* methodName, SendMessageOptions options);

    // Generic forms (defined in GameObject.h).
    template<class T>
    T* GetComponent();
    template<class T>
    T* GetComponentInChildren(bool includeInactive = false);
    template<class T>
    T* GetComponentInParent();
    template<class T>
    void GetComponents(covane::ListObject* results);
    template<class T>
    covane::Array* GetComponents();
    template<class T>
    covane::Array* GetComponentsInChildren(bool includeInactive = false);
    template<class T>
    covane::Array* GetComponentsInParent(bool includeInactive = false);

private:
    // The game object; a component without one raises NullReferenceException.
    GameObject& OwnerOrRaise();
};

struct Behaviour : Component
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Behaviour";
    bool get_enabled();
    void set_enabled(bool value);
};

// Base of every script component.
struct Coroutine;
struct EnumeratorReference;

// Delayed and repeated calls by method name, and coroutines. A behaviour
// without a game object, or a destroyed one, raises; an inactive game
// object's coroutines are logged and not started (null).
struct MonoBehaviour : Behaviour
{
    static constexpr const char* kScriptTypeName = "KemraEngine.MonoBehaviour";

    void Invoke(covane::String* methodName, float time);
    // A rate that is neither 0 nor above 0.00001 raises KemraException.
    void InvokeRepeating(covane::String* methodName, float time, float repeatRate);
    void CancelInvoke(covane::String* methodName);
    void CancelInvokeAll() { Internal_CancelInvokeAll(); }
    void Internal_CancelInvokeAll();
    bool IsInvoking(covane::String* methodName);
    bool IsInvokingAny() { return Internal_IsInvokingAll(); }
    bool Internal_IsInvokingAll();

    // Starts `routine` on this behaviour: its first step runs now, and the
    // engine resumes it each frame or after what it yields. Null when it
    // ended in that step or was not started.
    Coroutine* StartCoroutine(EnumeratorReference* routine) { return StartCoroutine_Auto(routine); }
    // C++ script code's enumerators (covane coroutines) are enumerators too.
    Coroutine* StartCoroutine(covane::Object* routine)
    {
        return StartCoroutine_Auto(reinterpret_cast<EnumeratorReference*>(routine));
    }
    Coroutine* StartCoroutine_Auto(EnumeratorReference* routine);
    // The named method of this behaviour, with `value` as its one argument
    // (none when null).
    Coroutine* StartCoroutineNamed(covane::String* methodName, covane::Object* value);
    Coroutine* StartCoroutineNamedNoValue(covane::String* methodName) { return StartCoroutineNamed(methodName, nullptr); }
    void StopCoroutine(covane::String* methodName);
    void StopCoroutineEnumerator(EnumeratorReference* routine) { StopCoroutineViaEnumerator_Auto(routine); }
    void StopCoroutineViaEnumerator_Auto(EnumeratorReference* routine);
    void StopCoroutineHandle(Coroutine* routine) { StopCoroutine_Auto(routine); }
    void StopCoroutine_Auto(Coroutine* routine);
    void StopAllCoroutines();
    bool get_useGUILayout();
    void set_useGUILayout(bool value);
    // Debug.Log: at log type Log.
    static void print(covane::Object* message);
};

// Base of every script data object. CreateInstance is the way to make one;
// an object made with new gets its engine object from the constructor, with
// a warning. Constructors of derived classes call Construct first.
struct ScriptableObject : Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.ScriptableObject";

    // The script constructor: binds an engine object unless the engine made
    // this instance (then it is bound already).
    void Construct() { Internal_CreateScriptableObject(this); }
    static void Internal_CreateScriptableObject(ScriptableObject* self);
    // A new instance of the named script class, or null (the reason logged).
    static ScriptableObject* CreateInstance(covane::String* className);
    // A new instance of the script type, awoken; null when the type has none.
    static ScriptableObject* CreateInstanceFromType(covane::TypeObject* type);
    static ScriptableObject* CreateInstanceOfType(covane::TypeObject* type) { return CreateInstanceFromType(type); }
    // The generic form: an instance of T's class, cast to T (an instance of
    // another class raises InvalidCastException naming both).
    template<class T>
    static T* CreateInstance()
    {
        return ScriptCast<T>(CreateInstanceOfType(TypeOf<T>()));
    }
};

// Base of the animator's state behaviours. Its fourteen messages (the five
// state messages with three or four parameters, the two state-machine
// messages with two or three) are empty overridable rows: the animator finds
// a subclass's overrides by name.
struct StateMachineBehaviour : ScriptableObject
{
    static constexpr const char* kScriptTypeName = "KemraEngine.StateMachineBehaviour";
};
}

COVANE_SCRIPT_TYPE_NAME(KemraEngine::SendMessageOptions, "KemraEngine.SendMessageOptions")
