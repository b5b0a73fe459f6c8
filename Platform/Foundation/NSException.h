#pragma once

#include <string>
#include <vector>

// Platform exceptions as the window system raises them: a name, a reason and
// the call stack where it was raised. Nothing catches them on this host: a
// raised exception goes to the uncaught-exception handler and the process
// ends, as it does on the device.
// Thread safety: the handler is set once at launch, before other threads.
struct NSException
{
    std::string name;
    std::string reason;
    std::vector<std::string> callStackSymbols;
};

typedef void (*NSUncaughtExceptionHandler)(const NSException& exception);
NSUncaughtExceptionHandler NSGetUncaughtExceptionHandler();
void NSSetUncaughtExceptionHandler(NSUncaughtExceptionHandler handler);

// An exception with the calling thread's stack.
NSException NSMakeException(const char* name, const char* reason);
// Hands the exception to the uncaught handler (when one is set), then ends
// the process with abort(): no exit handler runs.
[[noreturn]] void NSRaise(const NSException& exception);

// The assertion handler: contract violations report the source file, the line
// and a fixed text. The default prints them to the system log and raises
// "NSInternalInconsistencyException"; a handler installed here (tests) may
// return instead. Null restores the default.
typedef void (*NSAssertionHandler)(const char* file, int line, const char* text);
void NSSetAssertionHandler(NSAssertionHandler handler);
void NSHandleAssertionFailure(const char* file, int line, const char* text);

// An error as the system reports one: its domain (empty for the
// application's own), a code and its localised description (empty when it
// has none).
struct NSError
{
    std::string domain;
    int code = 0;
    std::string localizedDescription;
};
