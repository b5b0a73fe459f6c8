#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/Foundation/DispatchGlobalQueue.h"

namespace
{
using namespace std::chrono_literals;

// What the blocks wrote is seen after the drain with no lock of the test's
// own: the drain joined the threads that wrote it, and none is left.
TEST(DispatchGlobalQueueTests, DrainWaitsForEveryBlockAndJoinsEveryThread)
{
    constexpr int kBlocks = 4;
    int written[kBlocks] = {};
    for (int i = 0; i < kBlocks; ++i)
        DispatchGlobalQueue::Async([&written, i] {
            std::this_thread::sleep_for(20ms);
            written[i] = i + 1;
        });
    ASSERT_TRUE(DispatchGlobalQueue::Drain(10.0));
    EXPECT_EQ(DispatchGlobalQueue::GetThreadCount(), 0);
    for (int i = 0; i < kBlocks; ++i)
        EXPECT_EQ(written[i], i + 1) << i;
    // The pool starts threads again after a drain.
    bool ran = false;
    DispatchGlobalQueue::Async([&ran] { ran = true; });
    ASSERT_TRUE(DispatchGlobalQueue::Drain(10.0));
    EXPECT_TRUE(ran);
}

TEST(DispatchGlobalQueueTests, DrainGivesUpOnABlockThatDoesNotEndInTime)
{
    std::atomic<bool> release{false};
    DispatchGlobalQueue::Async([&release] {
        while (!release.load())
            std::this_thread::sleep_for(1ms);
    });
    EXPECT_FALSE(DispatchGlobalQueue::Drain(0.05));
    EXPECT_EQ(DispatchGlobalQueue::GetThreadCount(), 1);
    release.store(true);
    ASSERT_TRUE(DispatchGlobalQueue::Drain(10.0));
    EXPECT_EQ(DispatchGlobalQueue::GetThreadCount(), 0);
}
}
