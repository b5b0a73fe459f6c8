#pragma once

#include "Runtime/Core/CallbackArray.h"
#include "Runtime/Core/LogAssert.h"

// Called for every logged message, in registration order: the message, the
// stack trace meant for listeners, the message's type and whether the caller
// is the main thread.
typedef void (*LogCallbackFunction)(const char* message, const char* stackTrace, LogType type, bool isMainThread);

// The process-wide record of the engine's global callback lists. Further lists
// join it as the subsystems that raise them arrive.
struct GlobalCallbacks
{
    CallbackArray<LogCallbackFunction> logCallbacks;

    static GlobalCallbacks& Get();
};
