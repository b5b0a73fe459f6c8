/*
 * Checks the frame interval for a target rate: 60 divided by the rate without the fraction, so 7
 * gives 8, and at least 1, so 120 gives 1. Rates of 0 or less give 2 at start-up and 1 on a
 * change.
 */
#include <gtest/gtest.h>

#include "Classes/Kemra/KemraFrameTick.h"

TEST(KemraFrameTickTests, IntervalsFollowTheTargetFrameRate)
{
    const struct
    {
        int rate;
        int startup;
        int changed;
    } cases[] = {
        {0, 2, 1}, {-1, 2, 1}, {120, 1, 1}, {60, 1, 1}, {45, 1, 1}, {30, 2, 2},
        {25, 2, 2}, {20, 3, 3}, {7, 8, 8}, {1, 60, 60},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.startup, KemraStartupFrameInterval(c.rate)) << c.rate;
        EXPECT_EQ(c.changed, KemraChangedFrameInterval(c.rate)) << c.rate;
    }
}
