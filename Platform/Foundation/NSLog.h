#pragma once

#include <cstdarg>

// The system log: standard error on this host, one message per call.
// Thread safety: any thread (each message is written whole).
void NSLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NSLogv(const char* format, va_list args);
