#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Core/MemoryLabels.h"

// The engine's string type, declared without pulling the allocator in (the
// memory manager reports through this header).
template<class T, MemoryLabel kLabel, size_t kAlignment>
class stl_allocator;
typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemString, 16>> LogEngineString;

// Mode bits given with every message; the log derives its type and console
// printer from them. Bits the log does not name here (0x4000, 0x40000) are read
// by the scripting layer's hook.
enum LogModeBits : int32_t
{
    kLogModeError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeLog = 0x4,
    kLogModeFatal = 0x10,
    kLogModeWarning = 0x200,
    kLogModeException = 0x20000,
};

// What a message is, as log callbacks and scripts see it.
enum LogType
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
};

enum StackTraceLogType
{
    kStackTraceLogNone = 0,
    kStackTraceLogScriptOnly = 1,
    kStackTraceLogFull = 2,
};

// Console levels: what the console print hook is told about each line.
enum ConsoleLevel
{
    kConsoleLevelError = 0,
    kConsoleLevelAssert = 1,
    kConsoleLevelWarning = 2,
    kConsoleLevelLog = 3,
    kConsoleLevelPlain = 5,
};

// The one entry point of all engine diagnostics. `message` and `file` are
// plain text, never formats; null is treated as "". `errorNum` 0 means none;
// `instanceID` names the object the message is about (0 for none);
// `identifier` and `extra` are carried along. Callable from any thread; a
// message logged from inside the log on the same thread is dropped.
void LogString(const char* message, int errorNum, const char* file, int line, int32_t mode,
    int32_t instanceID = 0, int32_t identifier = 0, int32_t extra = 0);
// Dispatches one entry as LogString does after its pre-process hook, without
// calling the hook: the caller supplies both stack traces (listener, console).
void FormatAndDispatchLogEntry(const char* message, const char* strippedStackTrace, const char* stackTrace,
    int errorNum, const char* file, int line, int32_t mode, int32_t instanceID = 0, int32_t identifier = 0,
    int32_t extra = 0);

// Told of every entry that reaches dispatch, with all its fields, before the
// re-entry check; for diagnostics and tests. One listener; null removes it.
typedef void (*LogEntryListener)(const char* message, const char* strippedStackTrace, const char* stackTrace,
    int errorNum, const char* file, int line, int32_t mode, int32_t instanceID);
void SetLogEntryListener(LogEntryListener listener);

// LogString with no error number, file or line, unless (message, mode,
// instanceID) was logged this way before. Every call logs until the runtime
// initialisation has created the logged-once set.
void LogStringOnce(const char* message, int32_t mode, int32_t instanceID = 0);
// Forgets every message LogStringOnce has logged.
void ClearLoggedOnceMessages();

// The type and console level a mode selects.
LogType LogTypeFromMode(int32_t mode);
ConsoleLevel ConsoleLevelFromMode(int32_t mode);

// Installed by the scripting layer: fills the stack-trace texts for listeners
// and for the console (unless the mode has bit 0x40000) and may change file and
// line. `message` is a copy.
typedef void (*LogPreprocessHook)(const char* message, LogEngineString& listenerStackTrace,
    LogEngineString& consoleStackTrace, int errorNum, LogEngineString& file, int& line, int32_t mode,
    int32_t instanceID);
void SetLogPreprocessHook(LogPreprocessHook hook);
LogPreprocessHook GetLogPreprocessHook();

// Called last for every message with the message and its listener stack trace.
typedef void (*LogLastChanceHook)(const char* text, int errorNum, const char* file, int line);
void SetLogLastChanceHook(LogLastChanceHook hook);

// printf-style handlers, each called with the type and a format with its arguments.
typedef void (*LogHandler)(LogType type, const char* format, va_list args);
void RegisterLogHandler(LogHandler handler);
void CallLogHandlers(LogType type, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Frees the handler list (part of the runtime clean-up).
void ResetLogHandlers();

// None, ScriptOnly (the initial value) or Full; other values are ignored.
void SetStackTraceLogType(int type);
int GetStackTraceLogType();

// Installed by the platform shell to capture console output. Unless it answers
// 1, its answer is final; with 1 the text also goes to standard output.
typedef int (*ConsolePrintHook)(int level, const char* format, va_list args);
void SetConsolePrintHook(ConsolePrintHook hook);

void ConsoleVPrintf(int level, const char* format, va_list args);
// Console output at level 5 (plain output).
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsolePrintfLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsolePrintfWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsolePrintfAssert(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsolePrintfError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints long text one line at a time: lines end at CR or LF and are cut at
// `maxLineLength` characters (-1, and any value below 1, means 1023).
void PrintMessageLines(const char* text, int maxLineLength = -1);

// Messages with the caller's file and line: LogError(FormatString("...%d", n)).
#define KEMRA_LOG_TEXT(text) KemraLogText(text)
inline const char* KemraLogText(const char* text) { return text; }
template<class S>
inline auto KemraLogText(const S& text) -> decltype(text.c_str()) { return text.c_str(); }

#define LogError(text) LogString(KEMRA_LOG_TEXT(text), 0, __FILE__, __LINE__, kLogModeError)
#define LogWarning(text) LogString(KEMRA_LOG_TEXT(text), 0, __FILE__, __LINE__, kLogModeWarning)
#define LogMessage(text) LogString(KEMRA_LOG_TEXT(text), 0, __FILE__, __LINE__, kLogModeLog)
