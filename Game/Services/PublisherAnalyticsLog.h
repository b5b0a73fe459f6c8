#pragma once

#include <string>

#include "Game/GameAssembly.h"
#include "Game/Services/AnalyticsCollections.h"

// The publisher-analytics library's switches and utilities: the debug echo
// of facade operations and the JSON text of a parameter map.
struct PublisherAnalyticsLog : covane::Object
{
    static constexpr const char* kScriptTypeName = "PublisherAnalyticsLog";

    static bool debugLogging;
    static bool canUseNetwork;

    // Writes `text` to the engine log while debugLogging is on.
    static void Echo(covane::String* text);
    static void EchoUTF8(const std::string& text);
    // "" for null; else one JSON object with a member per entry, in the map's
    // order (a Dictionary`2<String,Object>): texts as JSON strings (quote,
    // backslash and control characters escaped, the rest as UTF-8), booleans
    // and numbers as themselves, null as null, other objects as the text of
    // their class name.
    static covane::String* ToJson(ParameterMap* map);
    static std::string ToJsonUTF8(ParameterMap* map);
};
