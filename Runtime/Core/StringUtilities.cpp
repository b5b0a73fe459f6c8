/*
 * Free functions for comparing, joining, splitting, formatting and parsing text. Most take views
 * or C strings and return a new EngineString or TempString, and they share no changing state. The
 * printf-style functions all go through FormatIntoBuffer and a fixed stack buffer, which caps
 * their output. Two functions pack a version into 32 bits, in layouts that cannot be compared with
 * each other.
 */
#include "Runtime/Core/StringUtilities.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Counts the terminating NUL, so formatted text is cut at 10239 characters. The buffer lives on
// the stack, so a formatting call needs that much room there.
static const size_t kFormatBufferSize = 10240;

bool StringBeginsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool StringEndsWith(std::string_view text, std::string_view suffix)
{
    return StrEndsWith(text.data(), text.size(), suffix.data(), suffix.size());
}

bool StrEndsWith(const char* text, size_t length, const char* suffix, size_t suffixLength)
{
    // Must come before the subtraction below, which would otherwise point in front of the text. An
    // empty suffix matches any text.
    if (length < suffixLength)
        return false;
    return memcmp(text + length - suffixLength, suffix, suffixLength) == 0;
}

bool StrIEndsWith(const char* text, size_t length, const char* suffix, size_t suffixLength)
{
    if (length < suffixLength)
        return false;
    const char* tail = text + length - suffixLength;
    for (size_t i = 0; i < suffixLength; ++i)
    {
        if (ToLowerASCII(tail[i]) != ToLowerASCII(suffix[i]))
            return false;
    }
    return true;
}

// Compares unsigned bytes, so those from 0x80 up sort after ASCII. The result is the difference of
// the first unequal bytes, not just a sign: "ab" against "a" gives 98.
int StrCmp(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    while (*x != 0 && *x == *y)
    {
        ++x;
        ++y;
    }
    return static_cast<int>(*x) - static_cast<int>(*y);
}

int StrICmp(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y)
    {
        int cx = static_cast<unsigned char>(ToLowerASCII(static_cast<char>(*x)));
        int cy = static_cast<unsigned char>(ToLowerASCII(static_cast<char>(*y)));
        // Equal bytes that are both 0 mean both strings ended together, and the difference is then
        // 0.
        if (cx != cy || cx == 0)
            return cx - cy;
    }
}

TempString JoinStrings(std::string_view first, std::string_view separator, std::string_view second)
{
    TempString result;
    // The separator appears only between two non-empty parts: an empty first part and "b" give
    // "b".
    bool both = !first.empty() && !second.empty();
    result.reserve(first.size() + second.size() + (both ? separator.size() : 0));
    result.append(first);
    if (both)
        result.append(separator);
    result.append(second);
    return result;
}

EngineString ConcatCStrings(const char* a, const char* b)
{
    return ConcatStringAndCString(a, b);
}

// `b` must not be null, since strlen reads it.
EngineString ConcatStringAndCString(std::string_view text, const char* b)
{
    size_t bLength = strlen(b);
    EngineString result;
    result.reserve(text.size() + bLength);
    result.append(text);
    result.append(b, bLength);
    return result;
}

// `characters` is a set, not a sequence. Trimming "-" from "--a-b-" finds positions 2 and 4 and
// returns "a-b"; inner matches stay.
EngineString Trim(std::string_view text, std::string_view characters)
{
    size_t begin = text.find_first_not_of(characters);
    if (begin == std::string_view::npos)
        return EngineString();
    size_t end = text.find_last_not_of(characters);
    return EngineString(text.substr(begin, end - begin + 1));
}

// Appends to `out` without clearing it and drops empty pieces. `maxParts` of 0 or less means no
// limit; from 2 up, the last part is the unsplit rest, separators included. "a,,b,c" gives "a",
// "b", "c" without a limit, but "a" and ",b,c" with a limit of 2.
void SplitStringAt(std::string_view text, char separator, EngineStringArray& out, int maxParts)
{
    if (maxParts == 1)
    {
        if (!text.empty())
            out.emplace_back(text);
        return;
    }
    int taken = 0;
    size_t start = 0;
    while (start < text.size())
    {
        if (maxParts >= 2 && taken == maxParts - 1)
        {
            out.emplace_back(text.substr(start));
            return;
        }
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
        {
            out.emplace_back(text.substr(start, end - start));
            ++taken;
        }
        start = end + 1;
    }
}

EngineStringArray SplitString(const char* characters, size_t length, char separator)
{
    EngineStringArray parts;
    SplitStringAt(std::string_view(characters, length), separator, parts, 0);
    return parts;
}

// Text without a leading number gives 0. The number must fit an int, as atoi leaves overflow
// undefined.
int StringToInt(const char* text)
{
    return atoi(text);
}

EngineString IntToString(int value)
{
    return FormatString("%i", value);
}

// Takes an optional sign, digits and a fraction after '.', whatever the locale; there is no
// exponent and no skipping of leading spaces. "-1.25e3" gives -1.25 with 5 characters consumed. A
// lone sign gives 0 yet counts as consumed.
float ParseFloatSimple(const char* text, int* consumed)
{
    const char* p = text;
    double sign = 1.0;
    if (*p == '+' || *p == '-')
    {
        sign = *p == '-' ? -1.0 : 1.0;
        ++p;
    }
    double value = 0.0;
    while (*p >= '0' && *p <= '9')
        value = value * 10.0 + (*p++ - '0');
    if (*p == '.')
    {
        ++p;
        double weight = 0.1;
        while (*p >= '0' && *p <= '9')
        {
            value += (*p++ - '0') * weight;
            weight *= 0.1;
        }
    }
    if (consumed != nullptr)
        *consumed = static_cast<int>(p - text);
    return static_cast<float>(sign * value);
}

// The one formatting step both string kinds share; `buffer` holds kFormatBufferSize bytes.
static size_t FormatIntoBuffer(char* buffer, const char* format, va_list args)
{
    int written = vsnprintf(buffer, kFormatBufferSize, format, args);
    if (written < 0)
    {
        buffer[0] = '\0';
        return 0;
    }
    // vsnprintf returns the length the full text would have had, so 12000 must become 10239, the
    // number of characters really in the buffer.
    return static_cast<size_t>(written) < kFormatBufferSize ? static_cast<size_t>(written) : kFormatBufferSize - 1;
}

// `args` is used up by the call: the caller must not read from it again, only end it, as
// FormatString does.
EngineString VFormatString(const char* format, va_list args)
{
    char buffer[kFormatBufferSize];
    size_t length = FormatIntoBuffer(buffer, format, args);
    return EngineString(buffer, length);
}

EngineString FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    EngineString result = VFormatString(format, args);
    va_end(args);
    return result;
}

TempString VFormatTempString(const char* format, va_list args)
{
    char buffer[kFormatBufferSize];
    size_t length = FormatIntoBuffer(buffer, format, args);
    return TempString(buffer, length);
}

TempString FormatTempString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    TempString result = VFormatTempString(format, args);
    va_end(args);
    return result;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// `count` is in bytes, so up to twice as many characters are read. Returns the number of whole
// bytes written before the first bad digit: "1fz" with a count of 2 stores 0x1f and returns 1.
size_t HexToBytes(const char* text, size_t count, uint8_t* out)
{
    for (size_t i = 0; i < count; ++i)
    {
        // A NUL fails the digit test, so the high digit's check also keeps the
        // low digit's read inside the text.
        int high = HexDigitValue(text[2 * i]);
        if (high < 0)
            return i;
        int low = HexDigitValue(text[2 * i + 1]);
        if (low < 0)
            return i;
        out[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return count;
}

// Writes exactly 2 * count characters and no terminating NUL.
void BytesToHex(const uint8_t* bytes, size_t count, char* out)
{
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; ++i)
    {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0xF];
    }
}

EngineString BytesToHexString(const void* bytes, size_t count)
{
    EngineString result(2 * count, '\0');
    BytesToHex(static_cast<const uint8_t*>(bytes), count, result.data());
    return result;
}

// The values order releases inside the packed number: d, a, b, then f and r as equals, then p. An
// unknown letter ranks below them all.
static uint32_t ReleaseTypeNibble(char letter)
{
    switch (letter)
    {
        case 'a': case 'A': return 4;
        case 'b': case 'B': return 6;
        case 'd': case 'D': return 2;
        case 'f': case 'F': return 8;
        case 'p': case 'P': return 10;
        case 'r': case 'R': return 8;
        default: return 0;
    }
}

// The mask keeps even a non-digit within four bits, so it cannot spill into a neighbouring field.
static uint32_t DigitNibble(char c)
{
    return static_cast<uint32_t>(c - '0') & 0xF;
}

static bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Packs one decimal digit per hex digit: two for major, one each for minor, patch and release
// type, three for build. "5.3.2f1" becomes 0x05328001. The separator after major and minor is
// skipped without checking which character it is.
uint32_t VersionToNumber(const char* text)
{
    const char* p = text;
    if (*p == '\0')
        return 0;
    uint32_t majorTens = 0;
    uint32_t majorUnits = DigitNibble(*p++);
    if (IsDigit(*p))
    {
        // A second digit shows that the first was the tens: "10" gives 1 and 0.
        majorTens = majorUnits;
        majorUnits = DigitNibble(*p++);
    }
    uint32_t minor = 0, patch = 0, type = 8, build = 0;
    // Each field is read only while text remains; a version that ends early is
    // a final release of build 0.
    if (*p != '\0' && *++p != '\0')
    {
        minor = DigitNibble(*p++);
        if (*p != '\0' && *++p != '\0')
        {
            patch = DigitNibble(*p++);
            if (*p != '\0')
            {
                type = ReleaseTypeNibble(*p++);
                for (int digits = 0; digits < 3 && IsDigit(*p); ++digits)
                    build = build << 4 | DigitNibble(*p++);
            }
        }
    }
    return majorTens << 28 | majorUnits << 24 | minor << 20 | patch << 16 | type << 12 | build;
}

EngineString ToLowerString(std::string_view text)
{
    EngineString result(text);
    for (char& c : result)
        c = ToLowerASCII(c);
    return result;
}

// Packs binary fields: major in 8 bits, minor and patch in 4 each, letter rank in 4, number in 12.
// "5.3.2f1" becomes 0x05323001. A missing or unknown letter ranks as 'f', and null reads as an
// empty string, giving 0x00003000.
uint32_t ParseVersionNumbers(const char* version, void* unused)
{
    (void)unused;
    uint32_t fields[3] = {0, 0, 0};
    uint32_t letterRank = 3;
    uint32_t letterNumber = 0;
    const char* p = version != nullptr ? version : "";
    for (int field = 0; field < 3; ++field)
    {
        uint32_t value = 0;
        while (*p >= '0' && *p <= '9')
        {
            // Later digits are skipped but still consumed, so the value stays below 1000000 and
            // parsing goes on at the right place.
            if (value < 100000)
                value = value * 10 + uint32_t(*p - '0');
            ++p;
        }
        fields[field] = value;
        if (*p != '.')
            break;
        ++p;
    }
    if (*p == 'a' || *p == 'b' || *p == 'f' || *p == 'p')
    {
        letterRank = *p == 'a' ? 1 : *p == 'b' ? 2 : *p == 'f' ? 3 : 4;
        ++p;
        while (*p >= '0' && *p <= '9')
        {
            if (letterNumber < 100000)
                letterNumber = letterNumber * 10 + uint32_t(*p - '0');
            ++p;
        }
    }
    // Each field is capped at what its bits hold, or it would run into the one above. A major of
    // 2017 becomes 255, so majors from 255 up compare equal.
    const uint32_t major = fields[0] < 255 ? fields[0] : 255;
    const uint32_t minor = fields[1] < 15 ? fields[1] : 15;
    const uint32_t patch = fields[2] < 15 ? fields[2] : 15;
    const uint32_t number = letterNumber < 4095 ? letterNumber : 4095;
    return (major << 24) | (minor << 20) | (patch << 16) | (letterRank << 12) | number;
}
