#include "Runtime/Core/TimeUtilities.h"

#include <mutex>
#include <optional>

namespace
{
// A thread must never see "read" before the denominator it guards, or it
// divides by zero; std::call_once orders both for every caller.
struct TimebaseCache
{
    std::once_flag once;
    MonotonicClockTimebase timebase = {1, 1};
};

TicksTimebaseSource s_TimebaseSource = nullptr;

std::optional<TimebaseCache>& GetTimebaseCache()
{
    static std::optional<TimebaseCache> s_Cache(std::in_place);
    return s_Cache;
}

void ReadTimebase(TimebaseCache& cache)
{
    cache.timebase = s_TimebaseSource != nullptr ? s_TimebaseSource() : GetMonotonicClockTimebase();
}
}

uint64_t GetProcessorTicks()
{
    return GetMonotonicClockTicks();
}

uint64_t TicksToNanoseconds(uint64_t ticks)
{
    TimebaseCache& cache = *GetTimebaseCache();
    std::call_once(cache.once, ReadTimebase, std::ref(cache));
    return ticks * uint64_t(cache.timebase.numerator) / uint64_t(cache.timebase.denominator);
}

void SetTicksTimebaseSource(TicksTimebaseSource source)
{
    s_TimebaseSource = source;
    GetTimebaseCache().emplace();
}
