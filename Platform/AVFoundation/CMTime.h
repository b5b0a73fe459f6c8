#pragma once

#include <cstdint>

// A media time as a rational number of seconds: value / timescale. A time
// whose flags lack the valid bit stands for "not known yet".
// Thread safety: plain values.
struct CMTime
{
    int64_t value;
    int32_t timescale;
    uint32_t flags;
    int64_t epoch;
};

constexpr uint32_t kCMTimeFlags_Valid = 1u << 0;

extern const CMTime kCMTimeZero;
extern const CMTime kCMTimeInvalid;

CMTime CMTimeMake(int64_t value, int32_t timescale);
// The seconds cut toward zero to a multiple of 1 / preferredTimescale (so
// timescale 1 gives whole seconds).
CMTime CMTimeMakeWithSeconds(double seconds, int32_t preferredTimescale);
double CMTimeGetSeconds(CMTime time);
// -1, 0 or 1; an invalid time is smaller than every valid one.
int32_t CMTimeCompare(CMTime a, CMTime b);
inline bool CMTimeIsValid(CMTime time)
{
    return (time.flags & kCMTimeFlags_Valid) != 0;
}
