#include "Runtime/Core/JobBatchDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Tests/Runtime/Core/TestWatchdog.h"

namespace
{
void Increment(void* counter)
{
    static_cast<std::atomic<int>*>(counter)->fetch_add(1);
}

struct JobSystemScope
{
    explicit JobSystemScope(int workers) { CreateJobSystem(workers); }
    ~JobSystemScope() { DestroyJobSystem(); }
};
}

TEST(JobBatchDispatcherTests, NothingRunsBeforeTheThresholdAndTheRestAtDestruction)
{
    JobSystemScope system(3);
    TestWatchdog watchdog(60, "batched jobs");
    std::atomic<int> counter{0};
    std::vector<JobFence> fences(74);
    {
        JobBatchDispatcher dispatcher(0, 64);
        for (int i = 0; i < 63; ++i)
            dispatcher.ScheduleJob(fences[i], Increment, &counter);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(0, counter.load());
        dispatcher.ScheduleJob(fences[63], Increment, &counter);
        EXPECT_TRUE(SpinUntil([&] { return counter.load() == 64; }));
        for (int i = 64; i < 74; ++i)
            dispatcher.ScheduleJob(fences[i], Increment, &counter);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(64, counter.load());
    }
    for (JobFence& fence : fences)
        WaitForJobFence(fence);
    EXPECT_EQ(74, counter.load());
}

TEST(JobBatchDispatcherTests, ThresholdMinusTwoIsTheWorkerCount)
{
    JobSystemScope system(2);
    TestWatchdog watchdog(60, "worker-count threshold");
    std::atomic<int> counter{0};
    JobBatchDispatcher dispatcher(0, -2);
    JobFence a, b;
    dispatcher.ScheduleJob(a, Increment, &counter);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(0, counter.load());
    dispatcher.ScheduleJob(b, Increment, &counter);
    EXPECT_TRUE(SpinUntil([&] { return counter.load() == 2; }));
    WaitForJobFence(a);
    WaitForJobFence(b);
}

TEST(JobBatchDispatcherTests, WaitingOnAnUnpublishedJobRunsItAndDependenciesHold)
{
    JobSystemScope system(0);
    TestWatchdog watchdog(60, "unpublished batch");
    std::atomic<int> counter{0};
    JobBatchDispatcher dispatcher(0, -1);
    JobFence first, second;
    dispatcher.ScheduleJob(first, Increment, &counter);
    dispatcher.ScheduleJob(second, Increment, &counter, first);
    JobFence wait = second;
    WaitForJobFence(wait);
    EXPECT_EQ(2, counter.load());
    dispatcher.KickJobs();
    WaitForJobFence(first);
    WaitForJobFence(second);
    EXPECT_EQ(2, counter.load());
}
