#pragma once

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "ScriptAPI/core/EngineAssembly.h"

// The script side's logging: Debug, over a Logger (enabled flag and filter),
// over the default handler DebugLogHandler, which formats the message and
// hands it with its type and context to the engine's log.
namespace KemraEngine
{
// Lower values are more severe.
enum class LogType : int32_t
{
    Error = 0,
    Assert = 1,
    Warning = 2,
    Log = 3,
    Exception = 4,
};

// What takes formatted log messages; a script class may implement it.
struct ILogHandler : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.ILogHandler";
};

// Through what Debug logs.
struct ILogger : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.ILogger";
};

struct DebugLogHandler : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.DebugLogHandler";

    // Internal_Log of the composite formatting of `format` with `args`.
    void LogFormat(LogType logType, KemraEngine::Object* context, covane::String* format, covane::Array* args);
    static void Internal_Log(LogType level, covane::String* msg, KemraEngine::Object* obj);
};

struct Logger : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Logger";

    covane::Object* logHandler;  // an ILogHandler
    bool logEnabled;
    LogType filterLogType;

    // The handler given, enabled, filter Log.
    void Construct(covane::Object* handler);
    covane::Object* get_logHandler() { return logHandler; }
    void set_logHandler(covane::Object* value) { logHandler = value; }
    bool get_logEnabled() { return logEnabled; }
    void set_logEnabled(bool value) { logEnabled = value; }
    LogType get_filterLogType() { return filterLogType; }
    void set_filterLogType(LogType value) { filterLogType = value; }

    // Enabled, and an exception or a type at least as severe as the filter.
    bool IsLogTypeAllowed(LogType logType);
    // The placeholder for null, else the message's ToString.
    static covane::String* GetString(covane::Object* message);
    void Log(LogType logType, covane::Object* message);
    void LogWithContext(LogType logType, covane::Object* message, KemraEngine::Object* context);
    void LogFormat(LogType logType, KemraEngine::Object* context, covane::String* format, covane::Array* args);
};

// LogError and LogWarning are LogErrorMessage and LogWarningMessage in C++
// (the engine's log macros take the plain names).
struct Debug : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Debug";
    static covane::Object* s_Logger;  // the default Logger, made on first use

    static Logger* get_logger();
    static void Log(covane::Object* message);
    static void LogWithContext(covane::Object* message, KemraEngine::Object* context);
    static void LogWarningMessage(covane::Object* message);
    static void LogWarningWithContext(covane::Object* message, KemraEngine::Object* context);
    static void LogErrorMessage(covane::Object* message);
    static void LogErrorWithContext(covane::Object* message, KemraEngine::Object* context);
    static void DrawLine(Vector3 start, Vector3 end, Color color);
    static void INTERNAL_CALL_DrawLine(Vector3* start, Vector3* end, Color* color, float duration, bool depthTest);
    static void Break();
    static bool get_isDebugBuild();
};

// The texts the logger adds: a format that gives its one argument back, and
// what a null message logs.
constexpr const char* kLoggerFormat = "{0}";
constexpr const char* kLoggerNullMessage = "Null";
}

COVANE_SCRIPT_TYPE_NAME(KemraEngine::LogType, "KemraEngine.LogType")
