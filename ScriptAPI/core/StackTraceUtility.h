#pragma once

#include "Platform/ScriptRuntime/ScriptString.h"
#include "ScriptAPI/core/EngineAssembly.h"

// KemraEngine.StackTraceUtility: the stack-trace texts the engine asks the
// script side for, and their clean-up for display. Static class.
namespace KemraEngine
{
struct StackTraceUtility : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.StackTraceUtility";
    static covane::String* projectFolder;

    static void SetProjectFolder(covane::String* folder);
    // The caller's frames, one per line, this frame skipped.
    static covane::String* ExtractStackTrace();
    static covane::String* ExtractFormattedStackTrace(int32_t skipFrames);
    // True when the text starts with the prefix of a runtime-internal frame.
    static bool IsSystemStacktraceType(covane::Object* name);
    // Message of the innermost exception and the trace of the whole chain,
    // innermost frames first. Raises ArgumentException for null or a
    // non-exception.
    static void ExtractStringFromExceptionInternal(covane::Object* exception, covane::String*& message,
        covane::String*& stackTrace);
    static covane::String* PostprocessStacktrace(covane::String* text, bool strip);
};

// The texts of the trace format, shared with tests.
namespace StackTraceText
{
constexpr const char* kRethrowPrefix = "Rethrow as ";
constexpr const char* kMessageSeparator = ": ";
constexpr const char* kFileOpener = " (at ";
constexpr const char* kParameterCloser = ")";
}
}
