/*
 * Builds, converts and orders rational media times, giving the invalid time or NAN for input it
 * cannot use.
 */
#include "Platform/AVFoundation/CMTime.h"

#include <cmath>

const CMTime kCMTimeZero = {0, 1, kCMTimeFlags_Valid, 0};
const CMTime kCMTimeInvalid = {0, 0, 0, 0};

CMTime CMTimeMake(int64_t value, int32_t timescale)
{
    if (timescale <= 0)
        return kCMTimeInvalid;
    return CMTime{value, timescale, kCMTimeFlags_Valid, 0};
}

CMTime CMTimeMakeWithSeconds(double seconds, int32_t preferredTimescale)
{
    if (!std::isfinite(seconds) || preferredTimescale <= 0)
        return kCMTimeInvalid;
    // The cast does the cutting: 2.5 seconds at timescale 1 gives value 2, and 1.5 seconds at
    // timescale 600 gives 900.
    return CMTimeMake(int64_t(seconds * preferredTimescale), preferredTimescale);
}

double CMTimeGetSeconds(CMTime time)
{
    if (!CMTimeIsValid(time))
        return NAN;
    return double(time.value) / double(time.timescale);
}

int32_t CMTimeCompare(CMTime a, CMTime b)
{
    if (!CMTimeIsValid(a) || !CMTimeIsValid(b))
        return CMTimeIsValid(a) == CMTimeIsValid(b) ? 0 : (CMTimeIsValid(a) ? 1 : -1);
    // Cross-multiplied in 128 bits so that no timescale pair overflows.
    const __int128 left = __int128(a.value) * b.timescale;
    // For 1/2 against 2/4 both products are 4, so times in different timescales compare equal
    // without rounding.
    const __int128 right = __int128(b.value) * a.timescale;
    return left < right ? -1 : (left > right ? 1 : 0);
}
