#include <pthread.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "Classes/Kemra/KemraFrameCallbacks.h"
#include "Classes/Kemra/KemraFrameTick.h"

namespace
{
double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}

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

TEST(KemraFrameTickTests, AFramerateChangeSetsTheIntervalByTheChangeRule)
{
    KemraFrameTick tick(KemraStartupFrameInterval(0));
    EXPECT_EQ(2, tick.GetInterval());
    tick.FollowFramerateChanges();
    EXPECT_EQ(2, tick.GetInterval());
    KemraNotifyFramerateChange(0);
    tick.FollowFramerateChanges();
    EXPECT_EQ(1, tick.GetInterval());
    KemraNotifyFramerateChange(7);
    tick.FollowFramerateChanges();
    EXPECT_EQ(8, tick.GetInterval());
}

TEST(KemraFrameTickTests, TicksNeverComeEarlyAndALateFrameIsNotCaughtUp)
{
    KemraSetQuitSignalReceived(false);
    const double period = 1.0 / 60.0;
    // Ticks fall on the schedule from construction on: the first at once,
    // the fourth three periods later.
    auto start = std::chrono::steady_clock::now();
    KemraFrameTick tick(1);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(tick.WaitForNextTick());
    EXPECT_GE(SecondsSince(start), 2.99 * period);

    // A frame of six periods: its tick comes at once, and the schedule starts
    // again from there instead of a burst of the missed ticks.
    std::this_thread::sleep_for(std::chrono::duration<double>(6 * period));
    start = std::chrono::steady_clock::now();
    ASSERT_TRUE(tick.WaitForNextTick());
    ASSERT_TRUE(tick.WaitForNextTick());
    ASSERT_TRUE(tick.WaitForNextTick());
    EXPECT_GE(SecondsSince(start), 1.99 * period);
}

TEST(KemraFrameTickTests, AQuitSignalOnlySetsTheFlagAndEndsTheWait)
{
    KemraSetQuitSignalReceived(false);
    KemraInstallQuitSignalHandlers();
    KemraFrameTick tick(60);
    ASSERT_TRUE(tick.WaitForNextTick());
    for (int signal : {SIGTERM, SIGINT})
    {
        KemraSetQuitSignalReceived(false);
        // A second away: only the signal can end this wait early.
        const pthread_t waiter = pthread_self();
        std::thread sender([signal, waiter] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pthread_kill(waiter, signal);
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(tick.WaitForNextTick());
        sender.join();
        EXPECT_TRUE(KemraQuitSignalReceived());
        EXPECT_LT(SecondsSince(start), 0.9);
    }
    KemraSetQuitSignalReceived(false);
}
