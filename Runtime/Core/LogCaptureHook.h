#pragma once

#include <cstdint>

// Lets tests see every message LogString receives. Not for engine code.
typedef void (*LogCaptureHook)(const char* message, int errorNum, const char* file, int line, int32_t mode, int32_t instanceID);
void SetLogCaptureHook(LogCaptureHook hook);
