#pragma once

#include <ctime>
#include <functional>

#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVClockHooks.h"

namespace JQVClock
{
time_t Now();
// The local calendar date of `when` (TZ applies).
struct tm LocalDate(time_t when);
void ScheduleOneShot(double seconds, std::function<void()> fire);
}
