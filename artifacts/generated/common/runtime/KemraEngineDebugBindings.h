#pragma once

#include <cstdint>

// Natives of KemraEngine.Debug, DebugLogHandler and UnhandledExceptionHandler.

// Called by the script side after it logged an unhandled script exception.
// Returns at once on any thread but the main thread; on the main thread the
// failure is counted (the exception is already logged, and the script frame
// cannot be recovered).
void UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler();
// Main-thread reports so far, for tests.
int32_t GetUnhandledExceptionReportCount();
