/*
 * Throws script exceptions on behalf of native code, and turns script exceptions and log messages
 * into readable text by calling helper methods on the script side. The raising functions that take
 * a format end in RaiseWithClass, which builds the message and throws. ExtractScriptExceptionInfo
 * and the log hook each fetch a raw trace from script code, then pass it to
 * PostprocessScriptStackTrace for the shortened form. Those script calls go through CallQuietly,
 * so a failure comes back in a slot instead of being logged as another exception. Two flags, one
 * per process and one per thread, keep this work from re-entering itself.
 */
#include "Runtime/Mono/ScriptingExceptions.h"

#include <atomic>
#include <cstdio>

#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
std::atomic<bool> s_ProjectFolderSet{false};
// The hook calls script code, which may log: that message gets no trace.
thread_local bool t_InsideStackTraceHook = false;

ScriptingClassPtr SystemException()
{
    return covane::ClassFromName(covane::GetCorlib(), "System", "Exception");
}

[[noreturn]] void RaiseWithClass(ScriptingClassPtr klass, const char* format, va_list args)
{
    // A longer message is cut by vsnprintf, which still writes the terminating zero: 6,000
    // characters become 5,119.
    char message[kScriptingExceptionMessageSize];
    std::vsnprintf(message, sizeof(message), format, args);
    // A null class means the lookup by name failed; System.Exception takes its place so that the
    // raise still throws.
    covane::Exception* exception = covane::ExceptionNew(klass != nullptr ? klass : SystemException(), message);
    covane::Raise(exception);
}

ScriptingClassPtr CoreClass(const char* nameSpace, const char* name)
{
    return covane::ClassFromName(covane::GetCorlib(), nameSpace, name);
}

ScriptingClassPtr KemraExceptionClass()
{
    // The first assembly of the manager's list may be a null image; the
    // first one that is loaded is asked.
    if (ScriptingManager* manager = GetScriptingManager())
    {
        for (int i = 0; i < manager->GetAssemblyCount(); ++i)
        {
            ScriptingImagePtr image = manager->GetAssemblyImage(i);
            if (image == nullptr)
                continue;
            if (ScriptingClassPtr klass = ScriptingClassFromName(image, "KemraEngine", "KemraException"))
                return klass;
            // Only the first loaded image is asked, whether or not it has the class. With the list
            // null, A, B, a miss in A goes on to the lookup by assembly name below and B is not
            // tried.
            break;
        }
    }
    if (ScriptingClassPtr klass = FindScriptingClassQuiet("KemraEngine.dll", "KemraEngine", "KemraException"))
        return klass;
    return SystemException();
}

// Calls a static script method with raw arguments; no logging, no event.
ScriptingObjectPtr CallQuietly(const ScriptingMethod& method, void** args, int32_t count, ScriptingObjectPtr* exception)
{
    // The null target makes this fit static methods only, and the arguments go in as bare pointers
    // without kind codes, so the caller must match the method's parameters itself. Callers test
    // the exception slot before they use the result.
    return covane::RuntimeInvoke(method.method, nullptr, args, count, nullptr, exception);
}
}

void ScriptingRaiseFormattedException(const char* nameSpace, const char* name, const char* format, va_list args)
{
    RaiseWithClass(CoreClass(nameSpace, name), format, args);
}

#define KEMRA_RAISE_WITH(klassExpression)        \
    va_list args;                                \
    va_start(args, format);                      \
    RaiseWithClass((klassExpression), format, args);

void RaiseKemraException(const char* format, ...)
{
    KEMRA_RAISE_WITH(KemraExceptionClass())
}

void RaiseNullExceptionFormat(const char* format, ...)
{
    KEMRA_RAISE_WITH(CoreClass("System", "NullReferenceException"))
}

void RaiseNullException(const void*)
{
    covane::Raise(covane::ExceptionNew(CoreClass("System", "NullReferenceException"), ""));
}

void RaiseArgumentException(const char* format, ...)
{
    KEMRA_RAISE_WITH(CoreClass("System", "ArgumentException"))
}

void RaiseIndexOutOfRangeException(const char* format, ...)
{
    KEMRA_RAISE_WITH(CoreClass("System", "IndexOutOfRangeException"))
}

void RaiseInvalidOperationException(const char* format, ...)
{
    KEMRA_RAISE_WITH(CoreClass("System", "InvalidOperationException"))
}

void RaiseSecurityException(const char* format, ...)
{
    KEMRA_RAISE_WITH(CoreClass("System.Security", "SecurityException"))
}
#undef KEMRA_RAISE_WITH

void ExtractScriptExceptionInfo(ScriptingObjectPtr exception, ScriptingExceptionInfo& info)
{
    info = ScriptingExceptionInfo();
    const ScriptingMethod& extract = GetCommonScriptingClasses().extractStringFromExceptionInternal;
    if (extract.IsNull() || exception == nullptr)
        return;
    ScriptingStringPtr message = nullptr;
    ScriptingStringPtr stackTrace = nullptr;
    // The exception is a reference and goes in as it is; the two strings go in by address because
    // the script method writes them.
    void* args[3] = {exception, &message, &stackTrace};
    ScriptingObjectPtr thrown = nullptr;
    CallQuietly(extract, args, 3, &thrown);
    if (thrown != nullptr)
    {
        // The second exception is named by its class only, since getting its text would take the
        // same extraction that has just failed.
        LogError(FormatString("Couldn't extract exception string from exception (another exception of class '%s' "
                              "was thrown while processing the stack trace)",
            ScriptingClassGetName(ScriptingObjectGetClass(thrown))));
        return;
    }
    ScriptingStringToUTF8(info.message, message);
    ScriptingStringToUTF8(info.stackTrace, stackTrace);
    PostprocessScriptStackTrace(info.stackTrace.c_str(), info.strippedStackTrace);
    info.errorNumber = 0;
    info.file = kScriptingExceptionFile;
    info.line = -1;
}

void PostprocessScriptStackTrace(const char* stackTrace, EngineString& stripped)
{
    CommonScriptingClasses& common = GetCommonScriptingClasses();
    // The exchange lets one thread through, once per process. It also has to come before the call:
    // if setProjectFolder throws, LogScriptingException comes back to this function through
    // ExtractScriptExceptionInfo, finds the flag set and goes on to the clean-up instead of
    // calling setProjectFolder again.
    if (!s_ProjectFolderSet.exchange(true) && !common.setProjectFolder.IsNull())
    {
        void* args[1] = {ScriptingStringNew("COVANETOBEIMPLEMENTED")};
        ScriptingObjectPtr thrown = nullptr;
        CallQuietly(common.setProjectFolder, args, 1, &thrown);
        if (thrown != nullptr)
            LogScriptingException(thrown, 0, "");
    }
    if (common.postprocessStacktrace.IsNull())
        return;
    bool strip = true;
    // A value type is passed by its address, so strip must live until the call returns; the string
    // is a reference and goes in directly.
    void* args[2] = {ScriptingStringNew(stackTrace != nullptr ? stackTrace : ""), &strip};
    ScriptingObjectPtr thrown = nullptr;
    ScriptingObjectPtr result = CallQuietly(common.postprocessStacktrace, args, 2, &thrown);
    if (thrown != nullptr)
    {
        // Reported on the console and not in the log, because the log hook and the logging of
        // exceptions both run through here.
        ConsolePrintf("Failed to postprocess stacktrace\n");
        return;
    }
    ScriptingStringToUTF8(stripped, static_cast<ScriptingStringPtr>(result));
}

void ExtractScriptStackTraceHook(const char*, LogEngineString& strippedStackTrace, LogEngineString& stackTrace, int,
    LogEngineString& file, int& line, int32_t mode, int32_t)
{
    // Calling script code needs a thread known to the runtime, so a message from any other thread
    // keeps the traces it came with.
    if ((mode & 0x40000) != 0 || t_InsideStackTraceHook || ScriptingGetCurrentThread() == nullptr)
        return;
    // This lookup runs for each message and before the thread's flag is set, so it has to stay
    // free of logging: a message logged here would enter the hook again.
    ScriptingClassPtr utility = FindScriptingClassQuiet("KemraEngine.dll", "KemraEngine", "StackTraceUtility");
    ScriptingMethod extract;
    ScriptingMethodLookup(extract, utility, "ExtractStackTrace", 0);
    if (extract.IsNull())
        return;
    // Set until the script calls below are done. Each way out from here must clear it, or later
    // messages on this thread would get no trace.
    t_InsideStackTraceHook = true;
    ScriptingObjectPtr thrown = nullptr;
    ScriptingObjectPtr result = CallQuietly(extract, nullptr, 0, &thrown);
    if (thrown != nullptr)
    {
        ConsolePrintf("Failed to extract covane stacktrace from Log message\n");
        t_InsideStackTraceHook = false;
        return;
    }
    ScriptingStringToUTF8(stackTrace, static_cast<ScriptingStringPtr>(result));
    // When no script code is on the stack the trace can be empty; then neither the native position
    // nor a stripped trace is written.
    if (!stackTrace.empty())
    {
        if ((mode & 0x4000) == 0)
            stackTrace = FormatString("%s\n[%s line %d]", stackTrace.c_str(), file.c_str(), line);
        PostprocessScriptStackTrace(stackTrace.c_str(), strippedStackTrace);
    }
    t_InsideStackTraceHook = false;
}

void InstallScriptStackTraceHook()
{
    SetLogPreprocessHook(ExtractScriptStackTraceHook);
}

void RemoveScriptStackTraceHook()
{
    // Cleared only while it is still this hook, so one that was installed later stays in place.
    if (GetLogPreprocessHook() == ExtractScriptStackTraceHook)
        SetLogPreprocessHook(nullptr);
}
