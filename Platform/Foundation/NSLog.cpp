#include "Platform/Foundation/NSLog.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace
{
std::mutex s_ObserverLock;
NSLogObserver s_Observer;  // guarded by s_ObserverLock
}

void NSLogSetObserver(NSLogObserver observer)
{
    std::lock_guard<std::mutex> lock(s_ObserverLock);
    s_Observer = std::move(observer);
}

void NSLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    NSLogv(format, args);
    va_end(args);
}

void NSLogv(const char* format, va_list args)
{
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0)
        return;
    std::string text((size_t)length, '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    // One write per message, so messages of two threads do not interleave;
    // each message is a line of its own, as the system log keeps it, so two
    // messages never run together.
    const bool endsLine = !text.empty() && text.back() == '\n';
    std::string line = endsLine ? text : text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::lock_guard<std::mutex> lock(s_ObserverLock);
    if (s_Observer)
        s_Observer(text);
}
