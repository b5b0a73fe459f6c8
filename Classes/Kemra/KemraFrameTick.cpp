/*
 * Turns a target frame rate into whole display refreshes per frame, truncating the division.
 */
#include "Classes/Kemra/KemraFrameTick.h"

namespace
{
constexpr int kRefreshRate = 60;
}

int KemraStartupFrameInterval(int targetFrameRate)
{
    int rate = targetFrameRate > 0 ? targetFrameRate : 30;
    if (rate > kRefreshRate)
        rate = kRefreshRate;
    return (int)(60.0 / (double)rate);
}

int KemraChangedFrameInterval(int targetFrameRate)
{
    if (targetFrameRate < 1)
        return 1;
    const int interval = (int)(60.0 / (double)targetFrameRate);
    // A rate of 120 truncates to 0, so the floor makes it 1.
    return interval < 1 ? 1 : interval;
}
