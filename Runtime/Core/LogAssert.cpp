#include "Runtime/Core/LogAssert.h"

#include <cstdarg>
#include <cstdio>

#include "Runtime/Core/LogCaptureHook.h"

static LogCaptureHook s_CaptureHook = nullptr;

void SetLogCaptureHook(LogCaptureHook hook)
{
    s_CaptureHook = hook;
}

void LogString(const char* message, int errorNum, const char* file, int line, int32_t mode,
    int32_t instanceID, int32_t, int32_t)
{
    if (message == nullptr)
        message = "";
    if (file == nullptr)
        file = "";
    if (s_CaptureHook != nullptr)
        s_CaptureHook(message, errorNum, file, line, mode, instanceID);
    if (errorNum != 0)
        fprintf(stderr, "%s (Error: %i Filename: %s Line: %i)\n", message, errorNum, file, line);
    else
        fprintf(stderr, "%s (Filename: %s Line: %i)\n", message, file, line);
}

void ConsolePrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(stdout, format, args);
    va_end(args);
    fflush(stdout);
}
