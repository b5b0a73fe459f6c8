/*
 * Checks how the statistics record derives the screen's memory from its size and per-pixel byte
 * counts, and that the frame counters live apart from it. The second test drives the record
 * through a null device: the counting calls fill it, SaveStats sets the counters aside before
 * ResetFrameStats clears them, and RestoreStats brings them back.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"

TEST(GfxDeviceStatsTests, TheScreenBytesFollowTheScreenParameters)
{
    GfxDeviceStats stats;
    EXPECT_EQ(64, stats.m_ScreenWidth);
    EXPECT_EQ(64, stats.m_ScreenHeight);
    EXPECT_EQ(49152, stats.m_ScreenBytes);
    stats.SetScreenParams(1024, 768, 4, 4, 4, 0);
    EXPECT_EQ(9437184, stats.m_ScreenBytes);
    // Bytes per pixel are 4 + samples * (4 + 4): 4 samples give 36, while 0 counts as one sample
    // and gives 12.
    stats.SetScreenParams(1024, 768, 4, 4, 4, 4);
    EXPECT_EQ(28311552, stats.m_ScreenBytes);
    // Negative values keep the stored ones; width and height always change.
    stats.SetScreenParams(10, 10, -1, -1, -1, -1);
    EXPECT_EQ(4, stats.m_ScreenAA);
    EXPECT_EQ(10 * 10 * (4 + 4 * 8), stats.m_ScreenBytes);
}

TEST(GfxDeviceStatsTests, ClearingTheFrameKeepsTheScreenAndSavingCopiesTheCounters)
{
    NullGfxDevice device;
    GfxDeviceStats& stats = device.GetFrameStats();
    stats.SetScreenParams(320, 200, 2, 2, 2, 0);
    device.IncrementSetPassCounter();
    device.IncrementSetPassCounter();
    device.AddStaticBatchStats(10, 30, 3);
    device.AddDynamicBatchStats(5, 15, 2);
    EXPECT_EQ(2, stats.m_Frame.setPassCalls);
    EXPECT_EQ(1, stats.m_Frame.staticBatches);
    EXPECT_EQ(10, stats.m_Frame.staticBatchedPrimitives);
    EXPECT_EQ(30, stats.m_Frame.staticBatchedVertices);
    EXPECT_EQ(3, stats.m_Frame.staticBatchedObjects);
    EXPECT_EQ(2, stats.m_Frame.dynamicBatchedObjects);

    device.SaveStats();
    device.ResetFrameStats();
    EXPECT_EQ(0, stats.m_Frame.setPassCalls);
    EXPECT_EQ(0, stats.m_Frame.dynamicBatches);
    EXPECT_EQ(320, stats.m_ScreenWidth);
    EXPECT_EQ(320 * 200 * 6, stats.m_ScreenBytes);
    device.RestoreStats();
    EXPECT_EQ(2, stats.m_Frame.setPassCalls);
    // The saved record still has the default width, so saving took the counters and left the
    // screen fields out.
    EXPECT_EQ(64, device.GetSavedStats().m_ScreenWidth);

    device.BeginFrameStats();
    EXPECT_TRUE(stats.m_Timing);
    device.EndFrameStats();
    EXPECT_FALSE(stats.m_Timing);
    EXPECT_GE(stats.m_FrameTime, 0.0f);
}
