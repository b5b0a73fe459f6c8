#pragma once

#include "Runtime/Core/JobQueue.h"

// Collects single-job groups and publishes them to the global queue's workers
// in one enqueue: every `kickThreshold` jobs, at KickJobs, and at destruction.
// Jobs are not visible to workers before their publish (a waiter on one of
// their fences still runs it).
//
// Thread safety: one producer thread; the fences it hands out may be waited
// on from any thread once published.
class JobBatchDispatcher
{
public:
    // Flags bit 1 (value 2): no default dependency. Threshold -2: the worker
    // count, at least 1; -1: publish only at KickJobs or destruction.
    explicit JobBatchDispatcher(int flags = 0, int kickThreshold = -1);
    ~JobBatchDispatcher();
    JobBatchDispatcher(const JobBatchDispatcher&) = delete;
    JobBatchDispatcher& operator=(const JobBatchDispatcher&) = delete;

    // Waits for a fence that is not empty first. Without a job system the job
    // runs at once and the fence stays empty.
    void ScheduleJob(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency = JobFence());
    void KickJobs();

private:
    JobGroup* m_First;
    JobGroup* m_Last;
    JobFence m_DefaultDependency;
    int m_KickThreshold;
    int m_Pending;
};
