#pragma once

#include <cstdarg>

// The process entry's steps before the application runs (KemraMain.cpp).
// Thread safety: main thread, before any other thread exists.

// The exception logger first; the system-version flags; one newline to
// standard output, and when standard output then has no position (a pipe or
// a terminal) the engine's log entries go to the system log instead.
void KemraInitShell();
// The engine's log-entry handler writing to the system log; answers 0, so
// the message goes there instead of standard output.
int KemraLogToSystemLog(int level, const char* format, va_list args);
// Registers the script modules: none are compiled apart on this host.
void KemraRegisterModules();
// Switches gyroscope and device-motion use off.
void KemraRegisterFeatures();
