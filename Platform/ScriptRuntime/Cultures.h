#pragma once

#include <string>

// The base library's cultures: the number format of each culture the game's
// languages name. A name outside the table is unknown (null).
namespace covane
{
struct NumberFormat
{
    const char* cultureName;
    const char* decimalSeparator;
    const char* groupSeparator;
    int groupSize;
};

const NumberFormat* FindCulture(const std::string& name);
// Whole numbers with the culture's group separator: 1234567 -> "1,234,567".
std::string FormatGrouped(const NumberFormat& format, long long value);
}
