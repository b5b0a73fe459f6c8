#pragma once

#include <cstdint>

#include "Runtime/Core/dynamic_array.h"

// How a parallel loop over n items is cut into jobs.

// Items [startIndex, startIndex + itemCount) of a loop cut into rangeCount ranges.
struct JobRange
{
    int32_t startIndex;
    int32_t itemCount;
    int32_t rangeCount;
};

// 1 without workers; else min(2 x workers + 2, ceil(n / m), 16), with m <= 0
// counted as 1 and n <= 0 giving 0 jobs. The first form asks the global queue.
int ComputeJobCount(int itemCount, int minItemsPerJob);
int ComputeJobCount(int itemCount, int minItemsPerJob, int workerCount);
// Writes up to `jobCount` ranges of ceil(n / k) items (the last gets the
// rest); the number written. No items or no jobs: none.
int FillJobRanges(JobRange* ranges, int itemCount, int jobCount);
// `ranges` holds at least ComputeJobCount(n, m) entries.
int SplitIntoJobRanges(JobRange* ranges, int itemCount, int minItemsPerJob);

// Items of several sources spread over jobs of at most maxItemsPerJob each.
struct JobBatchRange
{
    int32_t start;
    int32_t count;
};
struct JobBatchHeader
{
    int32_t firstRange;
    int32_t rangeCount;
};
struct JobBatchState
{
    int32_t currentJob = -1;
    int32_t itemsInJob = -1;
    int32_t sourceCounter = 0;
    dynamic_array<JobBatchHeader> jobs{kMemTempJobAlloc};
    int32_t maxItemsPerJob = 0;

    // Maximum = ceil(total / ComputeJobCount(total, 256)); a total of 0 gives 0.
    void Init(int totalItems);
    void Init(int totalItems, int workerCount);
};
struct JobBatchAdded
{
    int32_t firstRange;
    int32_t rangeCount;
};
// Appends the source's ranges (and the source's index per range to `owners`).
// With no room per job (a maximum of 0) nothing is added.
JobBatchAdded AddSourceToJobBatches(JobBatchState& state, int itemCount, dynamic_array<JobBatchRange>& ranges,
                                    dynamic_array<int32_t>& owners);
