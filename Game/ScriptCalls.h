#pragma once

#include <cstring>
#include <type_traits>

#include "Game/GameAssembly.h"
#include "Platform/ScriptRuntime/Coroutine.h"
#include "ScriptAPI/core/Coroutines.h"

// What game scripts do through the runtime rather than through C++: calls
// that dispatch on the object's script class (a subclass's override of a
// kMethodVirtual row wins), coroutines started on a behaviour, the engine's
// wait instructions, and the null-reference failure script code raises.
namespace Game
{
[[noreturn]] void RaiseNullReference();

// The method `name` with `paramCount` parameters of the script class
// `classFullName` (its bases searched); raises MissingMethodException when
// there is none. Callers keep the result in a static.
const covane::Method* FindScriptMethod(const char* classFullName, const char* name, int32_t paramCount);

// The object in the static `Instance` field of the script class
// `classFullName`, for a screen that the game reaches by its class's name:
// null when the class, its field or the object is missing.
covane::Object* InstanceOfClass(const char* classFullName);

// Calls `declared` on `target` through the target's class: the nearest
// override runs. A null target raises NullReferenceException; what the
// method raises reaches the caller.
covane::Object* CallVirtual(covane::Object* target, const covane::Method* declared, void** args);

// The override of `declared` that CallVirtual runs on `target`, after the
// same checks (a null target, a method without a body).
const covane::Method* OverrideToCall(covane::Object* target, const covane::Method* declared);

// What `declared` answers on `target`, called as CallVirtual calls it, as the
// value of type T the method returns. An override made from a C++ function
// writes its result here directly: a slot asked every frame leaves no box for
// the collector. Any other override's boxed result is unboxed.
template<class T>
T CallVirtualValue(covane::Object* target, const covane::Method* declared, void** args)
{
    static_assert(std::is_trivially_copyable_v<T>, "a value result is copied out of its storage");
    const covane::Method* actual = OverrideToCall(target, declared);
    T result;
    if (actual->valueInvoker != nullptr)
    {
        actual->valueInvoker(actual, target, args, &result);
        return result;
    }
    std::memcpy(&result, covane::UnboxValue(actual->invoker(actual, target, args)), sizeof(T));
    return result;
}

// The override of `declared` for the target's class, remembered for the
// last class asked so that a kit that calls one slot on many widgets of one
// class looks it up once.
struct VirtualCache
{
    covane::Class* klass = nullptr;
    const covane::Method* method = nullptr;
};
inline const covane::Method* ResolveVirtual(covane::Object* target, const covane::Method* declared, VirtualCache& cache)
{
    if (target->m_Class != cache.klass)
    {
        cache.method = covane::MethodGetVirtual(target, declared);
        cache.klass = target->m_Class;
    }
    return cache.method;
}

// Starts `routine` on `owner` as the engine's StartCoroutine does: its first
// step runs now; the engine resumes it after what it yields.
KemraEngine::Coroutine* StartCoroutine(KemraEngine::MonoBehaviour* owner, covane::CoroutineEnumerator* routine);

// New wait instructions: `seconds` of game time; the end of this frame.
KemraEngine::WaitForSeconds* WaitSeconds(float seconds);
KemraEngine::WaitForEndOfFrame* WaitEndOfFrame();

// The engine's live-object test (a destroyed object counts as missing).
inline bool IsLive(KemraEngine::Object* object)
{
    return KemraEngine::Object::op_Implicit(object);
}
template<class T>
bool IsLive(const KemraEngine::Ref<T>& object)
{
    return static_cast<bool>(object);
}

// `object` when it is live; otherwise the null-reference failure script code
// raises on using it.
template<class T>
T* LiveOrRaise(T* object)
{
    if (!IsLive(object))
        RaiseNullReference();
    return object;
}

// `value` boxed as its script value type (System.Boolean, System.Single,
// KemraEngine.Vector2, ...), as a message argument travels.
template<class T>
covane::Object* Box(T value)
{
    static covane::Class* klass = covane::ClassFromFullName(covane::ScriptTypeName<T>::value);
    return covane::BoxValue(klass, &value);
}

// Writes a line to the engine's debug log (a missing scene part is logged,
// not raised).
void LogDebug(const char* text);
}
