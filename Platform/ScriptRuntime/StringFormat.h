#pragma once

#include <cstdint>
#include <string>

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptString.h"

// The base library's composite formatting (System.String.Format) and the
// text of an object as formatting shows it, and the clock of System.DateTime.
namespace covane
{
// "{n}", "{n,w}" (right-aligned in w characters, left-aligned for negative
// w) and "{n:F2}", "{n:D4}", "{n:X}", "{n:G}"; "{{" and "}}" stand for the
// braces themselves. A malformed format raises System.FormatException "Input
// string was not in a correct format.", an index outside the arguments
// FormatException "Index (zero based) must be greater than or equal to zero
// and less than the size of the argument list.", a null format
// ArgumentNullException.
String* StringFormat(String* format, Array* args);
// The same on UTF-8 text, for native callers.
std::string FormatComposite(const std::string& format, Array* args);

// An argument as formatting shows it: "" for null, the text of a string,
// primitives in invariant form, anything else its ToString (the class's
// full name when it has none). A ToString that raises passes the exception on.
std::string ObjectToDisplayText(Object* object);

// System.DateTime: 100-nanosecond ticks since 0001-01-01 in the low 62 bits,
// the kind (0 unspecified, 1 UTC, 2 local) in the top two.
struct DateTime
{
    uint64_t dateData;
    static constexpr const char* kScriptTypeName = "System.DateTime";

    static constexpr uint64_t kTicksMask = 0x3FFFFFFFFFFFFFFFull;
    static constexpr int kKindShift = 62;
    enum Kind : uint64_t
    {
        kUnspecified = 0,
        kUtc = 1,
        kLocal = 2,
    };
    static DateTime FromTicks(int64_t ticks, Kind kind);
    int64_t Ticks() const { return static_cast<int64_t>(dateData & kTicksMask); }
    Kind GetKind() const { return static_cast<Kind>(dateData >> kKindShift); }
    // The local date and time of the system clock.
    static DateTime get_Now();
    // ToUniversalTime's ticks: a UTC value as it stands, a local or
    // unspecified one moved by the local offset at that time (as the C
    // library knows it, TZ honoured).
    int64_t UniversalTicks() const;
};
// Ticks of 1970-01-01 00:00:00.
constexpr int64_t kUnixEpochTicks = 621355968000000000;
}
