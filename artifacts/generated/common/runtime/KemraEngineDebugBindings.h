#pragma once

#include <cstdint>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/ScriptingObject.h"

namespace covane
{
struct String;
}

// Natives of KemraEngine.Debug, DebugLogHandler and UnhandledExceptionHandler,
// and the forwarding of engine log lines to the script side's log event.

// Called by the script side after it logged an unhandled script exception.
// Returns at once on any thread but the main thread; on the main thread the
// failure is counted (the exception is already logged, and the script frame
// cannot be recovered).
void UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler();
// Main-thread reports so far, for tests.
int32_t GetUnhandledExceptionReportCount();

// The engine log mode of a script log type (0 error, 1 assert, 2 warning,
// 3 log, 4 exception). The type is read unsigned, so any other value,
// negative ones included, logs as an assert.
int32_t LogModeForScriptLogType(int32_t logType);

// Adds one engine log entry with the message (null as empty text), the mode of
// `logType` and the context's instance ID (0 without a context). Callable
// from any thread that runs script code: the log locks for itself.
void DebugLogHandler_CUSTOM_Internal_Log(int32_t logType, covane::String* message, ScriptingEngineObject* context);
// Line drawing and breaking into a debugger have no meaning in the player:
// both do nothing.
void Debug_CUSTOM_INTERNAL_CALL_DrawLine(Vector3f* start, Vector3f* end, ColorRGBAf* color, float duration,
    bool depthTest);
void Debug_CUSTOM_Break();

// The build settings' "isDebugBuild" flag; before they are loaded, true (the
// build settings' own default).
bool Debug_Get_Custom_PropIsDebugBuild();

// The log-message callback that hands each engine log line to the script
// side (Application.CallLogCallback: message, stack trace, type and whether
// the main thread logged it). Returns at once without a scripting manager or
// on a thread the script runtime has not attached. Called on the logging
// thread.
void ScriptLogCallbackForwarder(const char* message, const char* stackTrace, LogType type, bool isMainThread);
bool IsScriptLogCallbackForwarderRegistered();
// True registers the forwarder in the log-message callbacks unless it is
// there already; false removes it (nothing when absent). Main thread only:
// the callback list has no lock of its own for changes.
void Application_CUSTOM_SetLogCallbackDefined(bool defined);
