/*
 * Turns a parameter map into JSON text and writes texts to the engine log behind a static switch.
 * ToJson wraps ToJsonUTF8, which walks the map's entries and appends to one growing std::string;
 * each value is written in the form its runtime class calls for. Both switches are process-wide,
 * and only debugLogging is read here: canUseNetwork is merely stored for others to consult.
 */
#include "Game/Services/PublisherAnalyticsLog.h"

#include <cstdio>

#include "ScriptAPI/core/Debug.h"

// Off at start, so both echo functions stay silent until someone sets it.
bool PublisherAnalyticsLog::debugLogging = false;
bool PublisherAnalyticsLog::canUseNetwork = true;

namespace
{
// Appends the text with its surrounding quotes, so callers add only the separators.
void AppendJsonString(std::string& out, const std::string& text)
{
    out += '"';
    for (const char c : text)
    {
        // The range test needs the unsigned value: where char is signed, UTF-8 bytes from 0x80 up
        // are negative and would be escaped as control characters.
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c)
        {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (byte < 0x20)
            {
                char escaped[8];
                std::snprintf(escaped, sizeof(escaped), "\\u%04x", byte);
                out += escaped;
            }
            else
                out += c;
        }
    }
    out += '"';
}

// Compares class identity, so a value of a derived class does not match.
bool IsClass(covane::Object* value, const char* fullName)
{
    return value->m_Class == covane::ClassFromFullName(fullName);
}

void AppendJsonValue(std::string& out, covane::Object* value)
{
    // Large enough for every number format used below. The null test comes first because all later
    // tests read the value's class.
    char number[64];
    if (value == nullptr)
        out += "null";
    else if (value->m_Class->kind == covane::kTypeString)
        AppendJsonString(out, covane::StringToUTF8(static_cast<covane::String*>(value)));
    else if (IsClass(value, "System.Boolean"))
        out += *static_cast<bool*>(covane::UnboxValue(value)) ? "true" : "false";
    else if (IsClass(value, "System.Int32"))
    {
        std::snprintf(number, sizeof(number), "%d", *static_cast<int32_t*>(covane::UnboxValue(value)));
        out += number;
    }
    else if (IsClass(value, "System.Int64"))
    {
        // The cast makes the argument match %lld whatever type int64_t is on the platform.
        std::snprintf(number, sizeof(number), "%lld",
            static_cast<long long>(*static_cast<int64_t*>(covane::UnboxValue(value))));
        out += number;
    }
    else if (IsClass(value, "System.Single") || IsClass(value, "System.Double"))
    {
        const double real = IsClass(value, "System.Single") ? *static_cast<float*>(covane::UnboxValue(value))
                                                             : *static_cast<double*>(covane::UnboxValue(value));
        // Seventeen significant digits let a double be read back exactly. A float is widened
        // first, so 0.1f comes out as 0.10000000149011612.
        std::snprintf(number, sizeof(number), "%.17g", real);
        out += number;
    }
    else
        AppendJsonString(out, value->m_Class->fullName.c_str());
}
}

void PublisherAnalyticsLog::Echo(covane::String* text)
{
    if (debugLogging)
        KemraEngine::Debug::Log(text);
}

void PublisherAnalyticsLog::EchoUTF8(const std::string& text)
{
    if (debugLogging)
        KemraEngine::Debug::Log(covane::StringNewLength(text.data(), text.size()));
}

std::string PublisherAnalyticsLog::ToJsonUTF8(ParameterMap* map)
{
    // A null map gives an empty text, whereas an empty map gives {}.
    if (map == nullptr)
        return std::string();
    std::string out = "{";
    for (int32_t i = 0; i < map->_count; ++i)
    {
        if (i > 0)
            out += ',';
        // Key and value share an index in the two arrays. Entries level = 3 and won = true give
        // {"level":3,"won":true}.
        covane::Object* key = covane::ArrayGetObject(map->_keys, static_cast<size_t>(i));
        AppendJsonString(out, covane::StringToUTF8(static_cast<covane::String*>(key)));
        out += ':';
        AppendJsonValue(out, covane::ArrayGetObject(map->_values, static_cast<size_t>(i)));
    }
    out += '}';
    return out;
}

covane::String* PublisherAnalyticsLog::ToJson(ParameterMap* map)
{
    const std::string json = ToJsonUTF8(map);
    return covane::StringNewLength(json.data(), json.size());
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_STATIC_FIELD(PublisherAnalyticsLog, debugLogging, kFieldPublic),
    COVANE_STATIC_FIELD(PublisherAnalyticsLog, canUseNetwork, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(PublisherAnalyticsLog, Echo, kMethodPublic),
    COVANE_METHOD(PublisherAnalyticsLog, ToJson, kMethodPublic),
};
KEMRA_GAME_CLASS(PublisherAnalyticsLogClass, With(Game::DeclareGameClass("PublisherAnalyticsLog", "System.Object",
    kTypePublic | kTypeSealed | kTypeAbstract, sizeof(PublisherAnalyticsLog)), kFields, kMethods))
}
