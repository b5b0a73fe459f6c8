#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"

// An event's context: its members in the order written.
typedef std::pair<EngineString, EngineString> AnalyticsContextEntry;
typedef std::vector<AnalyticsContextEntry, stl_allocator<AnalyticsContextEntry, kMemUtility>> AnalyticsContext;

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
        EngineString operation;
        // The event name, the app key, or "true" / "false".
        EngineString name;
        AnalyticsContext context;
    };
    typedef std::vector<Call, stl_allocator<Call, kMemUtility>> CallArray;

    void Record(Call call);
    CallArray GetCalls();
    size_t GetCallCount();
    void Clear();

private:
    Mutex m_Mutex;
    CallArray m_Calls;
};

AnalyticsRecorder& GetAnalyticsRecorder();
