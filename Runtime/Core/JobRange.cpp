/*
 * Cuts a parallel loop into jobs and packs the items of several sources into shared jobs. For one
 * loop, the item and worker counts give a job count, from which contiguous ranges are filled. For
 * batches, Init fixes the most items a job may hold, and each AddSourceToJobBatches call then
 * carries on in the job the previous call left partly filled, so Init must come first with the
 * total.
 */
#include "Runtime/Core/JobRange.h"

#include <algorithm>

#include "Runtime/Core/JobQueue.h"

namespace
{
const int kMaxJobCount = 16;

// ceil(n / m) for n >= 0, m > 0, without the overflow of (n + m - 1) / m.
int64_t CeilDivide(int64_t n, int64_t m)
{
    return n / m + (n % m != 0 ? 1 : 0);
}
}

int ComputeJobCount(int itemCount, int minItemsPerJob)
{
    return ComputeJobCount(itemCount, minItemsPerJob, GetJobQueueThreadCount());
}

int ComputeJobCount(int itemCount, int minItemsPerJob, int workerCount)
{
    // Tested before the item count, so no items without workers still gives 1; FillJobRanges and
    // Init check for that themselves.
    if (workerCount <= 0)
        return 1;
    if (itemCount <= 0)
        return 0;
    const int64_t perJob = std::max(minItemsPerJob, 1);
    // 1000 items, at least 64 each, on 3 workers: min(8, 16, 16) = 8 jobs.
    const int64_t count = std::min<int64_t>({2 * static_cast<int64_t>(workerCount) + 2, CeilDivide(itemCount, perJob),
                                             kMaxJobCount});
    return static_cast<int>(count);
}

int FillJobRanges(JobRange* ranges, int itemCount, int jobCount)
{
    if (itemCount <= 0 || jobCount <= 0)
        return 0;
    const int64_t perJob = CeilDivide(itemCount, jobCount);
    // Rounding up can use up the items early: 10 items in 6 jobs give 2 each, so 5 ranges; a sixth
    // would be empty.
    const int count = static_cast<int>(CeilDivide(itemCount, perJob));
    for (int i = 0; i < count; ++i)
    {
        const int64_t start = i * perJob;
        ranges[i].startIndex = static_cast<int32_t>(start);
        ranges[i].itemCount = static_cast<int32_t>(std::min<int64_t>(perJob, itemCount - start));
        ranges[i].rangeCount = count;
    }
    return count;
}

int SplitIntoJobRanges(JobRange* ranges, int itemCount, int minItemsPerJob)
{
    return FillJobRanges(ranges, itemCount, ComputeJobCount(itemCount, minItemsPerJob));
}

void JobBatchState::Init(int totalItems)
{
    Init(totalItems, GetJobQueueThreadCount());
}

void JobBatchState::Init(int totalItems, int workerCount)
{
    currentJob = -1;
    itemsInJob = -1;
    sourceCounter = 0;
    jobs.clear();
    const int jobCount = ComputeJobCount(totalItems, 256, workerCount);
    maxItemsPerJob = totalItems > 0 && jobCount > 0 ? static_cast<int32_t>(CeilDivide(totalItems, jobCount)) : 0;
}

JobBatchAdded AddSourceToJobBatches(JobBatchState& state, int itemCount, dynamic_array<JobBatchRange>& ranges,
                                    dynamic_array<int32_t>& owners)
{
    JobBatchAdded added = {static_cast<int32_t>(ranges.size()), 0};
    const int32_t source = state.sourceCounter++;
    if (state.maxItemsPerJob <= 0)
        return added;
    int32_t start = 0;
    int32_t left = itemCount;
    while (left > 0)
    {
        // Unsigned, so the -1 a fresh state starts with opens job 0.
        if (static_cast<uint32_t>(state.itemsInJob) >= static_cast<uint32_t>(state.maxItemsPerJob))
        {
            ++state.currentJob;
            // A job finds its ranges by position, so nothing else may append to `ranges` while the
            // job is open.
            state.jobs.push_back(JobBatchHeader{static_cast<int32_t>(ranges.size()), 0});
            state.itemsInJob = 0;
        }
        // With a maximum of 250, sources of 100 and 300 items give {0, 100} and {0, 150} in job 0,
        // then {150, 150} in job 1.
        const int32_t count = std::min(state.maxItemsPerJob - state.itemsInJob, left);
        ranges.push_back(JobBatchRange{start, count});
        owners.push_back(source);
        state.jobs[state.currentJob].rangeCount++;
        state.itemsInJob += count;
        start += count;
        left -= count;
        ++added.rangeCount;
    }
    return added;
}
