#include "Runtime/Core/JobFenceGroup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Tests/Runtime/Core/TestWatchdog.h"

namespace
{
void SlowCount(void* userData, unsigned index)
{
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
    (void)index;
}

struct JobSystemScope
{
    explicit JobSystemScope(int workers) { CreateJobSystem(workers); }
    ~JobSystemScope() { DestroyJobSystem(); }
};
}

class JobFenceGroupTests : public ::testing::TestWithParam<int>
{
};

TEST_P(JobFenceGroupTests, ReleaseCoversEveryFenceEvenPastTheCapacity)
{
    JobSystemScope system(GetParam());
    TestWatchdog watchdog(60, "fence group release");
    std::atomic<int> counters[3] = {};
    JobFenceGroupHolder holder;
    JobFenceGroup::Create(holder, 1);
    ASSERT_NE(nullptr, holder.record);
    EXPECT_EQ(1, holder.record->GetCapacity());
    for (std::atomic<int>& counter : counters)
        JobFenceGroup::ScheduleJobForEach(holder, SlowCount, &counter, 20, nullptr, JobFence());
    EXPECT_EQ(3, holder.record->GetCount());
    EXPECT_GE(holder.record->GetCapacity(), 3);
    JobFenceGroup::ScheduleRelease(holder);
    EXPECT_EQ(nullptr, holder.record);
    ASSERT_FALSE(holder.fence.IsEmpty());
    WaitForJobFence(holder.fence);
    for (std::atomic<int>& counter : counters)
        EXPECT_EQ(20, counter.load());
}

TEST_P(JobFenceGroupTests, ReleaseWithoutFencesFreesTheRecordAndLeavesTheHolderEmpty)
{
    JobSystemScope system(GetParam());
    JobFenceGroupHolder holder;
    JobFenceGroup::Create(holder, 4);
    ASSERT_NE(nullptr, holder.record);
    EXPECT_EQ(0, holder.record->GetCount());
    JobFenceGroup::ScheduleRelease(holder);
    EXPECT_EQ(nullptr, holder.record);
    EXPECT_TRUE(holder.fence.IsEmpty());
    // A leaked record shows up in the address-sanitizer run's leak report.
    // An empty holder: nothing to do.
    JobFenceGroup::ScheduleRelease(holder);
    JobFenceGroup::Create(holder, 0);
    EXPECT_EQ(nullptr, holder.record);
}

INSTANTIATE_TEST_SUITE_P(Workers, JobFenceGroupTests, ::testing::Values(0, 3));
