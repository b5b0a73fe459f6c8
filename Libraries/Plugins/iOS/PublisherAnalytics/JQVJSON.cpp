/*
 * Writes a property list tree as JSON text by recursive descent. The two public functions check
 * the kind of the root and hand it to the dictionary or array writer; these pass each child to
 * AppendValue, which calls them back for nested containers. The Append functions share one output
 * string and add to its end, so the order of the calls is the order of the text. Dates and data,
 * for which JSON has no type, become plain text first and are then quoted like strings.
 */
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVJSON.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

namespace
{
void AppendValue(std::string& out, const PropertyListValue& value);

// nlohmann's writer escapes as RFC 8259 asks; with `replace` it turns
// invalid UTF-8 into U+FFFD instead of throwing.
std::string Quoted(const std::string& text)
{
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string RealText(double real)
{
    // JSON has no token for infinity or NaN.
    if (!std::isfinite(real))
        return "null";
    char buffer[64];
    // Without a precision argument to_chars gives the shortest text that reads back as the same
    // double, whatever the locale: 0.1 gives "0.1". It writes no terminator, so the length comes
    // from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), real);
    return std::string(buffer, result.ptr);
}

// Dates are kept as their ISO 8601 text in UTC; written as the local medium
// date and full time ("Nov 14, 2023, 10:13:20 PM Coordinated Universal Time"
// reads "Nov 14, 2023, 10:13:20 PM UTC" here: the zone's abbreviation).
std::string DateText(const std::string& iso)
{
    struct tm parsed = {};
    // Parsing stops after the seconds, so a trailing "Z" is ignored. Text that does not match is
    // passed on unchanged.
    if (strptime(iso.c_str(), "%Y-%m-%dT%H:%M:%S", &parsed) == nullptr)
        return iso;
    // timegm takes the fields as UTC; mktime would take them as local time and shift the moment by
    // the zone's offset.
    const time_t when = timegm(&parsed);
    struct tm local = {};
    localtime_r(&when, &local);
    char text[96];
    std::strftime(text, sizeof(text), "%b %e, %Y, %I:%M:%S %p %Z", &local);
    return text;
}

// Hex digits in groups of four bytes: 01 02 03 04 05 gives "<01020304 05>", and no bytes give
// "<>".
std::string DataDescription(const std::string& bytes)
{
    std::string text = "<";
    char digits[3];
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (i > 0 && i % 4 == 0)
            text += ' ';
        // Where char is signed, 0x80 without the cast would widen to ffffff80, and the buffer
        // would keep only "ff".
        std::snprintf(digits, sizeof(digits), "%02x", (unsigned char)bytes[i]);
        text += digits;
    }
    return text + ">";
}

// An empty dictionary comes out as "{  }", with both inner spaces.
void AppendDictionary(std::string& out, const PropertyListValue& dictionary)
{
    out += "{ ";
    bool first = true;
    for (const PropertyListEntry& entry : dictionary.dictionary)
    {
        if (!first)
            out += ", ";
        first = false;
        out += Quoted(entry.first);
        out += " : ";
        AppendValue(out, entry.second);
    }
    out += " }";
}

void AppendArray(std::string& out, const PropertyListValue& array)
{
    out += "[ ";
    for (size_t i = 0; i < array.array.size(); ++i)
    {
        if (i > 0)
            out += ", ";
        AppendValue(out, array.array[i]);
    }
    out += " ]";
}

void AppendValue(std::string& out, const PropertyListValue& value)
{
    switch (value.kind)
    {
        case PropertyListValue::kString: out += Quoted(value.text); break;
        case PropertyListValue::kNumber:
            out += value.IsIntegral() ? std::to_string(value.integer) : RealText(value.real);
            break;
        case PropertyListValue::kBoolean: out += value.boolean ? "1" : "0"; break;
        case PropertyListValue::kData: out += Quoted(DataDescription(value.text)); break;
        case PropertyListValue::kDate: out += Quoted(DateText(value.text)); break;
        case PropertyListValue::kArray: AppendArray(out, value); break;
        case PropertyListValue::kDictionary: AppendDictionary(out, value); break;
        case PropertyListValue::kNull: out += "null"; break;
    }
}
}

std::string JQVJSON::JSONStringFromDictionary(const PropertyListValue* dictionary)
{
    if (dictionary == nullptr || dictionary->kind != PropertyListValue::kDictionary)
        return std::string();
    std::string out;
    AppendDictionary(out, *dictionary);
    return out;
}

std::string JQVJSON::JSONStringFromArray(const PropertyListValue* array)
{
    if (array == nullptr || array->kind != PropertyListValue::kArray)
        return std::string();
    std::string out;
    AppendArray(out, *array);
    return out;
}
