#include "Libraries/Plugins/iOS/PluginBridges.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include "Libraries/Plugins/iOS/AnalyticsRecorder.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/PropertyList.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"

namespace
{
EngineString Text(const char* text)
{
    return text != nullptr ? text : "";
}

char* HeapCopy(const EngineString& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void RecordCall(const char* operation, EngineString name, AnalyticsContext context = AnalyticsContext())
{
    GetAnalyticsRecorder().Record(AnalyticsRecorder::Call{operation, std::move(name), std::move(context)});
}

// The one contextual event being built; a new one replaces it.
struct ContextualEvent
{
    bool open = false;
    EngineString name;
    AnalyticsContext values;
};
ContextualEvent s_Contextual;

void SetContextValue(const EngineString& key, const EngineString& value)
{
    for (auto& entry : s_Contextual.values)
    {
        if (entry.first == key)
        {
            entry.second = value;
            return;
        }
    }
    s_Contextual.values.emplace_back(key, value);
}
}

bool ParseAnalyticsContext(const char* json, size_t length, AnalyticsContext& out)
{
    out.clear();
    const char* begin = json != nullptr ? json : "";
    // Not throwing: invalid text comes back as a discarded value.
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(begin, begin + length, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return false;
    for (const auto& member : parsed.items())
    {
        const auto& value = member.value();
        const std::string text = value.is_string()
            ? value.get<std::string>()
            : value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        out.emplace_back(EngineString(member.key().c_str(), member.key().size()), EngineString(text.c_str(), text.size()));
    }
    return true;
}

extern "C" void _InitWithAppKey(const char* appKey, const char* secret)
{
    std::printf("-> _InitWithAppKey()\n");
    (void)secret;
    RecordCall("initWithAppKey", Text(appKey));
}

extern "C" void _OpenContextualEvent(const char* name)
{
    std::printf("-> _OpenContextualEvent : %s\n", Text(name).c_str());
    s_Contextual = ContextualEvent{true, Text(name), {}};
}

extern "C" void _AddKeyValueToContextualEvent(const char* key, const char* value)
{
    std::printf("-> _AddKeyValueToContextualEvent : %s  __  %s\n", Text(key).c_str(), Text(value).c_str());
    SetContextValue(Text(key), Text(value));
}

extern "C" void _CloseAndLogContextualEvent()
{
    std::printf("-> _CloseAndLogContextualEvent\n");
    if (!s_Contextual.open)
        return;
    RecordCall("logEventWithContext", s_Contextual.name, std::move(s_Contextual.values));
    s_Contextual = ContextualEvent();
}

extern "C" char* Q4TGetCFUUID()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1)
    {
        NSLog("Q4TGetCFUUID - no random bytes");
        return nullptr;
    }
    // Version 4 (random), variant 1.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    char text[37];
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
        bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10], bytes[11],
        bytes[12], bytes[13], bytes[14], bytes[15]);
    NSLog("Q4TGetCFUUID - %s", text);
    return HeapCopy(EngineString(text));
}

extern "C" char* Q4TGetAppVersion()
{
    const PropertyListValue* version = NSBundle::GetMainBundleInfoDictionary().Find("CFBundleShortVersionString");
    if (version == nullptr || version->kind != PropertyListValue::kString)
    {
        NSLog("Q4TGetAppVersion - the bundle has no CFBundleShortVersionString");
        return nullptr;
    }
    return HeapCopy(EngineString(version->text.c_str(), version->text.size()));
}

extern "C" void _AnalyticsInitWithKeyAndSecret(const char* appKey, const char* secret)
{
    (void)secret;
    RecordCall("init", Text(appKey));
}

extern "C" void _AnalyticsLogEvent(const char* name)
{
    RecordCall("logEvent", Text(name));
}

extern "C" void _AnalyticsLogAppStart()
{
    RecordCall("logAppStart", "");
}

extern "C" void _AnalyticsFlushQueue()
{
    RecordCall("flush", "");
}

extern "C" void _AnalyticsLogEventWithContext(const char* name, const char* json)
{
    const EngineString text = Text(json);
    AnalyticsContext context;
    if (!ParseAnalyticsContext(text.data(), text.size(), context))
    {
        LogError(FormatString("_AnalyticsLogEventWithContext: the context of '%s' is no JSON object; the event is dropped",
            Text(name).c_str()));
        return;
    }
    RecordCall("logEventWithContext", Text(name), std::move(context));
}

extern "C" void _AnalyticsSetDebugLogging(bool on)
{
    RecordCall("setDebugLogging", on ? "true" : "false");
}

extern "C" void _AnalyticsSetCanUseNetwork(bool on)
{
    RecordCall("setCanUseNetwork", on ? "true" : "false");
}
