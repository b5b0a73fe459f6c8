#pragma once

#include "Platform/ScriptRuntime/StringFormat.h"
#include "ScriptAPI/core/EngineAssembly.h"

// KemraEngine.KemraString and KemraEngine.SystemClock: composite formatting
// and the current local time for script code. Static classes.
namespace KemraEngine
{
struct KemraString : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.KemraString";
    static covane::String* Format(covane::String* fmt, covane::Array* args) { return covane::StringFormat(fmt, args); }
};

struct SystemClock : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.SystemClock";
    // 1970-01-01 00:00:00, kind UTC.
    static covane::DateTime epoch;
    // The system's local time, or what a test installed in its place.
    static covane::DateTime get_now() { return nowSeam != nullptr ? nowSeam() : covane::DateTime::get_Now(); }
    static covane::DateTime (*nowSeam)();
    // `time` moved on by whole milliseconds, its kind kept.
    static covane::DateTime AddMilliseconds(covane::DateTime time, int64_t milliseconds)
    {
        return covane::DateTime::FromTicks(time.Ticks() + milliseconds * 10000, time.GetKind());
    }
    static bool IsEarlier(covane::DateTime a, covane::DateTime b) { return a.Ticks() < b.Ticks(); }
};
}
