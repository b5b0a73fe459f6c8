/*
 * Carries calls from native code into script code and deals with what they throw. A caller fills a
 * ScriptingArguments list, and Invoke hands its pointers, kinds and count to
 * covane::RuntimeInvoke. A thrown exception goes to HandleException, which stores it, logs it
 * through LogScriptingException and passes it to the root domain's unhandled-exception event. The
 * native caller then gets null, so only the exception slot tells a throw from a null result.
 */
#include "Runtime/Mono/ScriptingInvocation.h"

#include <cstring>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"

// Kinds reach the runtime as plain numbers. Comparing the first and last codes, 0 and 9, catches a
// kind inserted in one enum alone; the order of those between has to be kept in step by hand.
static_assert(int(ScriptingArguments::kBoolean) == int(covane::kArgBoolean) &&
        int(ScriptingArguments::kIntPtr) == int(covane::kArgIntPtr),
    "the runtime checks arguments by the same kind codes");

// ---- ScriptingArguments ----

int ScriptingArguments::Overflow()
{
    // Logged once per list: the 11th Add reports, a 12th only answers -1, until Clear resets the
    // mark.
    if (!overflowed)
        LogError(FormatString("A script call takes at most %d arguments; the call will not be made", kMaxArgs));
    overflowed = true;
    return -1;
}

void ScriptingArguments::AddString(const char* utf8)
{
    // The position is reserved first, so a full list creates no script string.
    int i = Reserve(kString);
    if (i >= 0)
        arguments[i] = ScriptingStringNew(utf8);
}

int ScriptingArguments::AdjustToMethodParameterCount(const ScriptingMethod& method)
{
    int params = ScriptingMethodGetParamCount(method);
    // Surplus arguments are dropped from the end and missing ones are not made up. For one
    // parameter, a count of 3 becomes 1, while a count of 0 stays 0 and the answer is still 1.
    if (count > params)
        count = params;
    return params;
}

bool ScriptingArguments::MatchesMethodParameterCount(const ScriptingMethod& method) const
{
    return count == ScriptingMethodGetParamCount(method);
}

ScriptingObjectPtr ScriptingRuntimeInvoke(const ScriptingMethod& method, ScriptingObjectPtr target,
    ScriptingArguments& arguments, ScriptingObjectPtr* exception, bool)
{
    // The overflow mark is not looked at here. A caller with its own list must test it first,
    // since an overflowed list still holds its first ten arguments.
    return covane::RuntimeInvoke(method.method, target, arguments.arguments, arguments.count, arguments.kinds,
        exception);
}

ScriptingObjectPtr ScriptingRuntimeInvokeNoArgs(const ScriptingMethod& method, ScriptingObjectPtr target,
    ScriptingObjectPtr* exception)
{
    return covane::RuntimeInvoke(method.method, target, nullptr, 0, nullptr, exception);
}

// ---- ScriptingInvocationNoArgs ----

bool ScriptingInvocationNoArgs::RefuseNullMethod()
{
    LogError("A script call without a method was refused");
    return false;
}

void ScriptingInvocationNoArgs::HandleException(ScriptingObjectPtr thrown, ScriptingObjectPtr* callerSlot)
{
    // A later call that succeeds does not clear this field, whereas Invoke resets the caller's
    // slot each time; the slot is what tells whether the latest call threw.
    exception = thrown;
    if (callerSlot != nullptr)
        *callerSlot = thrown;
    if (logException)
        LogScriptingException(thrown, logContext, "");
    // Raised even when logException is off, which silences only the log entry.
    covane::RaiseUnhandledException(covane::GetRootDomain(), thrown);
}

ScriptingObjectPtr ScriptingInvocationNoArgs::Invoke(ScriptingObjectPtr* exceptionSlot)
{
    // Cleared before the method check, so a refused call leaves no stale exception in the slot.
    if (exceptionSlot != nullptr)
        *exceptionSlot = nullptr;
    if (!CheckMethod())
        return nullptr;
    ScriptingObjectPtr thrown = nullptr;
    ScriptingObjectPtr result = ScriptingRuntimeInvokeNoArgs(method, object, &thrown);
    if (thrown == nullptr)
        return result;
    HandleException(thrown, exceptionSlot);
    return nullptr;
}

ScriptingObjectPtr ScriptingInvocationNoArgs::InvokeIgnoringException()
{
    ScriptingObjectPtr ignored = nullptr;
    // Invoke is virtual, so on a ScriptingInvocation this sends its argument list too.
    return Invoke(&ignored);
}

// ---- ScriptingInvocation ----

ScriptingInvocation::ScriptingInvocation(const char* assemblyName, const char* nameSpace, const char* className,
    const char* methodName)
{
    FindScriptingMethodQuiet(method, assemblyName, nameSpace, className, methodName);
}

ScriptingInvocation::ScriptingInvocation(ScriptingClassPtr klass, const char* methodName)
{
    // With -1 any parameter count matches, so an overload may not fit the arguments; IsValid
    // compares the counts.
    ScriptingMethodLookup(method, klass, methodName, -1);
}

bool ScriptingInvocation::IsValid() const
{
    // After an overflow the count stays at 10 and would match a method with ten parameters, hence
    // the separate test of the mark.
    return !arguments.overflowed && arguments.MatchesMethodParameterCount(method);
}

ScriptingObjectPtr ScriptingInvocation::Refuse() const
{
    // CheckMethod logs the null method itself; past it, overflow is the only reason Invoke has for
    // coming here.
    if (!CheckMethod())
        return nullptr;
    LogError(FormatString("The script call to %s was refused: its argument list overflowed",
        ScriptingMethodGetName(method)));
    return nullptr;
}

bool ScriptingInvocation::InvokeReturnsBool(ScriptingObjectPtr* exceptionSlot, bool convertArguments)
{
    ScriptingObjectPtr result = Invoke(exceptionSlot, convertArguments);
    // The boxed value is read as a bool without a check of its type, so the method must return
    // one.
    return result != nullptr && *static_cast<bool*>(ScriptingUnboxValue(result));
}

int32_t ScriptingInvocation::InvokeReturnsInt(ScriptingObjectPtr* exceptionSlot, bool convertArguments)
{
    ScriptingObjectPtr result = Invoke(exceptionSlot, convertArguments);
    return result != nullptr ? *static_cast<int32_t*>(ScriptingUnboxValue(result)) : 0;
}

void ScriptingInvocation::AdjustArgumentsToMethod()
{
    arguments.AdjustToMethodParameterCount(method);
}

bool ScriptingMethodHasBody(const ScriptingMethod& method)
{
    return method.method != nullptr && method.method->invoker != nullptr;
}

ScriptingObjectPtr InvokeScriptCallback(ScriptingInvocationNoArgs& invocation)
{
    // A wrong argument count is skipped here without a log entry. The base class's IsValid is true
    // even for the null method, which Invoke then refuses with an error.
    if (!invocation.IsValid())
        return nullptr;
    ScriptingObjectPtr exception = nullptr;
    return invocation.Invoke(&exception);
}

void CallScriptMethodWithObject(const ScriptingMethod& method, ::Object* native)
{
    ScriptingInvocation invocation(method);
    invocation.arguments.AddObject(ScriptingObjectFromNative(native));
    // The slot is not read afterwards: Invoke has already logged the exception, with context 0.
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception, false);
}

void LogScriptingException(ScriptingObjectPtr exception, int32_t contextInstanceID, const char* prefix)
{
    ScriptingExceptionInfo info;
    ExtractScriptExceptionInfo(exception, info);
    if (prefix != nullptr && prefix[0] != '\0')
        info.message.insert(0, prefix);
    // File and line come from constants and not from info, so the entry has them even when
    // extraction failed and left info empty.
    FormatAndDispatchLogEntry(info.message.c_str(), info.strippedStackTrace.c_str(), info.stackTrace.c_str(), 0,
        kScriptingExceptionFile, -1, kScriptingExceptionLogMode, contextInstanceID, 0, 0);
}
