#include "Platform/ScriptRuntime/Invoke.h"

#include <cstring>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Platform/ScriptRuntime/TypeInitializer.h"
#include "Runtime/Core/StringUtilities.h"

namespace covane
{
namespace
{
constexpr int32_t kMaxParameters = 32;

constexpr uint32_t TypeBit(TypeKind kind)
{
    return 1u << kind;
}

// The element types each value kind fills, one bit per type kind; 0 for the
// kinds told by the parameter's class.
constexpr uint32_t kValueKindTypes[] = {
    TypeBit(kTypeBoolean),               // kArgBoolean
    TypeBit(kTypeI4) | TypeBit(kTypeU4), // kArgInt
    TypeBit(kTypeR4),                    // kArgFloat
    0, 0, 0, 0, 0,                       // string, object, struct, array, enum
    TypeBit(kTypeI8) | TypeBit(kTypeU8), // kArgLong
    TypeBit(kTypeI) | TypeBit(kTypeU),   // kArgIntPtr
};
static_assert(sizeof(kValueKindTypes) / sizeof(kValueKindTypes[0]) == kArgIntPtr + 1, "one entry per kind");

// Inline: this runs for every argument of every call. Value kinds are told
// by the parameter's own element type, without reaching for its class.
[[gnu::always_inline]] inline bool KindFits(int32_t kind, const Type* param, void* arg)
{
    const uint32_t valueTypes = uint32_t(kind) <= uint32_t(kArgIntPtr) ? kValueKindTypes[kind] : 0;
    if (valueTypes != 0)
        return arg != nullptr && !param->byRef && uint32_t(param->kind) < 32u &&
            ((valueTypes >> param->kind) & 1u) != 0;
    const Class* klass = param->klass;
    if (klass == nullptr)
        return false;
    switch (kind)
    {
        case kArgEnum:
            return arg != nullptr && !param->byRef &&
                (klass->isEnum || param->kind == kTypeI4 || param->kind == kTypeU4);
        case kArgStruct: return arg != nullptr && (param->byRef || (klass->isValueType && !klass->isEnum));
        case kArgString:
        case kArgObject:
        case kArgArray:
            // A reference fills a reference parameter it is an instance of;
            // System.Object and the object's own class need no walk of the bases.
            return !param->byRef && !klass->isValueType &&
                (arg == nullptr || klass->kind == kTypeObject || static_cast<Object*>(arg)->m_Class == klass ||
                    ObjectIsInstanceOf(static_cast<Object*>(arg), const_cast<Class*>(klass)));
        default: return false;
    }
}

[[gnu::always_inline]] inline bool ArgumentFits(const Method* method, int32_t i, void** args, const int32_t* kinds)
{
    return kinds != nullptr ? KindFits(kinds[i], method->params[i], args[i])
        // Without kinds only the null pointer of a value parameter can be told apart.
        : (args[i] != nullptr || (!method->params[i]->byRef && !method->params[i]->klass->isValueType));
}

// Finds what the call breaks and raises it; reached only once the quick
// test below has failed, so its text formatting stays out of every good call.
[[noreturn, gnu::noinline, gnu::cold]] void RaiseBadCall(
    const Method* method, Object* target, void** args, int32_t argCount, const int32_t* kinds)
{
    int32_t params = method->ParamCount();
    if (argCount < params || (params > 0 && args == nullptr))
        RaiseNew("System", "ArgumentException",
            FormatString("%s takes %d arguments, %d given", MethodGetFullName(method).c_str(), params, argCount).c_str());
    if (!method->IsStatic())
    {
        if (target == nullptr)
            RaiseNew("System", "NullReferenceException",
                FormatString("%s called without an object", MethodGetFullName(method).c_str()).c_str());
        if (target->m_Class != method->klass && !ObjectIsInstanceOf(target, method->klass))
            RaiseNew("System", "ArgumentException",
                FormatString("%s called on an object of class %s", MethodGetFullName(method).c_str(),
                    target->m_Class->fullName.c_str()).c_str());
    }
    for (int32_t i = 0; i < params; ++i)
    {
        if (!ArgumentFits(method, i, args, kinds))
            RaiseNew("System", "ArgumentException",
                FormatString("Argument %d of %s does not fit parameter type %.*s", i,
                    MethodGetFullName(method).c_str(), static_cast<int>(TypeGetName(method->params[i]).size()),
                    TypeGetName(method->params[i]).data()).c_str());
    }
    // The quick test and this walk ask the same questions.
    RaiseNew("System", "ArgumentException",
        FormatString("%s was called with arguments that do not fit", MethodGetFullName(method).c_str()).c_str());
}

[[noreturn, gnu::noinline, gnu::cold]] void RaiseNotImplemented(const Method* method)
{
    RaiseNew("System", "NotImplementedException",
        FormatString("%s is not implemented", MethodGetFullName(method).c_str()).c_str());
}

// The kinds whose fit to a parameter is told by the parameter alone and a
// non-null argument; a reference kind also asks the argument's class.
constexpr uint32_t kReferenceKinds = (1u << kArgString) | (1u << kArgObject) | (1u << kArgArray);

// Per parameter, 16 bits: bit k set when kind k can fill it (for a value
// kind: with any non-null argument; for a reference kind: with null or an
// instance of the parameter's class), and bit 14 when that class is
// System.Object, so any reference fills it. The first four parameters
// are kept in one word, with bit 63 marking the word as made.
constexpr int32_t kFitParams = 4;
constexpr uint64_t kFitMade = uint64_t(1) << 63;
constexpr uint32_t kFitAnyReference = 1u << 14;

uint32_t ParameterFit(const Type* param)
{
    uint32_t fit = 0;
    for (int32_t kind = 0; kind <= kArgIntPtr; ++kind)
    {
        // KindFits with a stand-in argument of the parameter's own class
        // (the reference kinds) or any non-null value (the rest).
        const bool reference = ((kReferenceKinds >> kind) & 1u) != 0;
        const Class* klass = param->klass;
        const bool fits = reference
            ? klass != nullptr && !param->byRef && !klass->isValueType
            : KindFits(kind, param, const_cast<Type*>(param));
        if (fits)
            fit |= 1u << kind;
    }
    if (param->klass != nullptr && param->klass->kind == kTypeObject)
        fit |= kFitAnyReference;
    return fit;
}

uint64_t MakeArgumentFits(const Method* method)
{
    uint64_t fits = kFitMade;
    const int32_t params = method->ParamCount() < kFitParams ? method->ParamCount() : kFitParams;
    for (int32_t i = 0; i < params; ++i)
        fits |= uint64_t(ParameterFit(method->params[i])) << (16 * i);
    __atomic_store_n(&method->argumentKindsFit, fits, __ATOMIC_RELAXED);
    return fits;
}

enum class RecordedFit
{
    kFits,
    kRefused,
    kOtherClass,  // a reference of another class than the parameter's: a subclass passes the bases' walk
};

// Argument i against parameter i by the method's record of the kinds its
// first parameters take (`fits`): a shift and a test, no walk of its type.
[[gnu::always_inline]] inline RecordedFit FitByRecord(
    const Method* method, uint64_t fits, int32_t i, void** args, const int32_t* kinds)
{
    const uint32_t fit = uint32_t(fits >> (16 * i)) & 0xffffu;
    const int32_t kind = kinds[i];
    if (uint32_t(kind) > uint32_t(kArgIntPtr) || ((fit >> kind) & 1u) == 0)
        return RecordedFit::kRefused;
    const Object* arg = static_cast<const Object*>(args[i]);
    if (((kReferenceKinds >> kind) & 1u) == 0)
        return arg == nullptr ? RecordedFit::kRefused : RecordedFit::kFits;
    if (arg != nullptr && (fit & kFitAnyReference) == 0 && arg->m_Class != method->params[i]->klass)
        return RecordedFit::kOtherClass;
    return RecordedFit::kFits;
}

// True when the arguments fill the parameters and the target suits the
// method: the good call's whole test, inline in each invoke. The first
// parameters are told by the method's record of the kinds they take: a
// shift and a test per argument, not a walk through its type and class.
[[gnu::always_inline]] inline bool CallFits(
    const Method* method, Object* target, void** args, int32_t argCount, const int32_t* kinds)
{
    const int32_t params = method->ParamCount();
    if (argCount < params || (params > 0 && args == nullptr))
        return false;
    if (!method->IsStatic() &&
        (target == nullptr || (target->m_Class != method->klass && !ObjectIsInstanceOf(target, method->klass))))
        return false;
    int32_t i = 0;
    if (kinds != nullptr && params > 0)
    {
        uint64_t fits = __atomic_load_n(&method->argumentKindsFit, __ATOMIC_RELAXED);
        if (fits == 0) [[unlikely]]
            fits = MakeArgumentFits(method);
        const int32_t quick = params < kFitParams ? params : kFitParams;
        for (; i < quick; ++i)
        {
            const RecordedFit fit = FitByRecord(method, fits, i, args, kinds);
            if (fit == RecordedFit::kRefused ||
                (fit == RecordedFit::kOtherClass && !ObjectIsInstanceOf(static_cast<Object*>(args[i]), method->params[i]->klass)))
                return false;
        }
    }
    for (; i < params; ++i)
    {
        if (!ArgumentFits(method, i, args, kinds))
            return false;
    }
    return true;
}

// Checks the call, raising what it breaks, runs a static method's type
// initialiser and calls the body (the override for the target's class).
[[gnu::always_inline]] inline Object* CallChecked(
    const Method* method, Object* target, void** args, int32_t argCount, const int32_t* kinds)
{
    if (!CallFits(method, target, args, argCount, kinds)) [[unlikely]]
        RaiseBadCall(method, target, args, argCount, kinds);
    // A static method's call is a use of its class.
    if (method->IsStatic())
        ClassRunTypeInitializer(method->klass);
    const Method* actual = (method->flags & kMethodVirtual) == 0 ? method : MethodGetVirtual(target, method);
    if (actual->invoker == nullptr) [[unlikely]]
        RaiseNotImplemented(actual);
    return actual->invoker(actual, target, args);
}

// The usual call, told inline (the target, then the arguments) without a
// walk of the parameter types or a call out: a method with a body that is not virtual, on an object of its
// own class (or a static method whose class has been initialised), its
// first four parameters filled by arguments whose kinds the method's
// record takes (a reference of the parameter's own class, or any for
// System.Object). False sends the call through the full test, which walks
// the bases, decides and raises; nothing here throws, and the quick test
// only lets by calls the full one would let by too.
[[gnu::always_inline]] inline bool QuickTargetFits(const Method* method, Object* target)
{
    const uint32_t flags = method->flags;
    if ((flags & kMethodVirtual) != 0 || method->invoker == nullptr)
        return false;
    if ((flags & kMethodStatic) != 0)
    {
        const Class* klass = method->klass;
        return klass == nullptr || klass->typeInitState.load(std::memory_order_acquire) == kTypeInitDone;
    }
    return target != nullptr && target->m_Class == method->klass;
}

// Per kind: its bit in a parameter's fit, and whether the argument's class
// is asked as well. Tables rather than shifts by the kind, and the record
// read where each argument is told, so the quick test keeps to the few
// registers the arguments leave free: they stay where they arrived, ready
// for the body or the full test, and the invoke saves none of them.
constexpr uint64_t kKindBits[] = {1u << 0, 1u << 1, 1u << 2, 1u << 3, 1u << 4, 1u << 5, 1u << 6, 1u << 7, 1u << 8,
    1u << 9};
constexpr bool IsReferenceKind(int32_t kind)
{
    return ((kReferenceKinds >> kind) & 1u) != 0;
}
constexpr bool kKindIsReference[] = {IsReferenceKind(0), IsReferenceKind(1), IsReferenceKind(2), IsReferenceKind(3),
    IsReferenceKind(4), IsReferenceKind(5), IsReferenceKind(6), IsReferenceKind(7), IsReferenceKind(8),
    IsReferenceKind(9)};
static_assert(sizeof(kKindBits) / sizeof(kKindBits[0]) == kArgIntPtr + 1, "one bit per kind");
static_assert(sizeof(kKindIsReference) == kArgIntPtr + 1, "one entry per kind");

// FitByRecord's answer for kFits (argument i against its parameter, by the
// method's made record), told without a call or a variable shift.
template<int32_t i>
[[gnu::always_inline]] inline bool QuickArgumentFits(const Method* method, void** args, const int32_t* kinds)
{
    const uint32_t kind = uint32_t(kinds[i]);
    if (kind > uint32_t(kArgIntPtr))
        return false;
    const uint64_t fits = __atomic_load_n(&method->argumentKindsFit, __ATOMIC_RELAXED);
    if ((fits & (kKindBits[kind] << (16 * i))) == 0)
        return false;
    const Object* arg = static_cast<const Object*>(args[i]);
    if (!kKindIsReference[kind])
        return arg != nullptr;
    return arg == nullptr || (fits & (uint64_t(kFitAnyReference) << (16 * i))) != 0 ||
        arg->m_Class == method->params[i]->klass;
}

// The arguments of a method of up to four parameters against its record;
// false (the full test decides) for more, for a record not yet made, and
// for a list shorter than the parameters.
[[gnu::always_inline]] inline bool QuickArgumentsFit(
    const Method* method, int32_t params, void** args, int32_t argCount, const int32_t* kinds)
{
    if (params == 0)
        return argCount >= 0;
    if (argCount < params || args == nullptr || kinds == nullptr ||
        __atomic_load_n(&method->argumentKindsFit, __ATOMIC_RELAXED) == 0)
        return false;
    // Highest parameter first, falling through to the first: the count is
    // not needed past the jump.
    switch (params)
    {
        case 4:
            if (!QuickArgumentFits<3>(method, args, kinds))
                return false;
            [[fallthrough]];
        case 3:
            if (!QuickArgumentFits<2>(method, args, kinds))
                return false;
            [[fallthrough]];
        case 2:
            if (!QuickArgumentFits<1>(method, args, kinds))
                return false;
            [[fallthrough]];
        case 1: return QuickArgumentFits<0>(method, args, kinds);
        default: return false;
    }
}

// The body of a call that passed the quick test, in a frame of its own
// with the catch: the test before it then needs no registers saved.
[[gnu::noinline]] Object* CallBody(const Method* method, Object* target, void** args, Object** exception)
{
    try
    {
        return method->invoker(method, target, args);
    }
    catch (...)
    {
        Exception* thrown = ExceptionFromCurrent();
        if (exception != nullptr)
            *exception = thrown;
        return nullptr;
    }
}

// Every other call: whether calls are allowed at all (logged when not),
// then the full test, the type initialiser, the override.
[[gnu::noinline]] Object* InvokeFullyChecked(const Method* method, Object* target, void** args, int32_t argCount,
    const int32_t* kinds, Object** exception)
{
    if (!CheckCallAllowed("invoke"))
        return nullptr;
    try
    {
        return CallChecked(method, target, args, argCount, kinds);
    }
    catch (...)
    {
        Exception* thrown = ExceptionFromCurrent();
        if (exception != nullptr)
            *exception = thrown;
        return nullptr;
    }
}
}

Object* RuntimeInvoke(const Method* method, Object* target, void** args, int32_t argCount, const int32_t* kinds,
    Object** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (method == nullptr)
        return nullptr;
    // The usual call keeps to a few registers and makes no call but the
    // body's: a refusal and the full test sit behind a call of their own.
    const bool allowed = detail::CallingThreadAttachedFast() && detail::g_Running.load(std::memory_order_acquire);
    if (allowed && QuickTargetFits(method, target) &&
        QuickArgumentsFit(method, method->ParamCount(), args, argCount, kinds)) [[likely]]
        return CallBody(method, target, args, exception);
    return InvokeFullyChecked(method, target, args, argCount, kinds, exception);
}

Object* RuntimeInvokeConverted(const Method* method, Object* target, Object** args, int32_t argCount,
    Object** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (method == nullptr || !CheckCallAllowed("invoke"))
        return nullptr;
    try
    {
        int32_t params = method->ParamCount();
        if (params > kMaxParameters || argCount < params)
            RaiseNew("System", "ArgumentException",
                FormatString("%s takes %d arguments, %d given", MethodGetFullName(method).c_str(), params, argCount).c_str());
        void* pointers[kMaxParameters];
        for (int32_t i = 0; i < params; ++i)
        {
            const Type* param = method->params[i];
            bool value = param->byRef || param->klass->isValueType;
            if (value && (args[i] == nullptr || !ObjectIsInstanceOf(args[i], param->klass)))
                RaiseNew("System", "ArgumentException",
                    FormatString("Argument %d of %s is not a boxed %s", i, MethodGetFullName(method).c_str(),
                        param->klass->fullName.c_str()).c_str());
            pointers[i] = value ? UnboxValue(args[i]) : args[i];
        }
        return CallChecked(method, target, pointers, params, nullptr);
    }
    catch (...)
    {
        Exception* thrown = ExceptionFromCurrent();
        if (exception != nullptr)
            *exception = thrown;
        return nullptr;
    }
}

Invoker ReplaceInvokerForTests(const Method* method, Invoker invoker)
{
    // Method rows are the runtime's own, built once at load; only a test
    // rewrites one, before the call it records. A replaced row answers through
    // the replacement alone, value calls included.
    Method* row = const_cast<Method*>(method);
    const Invoker previous = row->invoker;
    row->invoker = invoker;
    row->valueInvoker = nullptr;
    return previous;
}
}
