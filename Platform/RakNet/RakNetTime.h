#pragma once

#include <cstdint>

namespace RakNet
{

// Milliseconds of the kit's clock: a monotonic clock, or the source a test
// installs (null restores the monotonic one). Every timer of the kit
// (connect attempts, resends, keep-alives, silence) reads this clock.
uint64_t GetTimeMS();
typedef uint64_t (*TimeSource)();
void SetTimeSource(TimeSource source);

// Yields the calling thread for `milliseconds` (0 only yields).
void RakSleep(unsigned milliseconds);

} // namespace RakNet
