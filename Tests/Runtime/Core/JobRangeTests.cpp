/*
 * Checks how a number of items is cut into jobs, mostly with tables of inputs and expected
 * results. One group covers a single run of items: first how many jobs it deserves, then the start
 * and length of each range. The other packs several sources into shared jobs, where a job header
 * points at a run of consecutive entries in a range array and a parallel owner array.
 */
#include "Runtime/Core/JobRange.h"

#include <gtest/gtest.h>

#include <vector>

TEST(JobRangeTests, ComputeJobCountTable)
{
    // The rows fit a rounded-up n / m, with m below 1 taken as 1, capped at both 2 * (workers + 1)
    // and 16. So 10000 / 256 gives 40, cut to 16, and the largest int with 3 workers gives 8. Zero
    // workers yields 1 even for no items.
    const struct
    {
        int n, m, workers, expected;
    } cases[] = {
        {1000, 256, 3, 4},       {10000, 256, 10, 16}, {1000, 256, 0, 1}, {0, 256, 3, 0},
        {0, 256, 0, 1},          {5000, 500, 7, 10},   {5000, 4096, 7, 2}, {2147483647, 256, 3, 8},
        {100, 0, 7, 16},         {-5, 256, 3, 0},      {100, -3, 1, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ComputeJobCount(c.n, c.m, c.workers)) << c.n << " " << c.m << " " << c.workers;
}

TEST(JobRangeTests, FillJobRangesTable)
{
    struct Range
    {
        int start, count;
    };
    // The range length is n / k rounded up, so fewer than k ranges may come back: 9 over 4 uses
    // length 3 and fills only three.
    const struct
    {
        int n, k;
        std::vector<Range> expected;
    } cases[] = {
        {10, 4, {{0, 3}, {3, 3}, {6, 3}, {9, 1}}},
        {10, 3, {{0, 4}, {4, 4}, {8, 2}}},
        {9, 4, {{0, 3}, {3, 3}, {6, 3}}},
        {5, 8, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {10, 0, {}},
        {0, 4, {}},
        {10, -2, {}},
    };
    for (const auto& c : cases)
    {
        JobRange ranges[16] = {};
        const int count = FillJobRanges(ranges, c.n, c.k);
        // Must stop the test on a mismatch, since the loop below indexes expected by the returned
        // count.
        ASSERT_EQ(static_cast<int>(c.expected.size()), count) << c.n << "/" << c.k;
        for (int i = 0; i < count; ++i)
        {
            EXPECT_EQ(c.expected[i].start, ranges[i].startIndex) << c.n << "/" << c.k << " #" << i;
            EXPECT_EQ(c.expected[i].count, ranges[i].itemCount) << c.n << "/" << c.k << " #" << i;
            EXPECT_EQ(count, ranges[i].rangeCount);
        }
    }
}

TEST(JobRangeTests, FillJobRangesDoesNotOverflowNearTheIntLimit)
{
    JobRange ranges[16] = {};
    ASSERT_EQ(16, FillJobRanges(ranges, 2147483647, 16));
    // The length is 2147483647 / 16 rounded up, 134217728; fifteen of those precede the last
    // range, which is one item shorter.
    EXPECT_EQ(2013265920, ranges[15].startIndex);
    EXPECT_EQ(134217727, ranges[15].itemCount);
    int64_t total = 0;
    for (const JobRange& range : ranges)
        total += range.itemCount;
    EXPECT_EQ(2147483647, total);
}

namespace
{
struct Batch
{
    dynamic_array<JobBatchRange> ranges{kMemTempJobAlloc};
    dynamic_array<int32_t> owners{kMemTempJobAlloc};
    JobBatchState state;
};

// Each job as "source:start-last" items.
std::vector<std::string> Describe(const Batch& batch)
{
    std::vector<std::string> jobs;
    for (size_t j = 0; j < batch.state.jobs.size(); ++j)
    {
        std::string text;
        const JobBatchHeader& header = batch.state.jobs[j];
        // Header indices address ranges and owners alike, so the two arrays must grow in step.
        for (int r = header.firstRange; r < header.firstRange + header.rangeCount; ++r)
        {
            if (!text.empty())
                text += " ";
            text += "s" + std::to_string(batch.owners[r]) + ":" + std::to_string(batch.ranges[r].start) + "-" +
                    std::to_string(batch.ranges[r].start + batch.ranges[r].count - 1);
        }
        jobs.push_back(text);
    }
    return jobs;
}
}

TEST(JobRangeTests, AddSourceToJobBatchesSpreadsSourcesOverJobs)
{
    const struct
    {
        int max;
        std::vector<int> sources;
        std::vector<std::string> expected;
    } cases[] = {
        {5, {3, 4, 2}, {"s0:0-2 s1:0-1", "s1:2-3 s2:0-1"}},
        {4, {10}, {"s0:0-3", "s0:4-7", "s0:8-9"}},
        {3, {1, 1, 1, 5}, {"s0:0-0 s1:0-0 s2:0-0", "s3:0-2", "s3:3-4"}},
    };
    for (const auto& c : cases)
    {
        Batch batch;
        batch.state.maxItemsPerJob = c.max;
        int expectedFirst = 0;
        for (int items : c.sources)
        {
            const JobBatchAdded added = AddSourceToJobBatches(batch.state, items, batch.ranges, batch.owners);
            EXPECT_EQ(expectedFirst, added.firstRange);
            expectedFirst += added.rangeCount;
        }
        EXPECT_EQ(c.expected, Describe(batch)) << "max " << c.max;
    }
}

TEST(JobRangeTests, BatchStateMaximumComesFromTheJobCount)
{
    JobBatchState state;
    state.Init(1000, 3);
    EXPECT_EQ(250, state.maxItemsPerJob);
    // Initialising again must replace the earlier 250, even with no items.
    state.Init(0, 3);
    EXPECT_EQ(0, state.maxItemsPerJob);
    Batch batch;
    batch.state.Init(0, 3);
    const JobBatchAdded added = AddSourceToJobBatches(batch.state, 0, batch.ranges, batch.owners);
    EXPECT_EQ(0, added.rangeCount);
    EXPECT_EQ(0u, batch.state.jobs.size());
}
