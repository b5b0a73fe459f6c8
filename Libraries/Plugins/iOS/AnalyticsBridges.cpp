/*
 * Exposes analytics to the plugin's callers as plain C functions, turning C strings and JSON text
 * into the values that JQVAnalytics takes. An event goes out with a name alone, with a JSON object
 * as its context, or as a contextual event built up by open, add and close calls in that order.
 * That last form keeps its state in one file-wide slot, without a lock. While there is no shared
 * manager, calls that need one do nothing.
 */
#include "Libraries/Plugins/iOS/PluginBridges.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVAnalytics.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendConnection.h"
#include "Platform/Foundation/NSLog.h"

namespace
{
// Building a std::string from a null pointer is undefined, so null becomes empty text here.
std::string Text(const char* text)
{
    return text != nullptr ? text : "";
}

// The nesting the conversion follows; deeper documents are refused rather
// than walked recursively off the stack.
constexpr int kMaxContextDepth = 512;

PropertyListValue EmptyDictionary()
{
    PropertyListValue dictionary;
    dictionary.kind = PropertyListValue::kDictionary;
    return dictionary;
}

// Converts one JSON value and recurses into objects and arrays. On failure `out` may be partly
// filled, so callers must discard it.
bool Convert(const nlohmann::ordered_json& value, int depth, PropertyListValue& out)
{
    // The outermost value has depth 0, so values at depth 512 are still converted and one at 513
    // makes the whole conversion fail.
    if (depth > kMaxContextDepth)
        return false;
    switch (value.type())
    {
        case nlohmann::json::value_t::object:
            out = EmptyDictionary();
            // The ordered JSON type hands out members in the order of the text.
            for (const auto& member : value.items())
            {
                PropertyListValue converted;
                if (!Convert(member.value(), depth + 1, converted))
                    return false;
                JQVSetValue(out, member.key(), std::move(converted));
            }
            return true;
        case nlohmann::json::value_t::array:
            out = PropertyListValue();
            out.kind = PropertyListValue::kArray;
            for (const auto& element : value)
            {
                // The slot is added first and filled in place, which saves moving a finished
                // element. The recursion never adds to this array, so the reference stays valid.
                out.array.emplace_back();
                if (!Convert(element, depth + 1, out.array.back()))
                    return false;
            }
            return true;
        case nlohmann::json::value_t::string: out = PropertyListValue::String(value.get<std::string>()); return true;
        case nlohmann::json::value_t::boolean: out = PropertyListValue::Boolean(value.get<bool>()); return true;
        case nlohmann::json::value_t::number_integer: out = PropertyListValue::Integer(value.get<int64_t>()); return true;
        case nlohmann::json::value_t::number_unsigned:
        {
            const uint64_t number = value.get<uint64_t>();
            // Unsigned values beyond int64_t become reals: 9223372036854775807 stays an integer,
            // while 9223372036854775808 turns into a double and larger ones may lose their low
            // digits.
            out = number <= uint64_t(std::numeric_limits<int64_t>::max()) ? PropertyListValue::Integer(int64_t(number))
                                                                          : PropertyListValue::Real(double(number));
            return true;
        }
        case nlohmann::json::value_t::number_float: out = PropertyListValue::Real(value.get<double>()); return true;
        default:
            out = PropertyListValue();
            out.kind = PropertyListValue::kNull;
            return true;
    }
}

// The one contextual event being built; opening another replaces it.
struct ContextualEvent
{
    std::string name;
    PropertyListValue values = EmptyDictionary();
};
// Empty means that no event is open, which the add and close calls test.
std::optional<ContextualEvent> s_Contextual;

void LogNoContextualEvent(const char* bridge)
{
    NSLog("%s: No contextual event is open", bridge);
}
}

// The copy comes from malloc, so whoever receives it must release it with free. Null text gives an
// empty string; a null result means that the allocation failed.
char* PluginHeapCopy(const char* text, size_t length)
{
    if (text == nullptr)
        length = 0;
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr)
        return nullptr;
    // Skipped for empty text because memcpy must not be given a null source, even for zero bytes.
    if (length > 0)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

char* PluginHeapCopy(const char* text)
{
    return PluginHeapCopy(text, text != nullptr ? std::strlen(text) : 0);
}

bool ParseAnalyticsContext(const char* json, size_t length, PropertyListValue& out)
{
    // Cleared first, so every failure leaves an empty dictionary rather than the caller's old
    // contents.
    out = EmptyDictionary();
    const char* begin = json != nullptr ? json : "";
    if (json == nullptr)
        length = 0;
    // Not throwing: invalid text (invalid UTF-8 included) comes back as a
    // discarded value.
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(begin, begin + length, nullptr, false);
    // Valid JSON is not enough: "[1]" or "5" parses but is refused, as a context must be an
    // object.
    if (parsed.is_discarded() || !parsed.is_object())
        return false;
    // Converted into a local value, so a document refused for its depth leaves no partial result
    // in `out`.
    PropertyListValue converted;
    if (!Convert(parsed, 0, converted))
        return false;
    out = std::move(converted);
    return true;
}

extern "C" void _AnalyticsInitWithKeyAndSecret(const char* appKey, const char* secret)
{
    JQVAnalytics::InitWithAppKey(Text(appKey), Text(secret));
}

extern "C" void _AnalyticsLogEvent(const char* name)
{
    if (JQVAnalytics* analytics = JQVAnalytics::SharedAnalyticsManager())
        analytics->LogAnalyticsEvent(Text(name));
}

extern "C" void _AnalyticsLogAppStart()
{
    if (JQVAnalytics* analytics = JQVAnalytics::SharedAnalyticsManager())
        analytics->LogAppStart();
}

extern "C" void _AnalyticsFlushQueue()
{
    if (JQVAnalytics* analytics = JQVAnalytics::SharedAnalyticsManager())
        analytics->FlushAnalyticsQueue();
}

extern "C" void _AnalyticsLogEventWithContext(const char* name, const char* json)
{
    JQVAnalytics* analytics = JQVAnalytics::SharedAnalyticsManager();
    if (analytics == nullptr)
        return;
    const std::string eventName = Text(name);
    PropertyListValue context;
    const bool parsed = ParseAnalyticsContext(json, json != nullptr ? std::strlen(json) : 0, context);
    // Bad text costs the event only its context. A null `json` takes this path too, with the
    // warning.
    if (!parsed)
        NSLog("WARNING: the context of '%s' is no JSON object; the event goes without one", eventName.c_str());
    analytics->LogAnalyticsEvent(&eventName, parsed ? &context : nullptr);
}

extern "C" void _AnalyticsSetDebugLogging(int32_t flag)
{
    if (JQVAnalytics* analytics = JQVAnalytics::SharedAnalyticsManager())
        analytics->SetDebugLogging(flag != 0);
}

extern "C" void _AnalyticsSetCanUseNetwork(int32_t flag)
{
    if (JQVAnalytics* analytics = JQVAnalytics::SharedAnalyticsManager())
        analytics->SetCanUseNetwork(flag != 0);
}

extern "C" void _InitWithAppKey(const char* appKey, const char* secret)
{
    std::printf("-> _InitWithAppKey()\n");
    // Flushed at once so that the trace line is out before the call goes on.
    std::fflush(stdout);
    _AnalyticsInitWithKeyAndSecret(appKey, secret);
}

// Needs no manager, since the event is only stored. One still open is dropped without being
// logged.
extern "C" void _OpenContextualEvent(const char* name)
{
    std::printf("-> _OpenContextualEvent : %s\n", Text(name).c_str());
    std::fflush(stdout);
    s_Contextual = ContextualEvent{Text(name)};
}

extern "C" void _AddKeyValueToContextualEvent(const char* key, const char* value)
{
    std::printf("-> _AddKeyValueToContextualEvent : %s  __  %s\n", Text(key).c_str(), Text(value).c_str());
    std::fflush(stdout);
    if (!s_Contextual)
    {
        LogNoContextualEvent("_AddKeyValueToContextualEvent");
        return;
    }
    // Values are stored as strings whatever they look like, so "5" stays text.
    JQVSetValue(s_Contextual->values, Text(key), PropertyListValue::String(Text(value)));
}

extern "C" void _CloseAndLogContextualEvent()
{
    std::printf("-> _CloseAndLogContextualEvent\n");
    std::fflush(stdout);
    if (!s_Contextual)
    {
        LogNoContextualEvent("_CloseAndLogContextualEvent");
        return;
    }
    // The event is moved out and the slot cleared before logging, so it counts as closed even when
    // no manager takes it. The reset is needed because an optional still holds a value after being
    // moved from.
    const ContextualEvent event = std::move(*s_Contextual);
    s_Contextual.reset();
    if (JQVAnalytics* analytics = JQVAnalytics::SharedAnalyticsManager())
        analytics->LogAnalyticsEvent(&event.name, &event.values);
}
