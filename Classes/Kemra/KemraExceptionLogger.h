#pragma once

// The logger of platform exceptions nobody caught: their name, reason and
// call stack reach the system log before the process ends, and a handler
// installed before (a crash reporter's) still runs afterwards.
// Thread safety: installed once at launch, before any other thread exists.

#include "Platform/Foundation/NSException.h"

// Remembers the current uncaught-exception handler (none possible) and
// installs LogUncaughtException in its place.
void InstallUncaughtExceptionLogger();
// "Uncaught exception: <name>: <reason>\n<stack symbols, one a line>", then
// the remembered handler with the same exception.
void LogUncaughtException(const NSException& exception);

#ifdef __cplusplus
extern "C" {
#endif
// Ends the process at once, with no clean-up and no exit handler; the
// buffered output is flushed first so the reason printed before survives.
[[noreturn]] void KemraFatalTrap(void);
#ifdef __cplusplus
}
#endif
