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
    static covane::DateTime get_now() { return covane::DateTime::get_Now(); }
};
}
