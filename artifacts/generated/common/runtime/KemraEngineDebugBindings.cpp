/*
 * Connects script logging with the engine log in both directions. A script message gets its log
 * mode from its type and enters through LogString; engine lines travel back through
 * ScriptLogCallbackForwarder once Application_CUSTOM_SetLogCallbackDefined has put it in the
 * global callback list. The file also counts unhandled-exception reports and answers whether this
 * is a debug build.
 */
#include "artifacts/generated/common/runtime/KemraEngineDebugBindings.h"

#include <atomic>

#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MainThread.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "Runtime/Player/Managers/BuildSettings.h"

namespace
{
std::atomic<int32_t> s_UnhandledExceptionReports{0};

// Indexed by the script log type; 0x4000 marks every entry as a script's.
constexpr int32_t kScriptLogModes[] = {0x4100, 0x204000, 0x4200, 0x4400, 0x24000};
constexpr int32_t kScriptLogModeOther = 0x204000;
// The entries name the bindings' own source, as every script log line did.
constexpr const char* kInternalLogFile = "artifacts/generated/common/runtime/KemraEngineDebugBindings.gen";
constexpr int kInternalLogLine = 37;
}

int32_t LogModeForScriptLogType(int32_t logType)
{
    // The unsigned reading lets one comparison reject both ends: -1 becomes 4294967295 and fails
    // the bound just as 5 does. Type 2 passes and yields 0x4200.
    const uint32_t index = static_cast<uint32_t>(logType);
    if (index >= sizeof(kScriptLogModes) / sizeof(kScriptLogModes[0]))
        return kScriptLogModeOther;
    return kScriptLogModes[index];
}

void DebugLogHandler_CUSTOM_Internal_Log(int32_t logType, covane::String* message, ScriptingEngineObject* context)
{
    // The converted copy must outlive the LogString call, which reads it through c_str().
    const std::string text = covane::StringToUTF8(message);
    const int32_t instanceID = context != nullptr ? context->instanceID : 0;
    LogString(text.c_str(), 0, kInternalLogFile, kInternalLogLine, LogModeForScriptLogType(logType), instanceID);
}

void Debug_CUSTOM_INTERNAL_CALL_DrawLine(Vector3f*, Vector3f*, ColorRGBAf*, float, bool)
{
}

void Debug_CUSTOM_Break()
{
}

void UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler()
{
    if (!CurrentThreadIsMainThread())
        return;
    // A bare count with no other data published alongside it, so relaxed ordering is enough.
    s_UnhandledExceptionReports.fetch_add(1, std::memory_order_relaxed);
}

int32_t GetUnhandledExceptionReportCount()
{
    return s_UnhandledExceptionReports.load(std::memory_order_relaxed);
}

bool Debug_Get_Custom_PropIsDebugBuild()
{
    const BuildSettings* settings = GetBuildSettingsIfLoaded();
    return settings == nullptr || settings->isDebugBuild;
}

void ScriptLogCallbackForwarder(const char* message, const char* stackTrace, LogType type, bool isMainThread)
{
    // A thread the runtime does not know cannot run script code; its lines
    // reach the console only.
    if (GetScriptingManager() == nullptr || ScriptingGetCurrentThread() == nullptr)
        return;
    CommonScriptingClasses* classes = GetCommonScriptingClassesIfFilled();
    if (classes == nullptr)
        return;
    // A line that the handlers log from here comes back through LogString,
    // whose re-entry guard drops it, so this never recurses.
    ScriptingInvocation invocation(classes->callLogCallback);
    // Arguments are positional: message, stack trace, type and main-thread flag must be added in
    // the order the script method declares them.
    invocation.arguments.AddString(message);
    invocation.arguments.AddString(stackTrace);
    invocation.arguments.AddEnum(static_cast<int32_t>(type));
    invocation.arguments.AddBoolean(isMainThread);
    ScriptingObjectPtr exception = nullptr;
    // An exception from the script handlers is received in the local and goes no further than this
    // function.
    invocation.Invoke(&exception, false);
}

bool IsScriptLogCallbackForwarderRegistered()
{
    const CallbackArray<LogCallbackFunction>& callbacks = GlobalCallbacks::Get().logCallbacks;
    for (int i = 0; i < callbacks.Count(); ++i)
        if (callbacks[i] == &ScriptLogCallbackForwarder)
            return true;
    return false;
}

void Application_CUSTOM_SetLogCallbackDefined(bool defined)
{
    CallbackArray<LogCallbackFunction>& callbacks = GlobalCallbacks::Get().logCallbacks;
    // The presence check matters when scripts set the callback repeatedly: a second entry would
    // deliver each engine line to them twice.
    if (!defined)
        callbacks.Unregister(&ScriptLogCallbackForwarder);
    else if (!IsScriptLogCallbackForwarderRegistered())
        callbacks.Register(&ScriptLogCallbackForwarder);
}
