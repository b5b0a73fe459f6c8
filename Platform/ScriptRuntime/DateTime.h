#pragma once

#include <optional>
#include <string>

// The base library's wall-clock date and time: seconds since 1970-01-01 UTC,
// read through one replaceable function so that tests can move days.
namespace covane
{
using WallClockFunction = double (*)();

double DateTimeNow();
// Null puts the system clock back.
void SetWallClockFunction(WallClockFunction function);

// The default text form, "yyyy-MM-dd HH:mm:ss" in UTC with the fraction of
// the second dropped; Parse reads back exactly that form.
std::string DateTimeToText(double secondsSinceEpoch);
std::optional<double> DateTimeParse(const std::string& text);
}
