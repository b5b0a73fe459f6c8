/*
 * Turns script objects into text, expands composite format strings, and converts DateTime values
 * between ticks and the system clock. StringFormat converts to UTF-8 and hands over to
 * FormatComposite, which scans the format once from left to right and calls FormatArgument for
 * each placeholder. FormatArgument applies a numeric specifier or falls back to
 * ObjectToDisplayText, and both end in FormatInteger or FormatDouble for numbers. Malformed input
 * leaves through a raised script exception, so no partial text is returned. The DateTime part
 * stands apart and counts in ticks of 100 nanoseconds.
 */
#include "Platform/ScriptRuntime/StringFormat.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"

namespace covane
{
namespace
{
constexpr const char* kBadFormat = "Input string was not in a correct format.";
constexpr const char* kBadIndex =
    "Index (zero based) must be greater than or equal to zero and less than the size of the argument list.";

[[noreturn]] void RaiseFormat(const char* message)
{
    RaiseNew("System", "FormatException", message);
}

bool IsIntegerKind(TypeKind kind)
{
    // The test relies on the kinds from char to U8 being one unbroken run in TypeKind. Char falls
    // inside it, so ObjectToDisplayText has to deal with characters before it asks.
    return kind >= kTypeChar && kind <= kTypeU8;
}

bool IsSignedKind(TypeKind kind)
{
    return kind == kTypeI1 || kind == kTypeI2 || kind == kTypeI4 || kind == kTypeI8;
}

// The integer in a boxed value of an integer kind, widened.
int64_t BoxedInteger(Object* boxed, TypeKind kind, uint64_t* unsignedOut)
{
    const void* value = UnboxValue(boxed);
    int64_t s = 0;
    uint64_t u = 0;
    switch (kind)
    {
    case kTypeI1: s = *static_cast<const int8_t*>(value); break;
    case kTypeU1: u = *static_cast<const uint8_t*>(value); break;
    case kTypeI2: s = *static_cast<const int16_t*>(value); break;
    case kTypeU2: case kTypeChar: u = *static_cast<const uint16_t*>(value); break;
    case kTypeI4: s = *static_cast<const int32_t*>(value); break;
    case kTypeU4: u = *static_cast<const uint32_t*>(value); break;
    case kTypeI8: s = *static_cast<const int64_t*>(value); break;
    default: u = *static_cast<const uint64_t*>(value); break;
    }
    // The switch fills only one of the two views; the other gets the same 64 bits by a cast. An
    // unsigned value above INT64_MAX therefore comes out negative in s, so a caller needs
    // IsSignedKind to know which view to show.
    if (!IsSignedKind(kind))
        s = static_cast<int64_t>(u);
    else
        u = static_cast<uint64_t>(s);
    *unsignedOut = u;
    return s;
}

// The primitive kind of a boxed object, its enum's underlying kind, or 0.
TypeKind PrimitiveKind(const Class* klass)
{
    if (klass->isEnum && klass->elementClass != nullptr && klass->elementClass != klass)
        klass = klass->elementClass;
    // Kind 0 tells the callers that the object is no primitive and has to be shown by other means.
    if (klass->isValueType && klass->kind >= kTypeBoolean && klass->kind <= kTypeR8)
        return klass->kind;
    return TypeKind(0);
}

std::string FormatDouble(double value, char style, int precision)
{
    // Room for the largest double written out in full with 20 decimals.
    char buffer[400];
    // A negative precision means none was given: 'F' then shows 2 decimals, so 1.5 becomes 1.50,
    // and the general form takes 15 digits. The cut at 20 is what the buffer size counts on: a
    // sign, 309 digits, the point and 20 decimals make 331 characters.
    if (style == 'F')
        std::snprintf(buffer, sizeof(buffer), "%.*f", precision < 0 ? 2 : (precision > 20 ? 20 : precision), value);
    else
        std::snprintf(buffer, sizeof(buffer), "%.*g", precision <= 0 ? 15 : (precision > 20 ? 20 : precision), value);
    return buffer;
}

std::string FormatInteger(int64_t s, uint64_t u, bool isSigned, char style, int precision)
{
    if (style == 'F')
        return FormatDouble(isSigned ? static_cast<double>(s) : static_cast<double>(u), 'F', precision);
    const bool negative = style != 'X' && isSigned && s < 0;
    // Negating INT64_MIN directly would overflow. Adding 1 first gives 9223372036854775807 after
    // the negation, and the last 1 is added back in unsigned arithmetic for 9223372036854775808.
    const uint64_t magnitude = negative ? static_cast<uint64_t>(-(s + 1)) + 1 : u;
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), style == 'X' ? "%" PRIX64 : "%" PRIu64, magnitude);
    std::string digits = buffer;
    // Precision is a minimum count of digits and leaves the sign out: -7 with D3 is padded to 007
    // and then becomes -007. Longer numbers are not cut.
    if (precision > 0 && digits.size() < static_cast<size_t>(precision))
        digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
    return negative ? "-" + digits : digits;
}

// One argument with a format string ("F2", "D", "X", "G", or empty).
std::string FormatArgument(Object* argument, const std::string& spec)
{
    if (argument == nullptr)
        return std::string();
    const TypeKind kind = PrimitiveKind(ObjectGetClass(argument));
    // A specifier counts for numbers only. With any other argument it is ignored without being
    // checked, so {0:F2} on a string shows the string as it is.
    if (spec.empty() || kind == TypeKind(0) || kind == kTypeBoolean || kind == kTypeChar)
        return ObjectToDisplayText(argument);
    // Clearing bit 0x20 turns a lower-case ASCII letter into its capital, 'f' (0x66) into 'F'
    // (0x46), so both cases are accepted.
    const char style = static_cast<char>(spec[0] & ~0x20);
    if (style != 'F' && style != 'D' && style != 'X' && style != 'G')
        RaiseFormat(kBadFormat);
    int precision = -1;
    if (spec.size() > 1)
    {
        // Only digits may follow the letter, so F-1 and F2x raise, and a negative precision can
        // only mean that none was written.
        for (size_t i = 1; i < spec.size(); ++i)
            if (spec[i] < '0' || spec[i] > '9')
                RaiseFormat(kBadFormat);
        precision = std::atoi(spec.c_str() + 1);
    }
    if (kind == kTypeR4 || kind == kTypeR8)
    {
        if (style == 'D' || style == 'X')
            RaiseFormat("Format specifier was invalid.");
        const double value = kind == kTypeR4 ? *static_cast<const float*>(UnboxValue(argument))
                                             : *static_cast<const double*>(UnboxValue(argument));
        return FormatDouble(value, style, precision);
    }
    uint64_t u = 0;
    const int64_t s = BoxedInteger(argument, kind, &u);
    return FormatInteger(s, u, IsSignedKind(kind), style == 'G' ? 'D' : style, precision);
}

// Reads digits at `i`; false when there are none.
bool ReadNumber(const std::string& text, size_t& i, int& out)
{
    const size_t start = i;
    int value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
    {
        value = value * 10 + (text[i] - '0');
        // The check runs after each digit, so the value never exceeds 1000000 when the next one is
        // added and the multiplication cannot overflow an int.
        if (value > 1000000)
            RaiseFormat(kBadFormat);
        ++i;
    }
    // `i` is left on the first character that is no digit, where the caller goes on parsing.
    out = value;
    return i > start;
}
}

std::string ObjectToDisplayText(Object* object)
{
    if (object == nullptr)
        return std::string();
    Class* klass = ObjectGetClass(object);
    // Strings and primitives are shown without calling script code; only what is left after these
    // cases pays for a ToString call.
    if (klass->kind == kTypeString)
        return StringToUTF8(static_cast<String*>(object));
    const TypeKind kind = PrimitiveKind(klass);
    if (kind == kTypeBoolean)
        return *static_cast<const bool*>(UnboxValue(object)) ? "True" : "False";
    if (kind == kTypeChar)
    {
        const char16_t unit = *static_cast<const char16_t*>(UnboxValue(object));
        return StringToUTF8(StringNewUTF16(&unit, 1));
    }
    if (kind == kTypeR4 || kind == kTypeR8)
    {
        const double value = kind == kTypeR4 ? *static_cast<const float*>(UnboxValue(object))
                                             : *static_cast<const double*>(UnboxValue(object));
        // A float gets 7 digits because widening it exposes its rounding error: 0.1f shown with 15
        // digits would be 0.100000001490116.
        return FormatDouble(value, 'G', kind == kTypeR4 ? 7 : 15);
    }
    if (IsIntegerKind(kind))
    {
        uint64_t u = 0;
        const int64_t s = BoxedInteger(object, kind, &u);
        return FormatInteger(s, u, IsSignedKind(kind), 'D', -1);
    }
    const Method* toString = ClassGetMethod(klass, "ToString", 0, kLookupInstanceOnly);
    if (toString == nullptr)
        return klass->fullName.c_str();
    Object* exception = nullptr;
    Object* text = RuntimeInvoke(toString, object, nullptr, 0, nullptr, &exception);
    // The invoke hands a thrown exception back through the out parameter, so it has to be raised
    // again here before the result is used.
    if (exception != nullptr)
        Raise(static_cast<Exception*>(exception));
    return StringToUTF8(static_cast<String*>(text));
}

std::string FormatComposite(const std::string& format, Array* args)
{
    std::string out;
    out.reserve(format.size() + 16);
    const size_t argCount = ArrayLength(args);
    for (size_t i = 0; i < format.size();)
    {
        const char c = format[i];
        // A placeholder's own closing brace is consumed further down, so one met here is plain
        // text and legal only when doubled.
        if (c == '}')
        {
            if (i + 1 < format.size() && format[i + 1] == '}')
            {
                out += '}';
                i += 2;
                continue;
            }
            RaiseFormat(kBadFormat);
        }
        if (c != '{')
        {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '{')
        {
            out += '{';
            i += 2;
            continue;
        }
        // A placeholder is read strictly in order, with no blanks skipped: index, optional width
        // after a comma, optional specifier after a colon, closing brace. {0,-8:F2} gives index 0,
        // width 8, left alignment and specifier F2.
        ++i;
        int index = 0;
        if (!ReadNumber(format, i, index))
            RaiseFormat(kBadFormat);
        int width = 0;
        bool leftAlign = false;
        if (i < format.size() && format[i] == ',')
        {
            ++i;
            if (i < format.size() && format[i] == '-')
            {
                leftAlign = true;
                ++i;
            }
            if (!ReadNumber(format, i, width))
                RaiseFormat(kBadFormat);
        }
        std::string spec;
        if (i < format.size() && format[i] == ':')
        {
            // The specifier runs up to the next closing brace. If there is none, the loop stops at
            // the end of the text and the check below raises.
            for (++i; i < format.size() && format[i] != '}'; ++i)
                spec += format[i];
        }
        if (i >= format.size() || format[i] != '}')
            RaiseFormat(kBadFormat);
        ++i;
        // The index is checked once the placeholder has proved well formed, so a malformed one
        // reports the format error first. ReadNumber takes no sign, so the index is not negative
        // and the cast keeps its value.
        if (static_cast<size_t>(index) >= argCount)
            RaiseFormat(kBadIndex);
        const std::string text = FormatArgument(ArrayGetObject(args, static_cast<size_t>(index)), spec);
        // The width is a minimum: {0,5} puts two spaces before abc, {0,-5} puts them after it, and
        // longer text is kept whole.
        const size_t padding = text.size() < static_cast<size_t>(width) ? static_cast<size_t>(width) - text.size() : 0;
        if (!leftAlign)
            out.append(padding, ' ');
        out += text;
        if (leftAlign)
            out.append(padding, ' ');
    }
    return out;
}

String* StringFormat(String* format, Array* args)
{
    if (format == nullptr)
        RaiseNew("System", "ArgumentNullException", "Value cannot be null.\nParameter name: format");
    const std::string text = FormatComposite(StringToUTF8(format), args);
    return StringNewLength(text.data(), text.size());
}

DateTime DateTime::FromTicks(int64_t ticks, Kind kind)
{
    // The mask keeps the upper bits of a negative or oversized tick count from spilling into the
    // kind.
    return DateTime{(static_cast<uint64_t>(ticks) & kTicksMask) | (static_cast<uint64_t>(kind) << kKindShift)};
}

int64_t DateTime::UniversalTicks() const
{
    if (GetKind() == kUtc)
        return Ticks();
    constexpr int64_t kTicksPerSecond = 10000000;
    // The broken-down time read back as local time gives the offset.
    const int64_t ticks = Ticks() - kUnixEpochTicks;
    int64_t seconds = ticks / kTicksPerSecond;
    // Division rounds towards zero, but times before 1970 need rounding down: one tick before the
    // epoch gives quotient 0 and remainder -1, and has to count as second -1.
    if (ticks % kTicksPerSecond < 0)
        --seconds;
    const time_t asUniversal = static_cast<time_t>(seconds);
    std::tm broken{};
    gmtime_r(&asUniversal, &broken);
    // With -1 the C library decides for itself whether daylight saving time holds at that date.
    broken.tm_isdst = -1;
    const time_t local = mktime(&broken);
    // At two hours east of UTC, 12:00 read as local time is the instant 10:00 UTC, so the
    // difference is -7200 seconds and the ticks move back two hours. Only whole seconds are added,
    // so the fraction of a second survives.
    return Ticks() + (int64_t(local) - seconds) * kTicksPerSecond;
}

DateTime DateTime::get_Now()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    const int64_t offsetSeconds = local.tm_gmtoff;
    // tm_gmtoff counts seconds east of UTC with daylight saving included, so adding it gives the
    // local wall clock. A remainder of 250000000 nanoseconds becomes 2500000 ticks.
    const int64_t ticks = kUnixEpochTicks + (static_cast<int64_t>(now.tv_sec) + offsetSeconds) * 10000000 +
        now.tv_nsec / 100;
    return FromTicks(ticks, kLocal);
}
}
