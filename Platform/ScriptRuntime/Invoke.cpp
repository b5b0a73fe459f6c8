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

bool KindFits(int32_t kind, const Type* param, void* arg)
{
    // Value kinds are told by the parameter's own element type, without
    // reaching for its class: this runs for every argument of every call.
    switch (kind)
    {
        case kArgBoolean: return arg != nullptr && !param->byRef && param->kind == kTypeBoolean;
        case kArgInt: return arg != nullptr && !param->byRef && (param->kind == kTypeI4 || param->kind == kTypeU4);
        case kArgFloat: return arg != nullptr && !param->byRef && param->kind == kTypeR4;
        case kArgLong: return arg != nullptr && !param->byRef && (param->kind == kTypeI8 || param->kind == kTypeU8);
        case kArgIntPtr: return arg != nullptr && !param->byRef && (param->kind == kTypeI || param->kind == kTypeU);
        default: break;
    }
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

void CheckCall(const Method* method, Object* target, void** args, int32_t argCount, const int32_t* kinds)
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
        bool fits = kinds != nullptr ? KindFits(kinds[i], method->params[i], args[i])
            // Without kinds only the null pointer of a value parameter can be told apart.
            : (args[i] != nullptr || (!method->params[i]->byRef && !method->params[i]->klass->isValueType));
        if (!fits)
            RaiseNew("System", "ArgumentException",
                FormatString("Argument %d of %s does not fit parameter type %.*s", i,
                    MethodGetFullName(method).c_str(), static_cast<int>(TypeGetName(method->params[i]).size()),
                    TypeGetName(method->params[i]).data()).c_str());
    }
}

[[noreturn]] void RaiseNotImplemented(const Method* method)
{
    RaiseNew("System", "NotImplementedException",
        FormatString("%s is not implemented", MethodGetFullName(method).c_str()).c_str());
}

Object* CallChecked(const Method* method, Object* target, void** args, int32_t argCount, const int32_t* kinds)
{
    CheckCall(method, target, args, argCount, kinds);
    // A static method's call is a use of its class.
    if (method->IsStatic())
        ClassRunTypeInitializer(method->klass);
    const Method* actual = (method->flags & kMethodVirtual) == 0 ? method : MethodGetVirtual(target, method);
    if (actual->invoker == nullptr)
        RaiseNotImplemented(actual);
    return actual->invoker(actual, target, args);
}
}

Object* RuntimeInvoke(const Method* method, Object* target, void** args, int32_t argCount, const int32_t* kinds,
    Object** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (method == nullptr || !CheckCallAllowed("invoke"))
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
    // rewrites one, before the call it records.
    Method* row = const_cast<Method*>(method);
    const Invoker previous = row->invoker;
    row->invoker = invoker;
    return previous;
}
}
