/*
 * Writes uncaught exceptions to the log with their call stack and then passes them to the handler
 * that was installed before, and offers a fatal stop that flushes the output first.
 */
#include "Classes/Kemra/KemraExceptionLogger.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/Foundation/NSLog.h"

namespace
{
NSUncaughtExceptionHandler s_PreviousHandler = nullptr;
}

void InstallUncaughtExceptionLogger()
{
    // Has to be read before the logger is installed; afterwards it would be the logger itself,
    // which would then call itself without end.
    s_PreviousHandler = NSGetUncaughtExceptionHandler();
    NSSetUncaughtExceptionHandler(&LogUncaughtException);
}

void LogUncaughtException(const NSException& exception)
{
    std::string stack;
    for (const std::string& symbol : exception.callStackSymbols)
    {
        if (!stack.empty())
            stack += "\n";
        stack += symbol;
    }
    NSLog("Uncaught exception: %s: %s\n%s", exception.name.c_str(), exception.reason.c_str(), stack.c_str());
    if (s_PreviousHandler != nullptr)
        s_PreviousHandler(exception);
}

extern "C" void KemraFatalTrap(void)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::abort();
}
