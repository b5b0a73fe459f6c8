#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Platform/ScriptRuntime/ScriptString.h"

// The core library ("mscorlib.dll"): the base classes the engine and the
// scripts use, with the layouts native code reads. Its classes register
// themselves in CoreLibrary.cpp.
namespace covane
{
struct Method;

// Hands a native function the invocation's arguments (one pointer per
// parameter, as for an invoker) in the function's own form.
typedef void (*NativeDelegateCall)(void* function, void** args);

struct Delegate : Object
{
    Object* m_Target;
    void* m_Method;      // const Method*; a native delegate's: its class's Invoke
    Delegate* m_Prev;    // the earlier delegates of a combined one
    // A delegate over a native function (a plug-in's or the engine's): the
    // function and its call; both null for a script method.
    void* m_NativeFunction;
    void* m_NativeCall;  // NativeDelegateCall
    static constexpr const char* kScriptTypeName = "System.Delegate";
};

struct UnhandledExceptionEventArgs : Object
{
    Object* m_Exception;
    bool m_IsTerminating;
    static constexpr const char* kScriptTypeName = "System.UnhandledExceptionEventArgs";
    Object* get_ExceptionObject() { return m_Exception; }
    bool get_IsTerminating() { return m_IsTerminating; }
};

struct AppDomain : Object
{
    String* friendlyName;
    Delegate* unhandledException;
    static constexpr const char* kScriptTypeName = "System.AppDomain";
    static AppDomain* get_CurrentDomain();
    String* get_FriendlyName() { return friendlyName; }
    void add_UnhandledException(Delegate* handler);
    void remove_UnhandledException(Delegate* handler);
};

// System.Type: the reflection object of one class.
struct TypeObject : Object
{
    void* m_Klass;  // Class*
    static constexpr const char* kScriptTypeName = "System.Type";
};

// List`1: a static field first, then _items, _size, _version.
struct ListObject : Object
{
    Array* _items;
    int32_t _size;
    int32_t _version;
    static Array* _emptyArray;
};

struct DictionaryObject : Object
{
    Array* _keys;
    Array* _values;
    int32_t _count;
    int32_t _version;
    // From 8 entries on, the hash index of the keys (entry index + 1, 0 for
    // a free slot); null below, where the keys are searched in order.
    Array* _buckets;
    // String keys compare ordinally with case folded (the comparer
    // StringComparer.OrdinalIgnoreCase); set before the first entry.
    bool _ignoreCase;
};

// A delegate of class `delegateClass` (deriving from System.Delegate) that
// calls `method` on `target` (null for static methods). Null when refused.
Delegate* DelegateNew(Class* delegateClass, Object* target, const Method* method);
// A delegate of class `delegateClass` over a native function. Invoking it
// passes arrays as the address of their first element (null for null) and
// values by value; a parameter of any other reference type cannot be
// passed, so invoking it raises NotSupportedException "Cannot marshal type
// '<type>'.". `arrayParams` has bit i set for each parameter i the function
// takes as a pointer; null when that does not match the class's Invoke. The
// function answers nothing: a result-returning delegate's native link
// answers null.
Delegate* DelegateNewNative(Class* delegateClass, void* function, NativeDelegateCall call, int32_t paramCount,
    uint32_t arrayParams);

namespace detail
{
template<class Param>
Param NativeArgument(void* arg)
{
    if constexpr (std::is_pointer_v<Param>)
        return arg == nullptr ? nullptr : reinterpret_cast<Param>(ArrayElements(static_cast<Array*>(arg)));
    else
        return *static_cast<Param*>(arg);
}

template<class... Params, size_t... I>
void CallNative(void* function, [[maybe_unused]] void** args, std::index_sequence<I...>)
{
    reinterpret_cast<void (*)(Params...)>(function)(NativeArgument<Params>(args[I])...);
}

template<class... Params>
void CallNative(void* function, void** args)
{
    CallNative<Params...>(function, args, std::index_sequence_for<Params...>{});
}

template<class... Params, size_t... I>
constexpr uint32_t PointerParamBits(std::index_sequence<I...>)
{
    return ((std::is_pointer_v<Params> ? 1u << I : 0u) | ... | 0u);
}
}

// The same for a typed function: pointer parameters receive arrays, the
// others values (records trivially copied).
template<class... Params>
Delegate* DelegateNewNative(Class* delegateClass, void (*function)(Params...))
{
    static_assert(sizeof...(Params) <= 32, "one bit per parameter");
    static_assert((std::is_trivially_copyable_v<Params> && ...), "values pass by copy");
    return DelegateNewNative(delegateClass, reinterpret_cast<void*>(function), &detail::CallNative<Params...>,
        int32_t(sizeof...(Params)), detail::PointerParamBits<Params...>(std::index_sequence_for<Params...>{}));
}

// `a` followed by `b` (a new delegate); either may be null.
Delegate* DelegateCombine(Delegate* a, Delegate* b);
// `a` without the last delegate equal to `b` (same target and method).
Delegate* DelegateRemove(Delegate* a, Delegate* b);
// Calls every delegate of the chain, oldest first, until one throws; answers the last result.
Object* DelegateInvoke(Delegate* d, void** args, int32_t argCount, Object** exception);

// Raises the domain's unhandled-exception event with `exception`. A handler
// that throws is reported on the console and dropped; the others still run.
// Answers the number of handlers called.
int32_t RaiseUnhandledException(AppDomain* domain, Object* exception);

// The System.Type object of a class (made once, kept by a handle); null for null.
Object* ClassGetReflectionType(Class* klass);
// The class behind a System.Type object; null for null or another object.
Class* ClassFromReflectionType(Object* typeObject);

// A new empty List`1 instance object (`listClass` an instantiation of List`1).
ListObject* ListNew(Class* listClass);
// The same with room for `capacity` elements, so that filling it up to that
// many does not grow its storage.
ListObject* ListNewWithCapacity(Class* listClass, int32_t capacity);
// Appends the value at `value` (for reference elements: the address of the reference).
bool ListAdd(ListObject* list, const void* value);
void* ListElementAddress(ListObject* list, int32_t index);
// List`1.Clear: no elements (their slots zeroed), the version one further.
void ListClear(ListObject* list);
// Removes the element at `index`, moving the later ones down; an index
// outside the list raises ArgumentOutOfRangeException.
void ListRemoveAt(ListObject* list, int32_t index);

// Puts the value at `value` at `index`, moving the later ones up; an index
// beyond the count raises ArgumentOutOfRangeException.
void ListInsert(ListObject* list, int32_t index, const void* value);
// The index of the first element equal to the value at `value` (value
// bytes; references by identity, strings by text), or -1.
int32_t ListIndexOf(ListObject* list, const void* value);

// Dictionary`2 keeps its entries in the order they were added, so native
// code may walk `_keys` and `_values` from 0 to `_count`.
// The index of `key` (the address of the key value, of the reference for
// reference keys), or -1.
int32_t DictionaryFind(DictionaryObject* dictionary, const void* key);
// Adds an entry; a null reference key raises ArgumentNullException, a key
// already present ArgumentException.
void DictionaryAdd(DictionaryObject* dictionary, const void* key, const void* value);
// Removes the entry at `index`, keeping the others in the order they were added.
void DictionaryRemoveAt(DictionaryObject* dictionary, int32_t index);
}
