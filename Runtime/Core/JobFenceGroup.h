#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/JobQueue.h"

class JobFenceGroup;

// Where a fence group lives: first the record that collects fences, then,
// after ScheduleRelease, the fence of the release job.
struct JobFenceGroupHolder
{
    JobFenceGroup* record = nullptr;
    JobFence fence;
};

// Collects the fences of many for-each schedules so that a consumer waits on
// one fence that completes after all of them. The record (label
// TempJobAlloc, alignment 16) grows when more fences come than its capacity,
// so the release still covers every one; the release job frees it.
//
// Thread safety: one producer fills and releases a holder; the holder's
// fence may then be waited on from any thread.
class JobFenceGroup
{
public:
    // Waits for and clears a holder that is not empty; capacity 0 leaves it empty.
    static void Create(JobFenceGroupHolder& holder, int capacity);
    static void ScheduleJobForEach(JobFenceGroupHolder& holder, JobForEachFunc function, void* userData,
                                   unsigned count, JobFunc combine, const JobFence& dependency, int flags = 0);
    // Turns the holder into one fence for everything collected. A record with
    // no fences is freed here and the holder left empty.
    static void ScheduleRelease(JobFenceGroupHolder& holder, int flags = 0);
    static void ReleaseJob(void* record);

    int GetCapacity() const { return m_Capacity; }
    int GetCount() const { return m_Count; }

private:
    static size_t RecordSize(int capacity);
    static JobFenceGroup* Allocate(int capacity);
    static JobFenceGroup* Grow(JobFenceGroup* record);

    int m_Capacity;
    int m_Count;
    int m_ReleaseFlag;
    JobFence m_Fences[1];
};
