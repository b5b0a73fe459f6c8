#pragma once

#include <cstdarg>
#include <cstdint>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Mono/ScriptingObject.h"

// Script exceptions raised by native code, and the script-side texts of
// exceptions and log messages.
//
// A raise formats its message into 5,120 bytes (5,119 kept) and throws the
// runtime's exception carrier: it never returns, and unwinding runs the
// destructors of the native's locals on the way into the calling script
// code. Raise only from code that script code called (bindings, thunks);
// everywhere else invoke catches.

constexpr size_t kScriptingExceptionMessageSize = 5120;

// Any class of the core library by namespace and name (System.Exception
// when it is missing).
[[noreturn]] void ScriptingRaiseFormattedException(const char* nameSpace, const char* name, const char* format,
    va_list args);
// KemraEngine.KemraException of the first loaded engine assembly; when there
// is none, the class through FindScriptingClassQuiet; else System.Exception.
[[noreturn]] void RaiseKemraException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullExceptionFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An empty message; `object` is not used.
[[noreturn]] void RaiseNullException(const void* object);
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseIndexOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseSecurityException(const char* format, ...) __attribute__((format(printf, 1, 2)));

// `pointer`, or a raised NullReferenceException "(null)" when it is null.
template<class T>
T* ScriptingCheckNotNull(T* pointer)
{
    if (pointer == nullptr)
        RaiseNullExceptionFormat("(null)");
    return pointer;
}

struct ScriptingExceptionInfo
{
    EngineString message;
    EngineString strippedStackTrace;
    EngineString stackTrace;
    int32_t errorNumber = 0;
    EngineString file;
    int32_t line = 0;
};

// Message and traces of a script exception through the script side's
// StackTraceUtility. A failing extraction logs one error and leaves the
// information empty.
void ExtractScriptExceptionInfo(ScriptingObjectPtr exception, ScriptingExceptionInfo& info);
// The script side's clean-up of a stack-trace text; `stripped` unchanged when
// it fails (reported on the console) or the script method is missing.
void PostprocessScriptStackTrace(const char* stackTrace, EngineString& stripped);

// The log's pre-process hook: the calling script code's stack trace for
// every message, unless the mode has bit 0x40000 or the thread is not
// attached. Failures go to the console only, so logging never recurses; a
// message logged while the hook runs on the same thread gets no trace.
void ExtractScriptStackTraceHook(const char* message, LogEngineString& strippedStackTrace,
    LogEngineString& stackTrace, int errorNumber, LogEngineString& file, int& line, int32_t mode, int32_t instanceID);
// Installs the hook (the script manager asset does, when it awakes) or removes it.
void InstallScriptStackTraceHook();
void RemoveScriptStackTraceHook();
