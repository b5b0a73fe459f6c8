/*
 * Checks that the frame callbacks store the last value they were given and count each call. The
 * counts are compared with their starting values, as they run on for the whole process.
 */
#include <gtest/gtest.h>

#include "Classes/Kemra/KemraFrameCallbacks.h"

TEST(KemraFrameCallbacksTests, KeepTheLastValueAndCount)
{
    int changes = KemraGetFramerateChangeCount();
    KemraNotifyFramerateChange(30);
    KemraNotifyFramerateChange(60);
    EXPECT_EQ(60, KemraGetNotifiedFramerate());
    EXPECT_EQ(changes + 2, KemraGetFramerateChangeCount());

    int presents = KemraGetPresentCount();
    KemraFrameStats stats = {};
    stats.timings[0] = 16;
    stats.deviceCounts[7] = 3;
    KemraNotifyPresent(&stats);
    // A null report still counts as a present but leaves the stored statistics alone.
    KemraNotifyPresent(nullptr);
    EXPECT_EQ(presents + 2, KemraGetPresentCount());
    KemraFrameStats last = KemraGetLastFrameStats();
    EXPECT_EQ(16u, last.timings[0]);
    EXPECT_EQ(3, last.deviceCounts[7]);
}
