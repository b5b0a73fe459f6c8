/*
 * Finds a number format by exact, case-sensitive culture name in a fixed table, and writes whole
 * numbers with that format's group separator.
 */
#include "Platform/ScriptRuntime/Cultures.h"

#include <cstdlib>
#include <string>

namespace covane
{
namespace
{
// U+00A0 and U+202F are the no-break spaces the cultures group with.
constexpr NumberFormat kCultures[] = {
    {"en-US", ".", ",", 3},
    {"fr-FR", ",", "\xE2\x80\xAF", 3},
    {"de-DE", ",", ".", 3},
    {"it-IT", ",", ".", 3},
    {"es-ES", ",", ".", 3},
    {"ja-JP", ".", ",", 3},
    {"ko-KR", ".", ",", 3},
    {"pt-BR", ",", ".", 3},
    {"ru-RU", ",", "\xC2\xA0", 3},
    {"nb", ",", "\xC2\xA0", 3},
    {"zh-CN", ".", ",", 3},
};
}

const NumberFormat* FindCulture(const std::string& name)
{
    for (const NumberFormat& culture : kCultures)
        if (name == culture.cultureName)
            return &culture;
    return nullptr;
}

std::string FormatGrouped(const NumberFormat& format, long long value)
{
    const bool negative = value < 0;
    // The sign is cut from the text rather than the value negated, since the lowest long long has
    // no positive counterpart.
    std::string digits = std::to_string(value);
    if (negative)
        digits.erase(0, 1);
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i)
    {
        // n - i digits are still to come: 1234567 in groups of 3 gets separators at i = 1 and i =
        // 4. Testing i > 0 keeps 123 from starting with one.
        if (i > 0 && (n - i) % static_cast<size_t>(format.groupSize) == 0)
            out += format.groupSeparator;
        out += digits[i];
    }
    return negative ? "-" + out : out;
}
}
