/*
 * Checks what paces frames: a clock that blocks until the next tick, and display links that run an
 * action every so many refreshes. The clock tests measure real time, so their bounds leave some
 * slack, while the link tests drive Refresh by hand and need no waiting. The termination flag and
 * the tick observer outlive a single test, so each test that sets one puts it back.
 */
#include <pthread.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/QuartzCore/CADisplayLink.h"
#include "Platform/QuartzCore/CARefreshClock.h"

namespace
{
double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}

TEST(CARefreshClockTests, TicksNeverComeEarlyAndALateFrameIsNotCaughtUp)
{
    NSSetTerminationSignalReceived(false);
    const double period = 1.0 / 60.0;
    // Ticks fall on the schedule from construction on: the first at once,
    // the fourth three periods later.
    auto start = std::chrono::steady_clock::now();
    CARefreshClock tick(1);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(tick.WaitForNextTick());
    // Four ticks span three gaps, 3/60 s or 50 ms; the factor 2.99 forgives rounding of the clock.
    EXPECT_GE(SecondsSince(start), 2.99 * period);

    // A frame of six periods: its tick comes at once, and the schedule starts
    // again from there instead of a burst of the missed ticks.
    std::this_thread::sleep_for(std::chrono::duration<double>(6 * period));
    start = std::chrono::steady_clock::now();
    ASSERT_TRUE(tick.WaitForNextTick());
    ASSERT_TRUE(tick.WaitForNextTick());
    ASSERT_TRUE(tick.WaitForNextTick());
    // One immediate tick and two full periods make about 33 ms. Catching up on the missed ticks
    // would return all three at once.
    EXPECT_GE(SecondsSince(start), 1.99 * period);
}

TEST(CARefreshClockTests, ATerminationSignalOnlySetsTheFlagAndEndsTheWait)
{
    NSSetTerminationSignalReceived(false);
    NSInstallTerminationSignalHandlers();
    // Sixty refreshes a tick make the period one second, long enough to tell an interrupted wait
    // from a finished one.
    CARefreshClock tick(60);
    ASSERT_TRUE(tick.WaitForNextTick());
    for (int signal : {SIGTERM, SIGINT})
    {
        NSSetTerminationSignalReceived(false);
        // A second away: only the signal can end this wait early.
        const pthread_t waiter = pthread_self();
        // The handle is taken outside the lambda because pthread_self inside it would name the
        // sender. pthread_kill then aims the signal at the waiting thread, not at whichever thread
        // the system picks.
        std::thread sender([signal, waiter] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pthread_kill(waiter, signal);
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(tick.WaitForNextTick());
        sender.join();
        EXPECT_TRUE(NSTerminationSignalReceived());
        EXPECT_LT(SecondsSince(start), 0.9);
    }
    NSSetTerminationSignalReceived(false);
}

TEST(CADisplayLinkTests, ALinkFiresEveryIntervalRefreshesWhileAddedAndNotPaused)
{
    int fired = 0;
    CADisplayLink link([&fired](CADisplayLink&) { ++fired; });
    link.SetFrameInterval(2);
    CADisplayLink::Refresh();
    EXPECT_EQ(0, fired);  // not added yet
    link.AddToRunLoop(NSRunLoop::Main());
    for (int i = 0; i < 6; ++i)
        CADisplayLink::Refresh();
    // With an interval of 2, six refreshes give three calls.
    EXPECT_EQ(3, fired);
    link.SetPaused(true);
    for (int i = 0; i < 4; ++i)
        CADisplayLink::Refresh();
    EXPECT_EQ(3, fired);
    link.SetPaused(false);
    // An interval of 0 is raised to 1, so the single refresh below fires.
    link.SetFrameInterval(0);
    EXPECT_EQ(1, link.GetFrameInterval());
    CADisplayLink::Refresh();
    EXPECT_EQ(4, fired);
    EXPECT_EQ(4, link.GetTickCount());
    link.Invalidate();
    CADisplayLink::Refresh();
    EXPECT_EQ(4, fired);
    EXPECT_EQ(0, CADisplayLink::GetActiveLinkCount());
}

namespace
{
std::vector<int64_t> s_ObservedTicks;
bool ObserveTick(int64_t tick, void*)
{
    s_ObservedTicks.push_back(tick);
    // The third tick is skipped, as a terminating application's is.
    return tick != 3;
}
}

TEST(CADisplayLinkTests, TheObserverSeesEachTickBeforeItsActionAndMaySkipIt)
{
    std::vector<int64_t> actions;
    CADisplayLink link([&actions](CADisplayLink& self) { actions.push_back(self.GetTickCount()); });
    link.AddToRunLoop(NSRunLoop::Main());
    CADisplayLink::SetTickObserver(&ObserveTick, nullptr);
    for (int i = 0; i < 4; ++i)
        CADisplayLink::Refresh();
    CADisplayLink::SetTickObserver(nullptr, nullptr);
    EXPECT_EQ(std::vector<int64_t>({1, 2, 3, 4}), s_ObservedTicks);
    // The skipped tick still counts: the fourth action reads 4, not 3.
    EXPECT_EQ(std::vector<int64_t>({1, 2, 4}), actions);
}
