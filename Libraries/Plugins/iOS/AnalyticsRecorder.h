#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Mutex.h"

// The in-process stand-in for the publisher's native analytics client: it
// keeps every call the bridges make of it, in order, and sends nothing. An
// event's context is kept as its parsed members, in the order written.
// Thread safety: m_Mutex guards m_Calls; any thread.
class AnalyticsRecorder
{
public:
    struct Call
    {
        // "init", "logEvent", "logEventWithContext", "logAppStart", "flush",
        // "setDebugLogging", "setCanUseNetwork", "initWithAppKey".
        std::string operation;
        // The event name, the app key, or "true" / "false".
        std::string name;
        std::vector<std::pair<std::string, std::string>> context;
    };

    void Record(Call call);
    std::vector<Call> GetCalls();
    size_t GetCallCount();
    void Clear();

private:
    Mutex m_Mutex;
    std::vector<Call> m_Calls;
};

AnalyticsRecorder& GetAnalyticsRecorder();
