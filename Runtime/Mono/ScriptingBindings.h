#pragma once

#include <atomic>

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObject.h"

// What every native implementation of a script member uses: its entry in the
// internal-call registry, the slot through which the script side finds it,
// and the conversions of script-side objects.
//
// Registered name: "KemraEngine.Component::get_transform". Requested name
// (as the script side asks): the registered name with its parameter types,
// "KemraEngine.Time::get_deltaTime()". The registry answers the whole
// requested text, else the text before its first "(".

// Enters a native under its registered name, with its C++ type; a second
// registration replaces the first.
template<class F>
void RegisterInternalCall(const char* name, F* function)
{
    covane::RegisterInternalCallTyped(name, function);
}
// Enters a name the script side declares whose native is not written yet.
void RegisterInternalCallDeclared(const char* name);

// Resolves `requestedName` for a slot of C++ type `signature`: the function,
// or a raised script exception: MissingMethodException with the requested
// name when nothing is registered, NotImplementedException "<name> has no
// native implementation yet" for a declared name, InvalidCastException
// naming both types when the registered function has another type.
covane::InternalCallFunction ResolveInternalCallForSlot(const char* requestedName, const char* signature);

// A native function whose requested name is given at the call, found on its
// first successful call and kept (script members declare theirs with
// KEMRA_INTERNAL_CALL below, which needs no test per call). A failed
// resolution raises (see above) and leaves the slot empty, so the next call
// asks again.
// Thread safety: the slot is an atomic; two first calls may both resolve.
template<class F>
class InternalCallSlot
{
public:
    F* Get(const char* requestedName)
    {
        F* function = m_Function.load(std::memory_order_acquire);
        if (function != nullptr)
            return function;
        function = reinterpret_cast<F*>(
            ResolveInternalCallForSlot(requestedName, covane::InternalCallSignatureText<F*>()));
        m_Function.store(function, std::memory_order_release);
        return function;
    }
    bool IsFilled() const { return m_Function.load(std::memory_order_acquire) != nullptr; }

private:
    std::atomic<F*> m_Function{nullptr};
};

// One script member's native function, for a member whose requested name is
// known where it is declared: `Name` is a type whose call gives that name (see
// KEMRA_INTERNAL_CALL). The function pointer starts at a stub of this
// member's own, which resolves the name, fills the pointer and makes the
// call, so a call through a filled one is a load and an indirect call with
// no test. A failed resolution raises as InternalCallSlot's does and leaves
// the stub in place, so the next call asks again.
// Thread safety: the pointer is an atomic; two first calls may both resolve.
template<class F, class Name>
class BoundInternalCall;

template<class R, class... Args, class Name>
class BoundInternalCall<R(Args...), Name>
{
public:
    using Function = R (*)(Args...);

    static Function Get() { return s_Function.load(std::memory_order_acquire); }
    static bool IsFilled() { return Get() != &ResolveAndCall; }

private:
    static R ResolveAndCall(Args... args)
    {
        Function function = reinterpret_cast<Function>(
            ResolveInternalCallForSlot(Name{}(), covane::InternalCallSignatureText<R (*)(Args...)>()));
        s_Function.store(function, std::memory_order_release);
        return function(static_cast<Args>(args)...);
    }

    static inline constinit std::atomic<Function> s_Function{&ResolveAndCall};
};

// The native function of the script member requested as `requestedName` (a
// string literal), of the C++ type that follows it: each use is a member's
// own slot, resolved on its first call.
#define KEMRA_INTERNAL_CALL(requestedName, ...) \
    (::BoundInternalCall<__VA_ARGS__, decltype([] { return requestedName; })>::Get())

// The native object of type T behind an engine script object passed by
// reference; a null reference or a null native pointer raises
// NullReferenceException with an empty message.
template<class T>
T* ScriptingObjectToNative(ScriptingObjectPtr const& reference)
{
    void* native = ScriptingObjectGetCachedPtr(reference);
    if (native == nullptr)
        RaiseNullException(reference);
    return static_cast<T*>(native);
}

// The first field after a script object's header: where a wrapper of a
// native record (a playable, a culling group, a curve) keeps its address.
// `object` must not be null.
template<class T>
T*& ScriptingObjectRecordField(ScriptingObjectPtr object)
{
    return *reinterpret_cast<T**>(reinterpret_cast<char*>(object) + covane::kObjectHeaderSize);
}

// The script object of a native record that keeps a strong handle to it in
// `recordHandle`: the live one, else a new unconstructed object of `klass`
// holding the record's address in its first field. Null for a null record.
ScriptingObjectPtr GetOrCreateScriptWrapper(void* record, ScriptingGCHandle& recordHandle, ScriptingClassPtr klass);

// A new System.String array with one script string per engine string.
ScriptingArrayPtr StringVectorToScriptingArray(const EngineStringArray& strings);

// The tag number of a script string (the tag manager's answer for its text);
// raises NullReferenceException for null and the engine's script exception
// for a name that is not defined.
int StringToTagFromScript(ScriptingStringPtr name);
