#pragma once

#include <cstdint>

// Mode bits given with every message; the log derives its type and console
// printer from them.
enum LogModeBits : int32_t
{
    kLogModeError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeLog = 0x4,
    kLogModeFatal = 0x10,
    kLogModeWarning = 0x200,
};

// The one entry point of all engine diagnostics. `message` and `file` are
// plain text, never formats; null is treated as "". `errorNum` 0 means none;
// `instanceID` names the object the message is about (0 for none);
// `identifier` and `extra` are carried along.
void LogString(const char* message, int errorNum, const char* file, int line, int32_t mode,
    int32_t instanceID = 0, int32_t identifier = 0, int32_t extra = 0);

// Console output (standard output unless the platform shell captures it).
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Messages with the caller's file and line: LogError(FormatString("...%d", n)).
#define KEMRA_LOG_TEXT(text) KemraLogText(text)
inline const char* KemraLogText(const char* text) { return text; }
template<class S>
inline auto KemraLogText(const S& text) -> decltype(text.c_str()) { return text.c_str(); }

#define LogError(text) LogString(KEMRA_LOG_TEXT(text), 0, __FILE__, __LINE__, kLogModeError)
#define LogWarning(text) LogString(KEMRA_LOG_TEXT(text), 0, __FILE__, __LINE__, kLogModeWarning)
#define LogMessage(text) LogString(KEMRA_LOG_TEXT(text), 0, __FILE__, __LINE__, kLogModeLog)
