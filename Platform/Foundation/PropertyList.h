#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Property lists, the one reader and writer of the user-defaults file, of the
// bundle's Info.plist and of the back end's answers: XML, and binary through
// libplist. Numbers keep the type code they were made with
// ("i" int, "f" float; read from a file, <integer> is "q" and <real> "d"), so
// the preferences' type rules hold in memory as on the device.
// Thread safety: values are plain data; the functions keep no state.
struct PropertyListEntry;

struct PropertyListValue
{
    enum Kind
    {
        kString,
        kNumber,
        kBoolean,
        kData,
        kDate,
        kArray,
        kDictionary,
        // Only in memory: no answer, or a value that is not there. The file
        // forms have no null; it is written as the empty text.
        kNull,
    };

    Kind kind = kString;
    // The text of strings and dates, the bytes of data.
    std::string text;
    // Numbers: the type code's first character, and the value in the field
    // that fits it (integers in `integer`, "f" and "d" in `real`).
    char typeCode = 0;
    int64_t integer = 0;
    double real = 0.0;
    bool boolean = false;
    std::vector<PropertyListValue> array;
    // In the order written; keys are unique.
    std::vector<PropertyListEntry> dictionary;

    static PropertyListValue String(std::string text);
    static PropertyListValue Integer(int64_t value, char typeCode = 'q');
    static PropertyListValue Real(double value, char typeCode = 'd');
    static PropertyListValue Boolean(bool value);

    bool IsIntegral() const;
    // The dictionary entry under `key`, or null.
    const PropertyListValue* Find(const std::string& key) const;
};

// One key of a dictionary and its value.
struct PropertyListEntry
{
    PropertyListEntry(std::string key, PropertyListValue value) : first(std::move(key)), second(std::move(value)) {}
    std::string first;
    PropertyListValue second;
};

// Parses a whole property list, XML or binary ("bplist00"); false (and `out`
// unchanged) when the bytes are not one: malformed XML, an unknown element, a
// number that does not parse, a dictionary key without a value, a damaged
// binary list, nesting deeper than 512. Binary integers are "q", reals "d",
// dates their ISO 8601 text in UTC, unique ids integers.
bool ParsePropertyList(const char* text, size_t length, PropertyListValue& out);
bool ReadPropertyListFile(const std::string& path, PropertyListValue& out);
// The XML form (UTF-8, tab-indented).
std::string WritePropertyList(const PropertyListValue& root);
// The binary form ("bplist00"); empty when libplist cannot write it.
std::string WriteBinaryPropertyList(const PropertyListValue& root);
// Writes to a sibling temporary file renamed over `path`: a failed write
// leaves the old file as it was. False on any failure.
bool WritePropertyListFile(const std::string& path, const PropertyListValue& root);

// Reads a date's ISO 8601 text in UTC ("2001-01-01T00:00:00.25Z") up to its
// fraction of a second: the seconds since the Unix epoch and the fraction in
// units of 10^-digits s (further digits dropped). Answers what follows (the
// "Z"), or null when the text does not start with a date and time.
const char* ReadDateTextSeconds(const char* text, int digits, int64_t& unixSeconds, int64_t& fraction);
