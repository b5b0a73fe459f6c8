/*
 * Builds exception records with the caller's stack, and ends the process when one is raised. A
 * failed assertion goes to the installed handler, or else is logged and raised as an exception.
 * Both handlers are plain globals without a lock.
 */
#include "Platform/Foundation/NSException.h"

#include <cstdio>
#include <cstdlib>
#include <execinfo.h>

#include "Platform/Foundation/NSLog.h"

namespace
{
NSUncaughtExceptionHandler s_UncaughtHandler = nullptr;
NSAssertionHandler s_AssertionHandler = nullptr;
constexpr int kMaxStackFrames = 64;
}

NSUncaughtExceptionHandler NSGetUncaughtExceptionHandler()
{
    return s_UncaughtHandler;
}

void NSSetUncaughtExceptionHandler(NSUncaughtExceptionHandler handler)
{
    s_UncaughtHandler = handler;
}

NSException NSMakeException(const char* name, const char* reason)
{
    NSException exception;
    exception.name = name != nullptr ? name : "";
    exception.reason = reason != nullptr ? reason : "";
    void* frames[kMaxStackFrames];
    const int count = backtrace(frames, kMaxStackFrames);
    // The array and its strings are one allocation, so a single free releases them after copying.
    // Null leaves the stack empty.
    if (char** symbols = backtrace_symbols(frames, count))
    {
        for (int i = 0; i < count; ++i)
            exception.callStackSymbols.push_back(symbols[i]);
        std::free(symbols);
    }
    return exception;
}

void NSRaise(const NSException& exception)
{
    if (s_UncaughtHandler != nullptr)
        s_UncaughtHandler(exception);
    // abort does not flush stdio buffers, so pending output is written out here.
    std::fflush(stdout);
    std::fflush(stderr);
    std::abort();
}

void NSSetAssertionHandler(NSAssertionHandler handler)
{
    s_AssertionHandler = handler;
}

void NSHandleAssertionFailure(const char* file, int line, const char* text)
{
    // An installed handler replaces the default entirely; if it returns, execution continues in
    // the code that failed the assertion.
    if (s_AssertionHandler != nullptr)
    {
        s_AssertionHandler(file, line, text);
        return;
    }
    NSLog("*** Assertion failure in %s:%d: %s\n", file, line, text);
    NSRaise(NSMakeException("NSInternalInconsistencyException", text));
}
