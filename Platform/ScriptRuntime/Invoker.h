#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"

// Invoker thunks generated from C++ functions, and the method rows that use
// them. A thunk unpacks the argument pointer array by the C++ parameter
// types, pushes a stack frame, calls the function and boxes a value result:
//   COVANE_METHOD(Node, SetValue, kMethodPublic)
//   COVANE_METHOD_NAMED("Add", &Node::AddInt, kMethodPublic)   // overloads
namespace covane
{
namespace detail
{
template<class A>
A ArgumentFrom(void* pointer)
{
    if constexpr (std::is_reference_v<A>)
        return *static_cast<std::remove_reference_t<A>*>(pointer);
    else if constexpr (std::is_pointer_v<A> && !std::is_void_v<std::remove_pointer_t<A>>)
        return static_cast<A>(pointer);
    else
        return *static_cast<A*>(pointer);
}

// Class of a C++ result type, found once.
template<class R>
Class* ResultClass()
{
    static Class* klass = ClassFromFullName(ScriptTypeName<R>::value);
    return klass;
}

template<class R, class Call>
Object* CallAndBox(Call&& call)
{
    if constexpr (std::is_void_v<R>)
    {
        call();
        return nullptr;
    }
    else if constexpr (std::is_pointer_v<R> && std::is_base_of_v<Object, std::remove_pointer_t<R>>)
    {
        return call();
    }
    else
    {
        R result = call();
        return BoxValue(ResultClass<R>(), &result);
    }
}

// A result the thunk boxes: a value type, not void and not an object.
template<class R>
constexpr bool kBoxedResult = !std::is_void_v<R> && !(std::is_pointer_v<R> && std::is_base_of_v<Object, std::remove_pointer_t<R>>);

template<auto Fn>
struct FunctionTraits;

template<class R, class... A, R (*Fn)(A...)>
struct FunctionTraits<Fn>
{
    using Result = R;
    static constexpr bool kStatic = true;
    static constexpr const char* kReturn = ScriptTypeName<R>::value;
    static constexpr const char* kParams[sizeof...(A) + 1] = {nullptr, ScriptTypeName<A>::value...};
    static constexpr int32_t kCount = sizeof...(A);

    template<size_t... I>
    static Object* Call(void** args, std::index_sequence<I...>)
    {
        return CallAndBox<R>([&]() -> R { return Fn(ArgumentFrom<A>(args[I])...); });
    }
    static Object* Thunk(const Method* method, Object*, void** args)
    {
        FrameScope frame(method);
        return Call(args, std::index_sequence_for<A...>());
    }
    template<size_t... I>
    static void CallInto(void** args, void* result, std::index_sequence<I...>)
    {
        new (result) std::remove_cv_t<std::remove_reference_t<R>>(Fn(ArgumentFrom<A>(args[I])...));
    }
    static void ValueThunk(const Method* method, Object*, void** args, void* result)
    {
        FrameScope frame(method);
        CallInto(args, result, std::index_sequence_for<A...>());
    }
};

template<class C, class R, class... A, R (C::*Fn)(A...)>
struct FunctionTraits<Fn>
{
    using Result = R;
    static constexpr bool kStatic = false;
    static constexpr const char* kReturn = ScriptTypeName<R>::value;
    static constexpr const char* kParams[sizeof...(A) + 1] = {nullptr, ScriptTypeName<A>::value...};
    static constexpr int32_t kCount = sizeof...(A);

    template<size_t... I>
    static Object* Call(C* self, void** args, std::index_sequence<I...>)
    {
        return CallAndBox<R>([&]() -> R { return (self->*Fn)(ArgumentFrom<A>(args[I])...); });
    }
    static Object* Thunk(const Method* method, Object* target, void** args)
    {
        FrameScope frame(method);
        return Call(static_cast<C*>(target), args, std::index_sequence_for<A...>());
    }
    template<size_t... I>
    static void CallInto(C* self, void** args, void* result, std::index_sequence<I...>)
    {
        new (result) std::remove_cv_t<std::remove_reference_t<R>>((self->*Fn)(ArgumentFrom<A>(args[I])...));
    }
    static void ValueThunk(const Method* method, Object* target, void** args, void* result)
    {
        FrameScope frame(method);
        CallInto(static_cast<C*>(target), args, result, std::index_sequence_for<A...>());
    }
};
}

// A method row from a C++ function (static function or member function).
template<auto Fn>
constexpr MethodDef MakeMethod(const char* name, uint32_t flags, const char* attributes = nullptr)
{
    using Traits = detail::FunctionTraits<Fn>;
    ValueInvoker valueInvoker = nullptr;
    if constexpr (detail::kBoxedResult<typename Traits::Result>)
        valueInvoker = &Traits::ValueThunk;
    return MethodDef{name, Traits::kReturn, Traits::kParams + 1, Traits::kCount,
        flags | (Traits::kStatic ? kMethodStatic : 0u), &Traits::Thunk, attributes, valueInvoker};
}
}

#define COVANE_METHOD(Type, member, flags) ::covane::MakeMethod<&Type::member>(#member, flags)
#define COVANE_METHOD_NAMED(name, function, flags) ::covane::MakeMethod<function>(name, flags)
// A method row with its own invoker and script types (generic classes).
#define COVANE_METHOD_RAW(name, invoker, returnType, params, flags) \
    ::covane::MethodDef{ name, returnType, params, static_cast<int32_t>(sizeof(params) / sizeof(params[0])), flags, invoker, nullptr }
#define COVANE_METHOD_RAW0(name, invoker, returnType, flags) \
    ::covane::MethodDef{ name, returnType, nullptr, 0, flags, invoker, nullptr }
// Declared without a body: invoking it throws NotImplementedException.
#define COVANE_METHOD_DECLARED0(name, returnType, flags) \
    ::covane::MethodDef{ name, returnType, nullptr, 0, flags, nullptr, nullptr }
