/*
 * Gathers fences in one growing record and trades it for a single fence. Each for-each schedule
 * appends its fence to the holder's record. ScheduleRelease then detaches the record and passes it
 * to a job that waits for the fences in turn and frees it. From then on the job owns the record.
 */
#include "Runtime/Core/JobFenceGroup.h"

#include <cstddef>
#include <new>

#include "Runtime/Core/MemoryManager.h"

size_t JobFenceGroup::RecordSize(int capacity)
{
    return offsetof(JobFenceGroup, m_Fences) + sizeof(JobFence) * static_cast<size_t>(capacity > 0 ? capacity : 1);
}

JobFenceGroup* JobFenceGroup::Allocate(int capacity)
{
    JobFenceGroup* record = static_cast<JobFenceGroup*>(KEMRA_MALLOC_ALIGNED(kMemTempJobAlloc, RecordSize(capacity), 16));
    record->m_Capacity = capacity;
    record->m_Count = 0;
    record->m_ReleaseFlag = 0;
    return record;
}

JobFenceGroup* JobFenceGroup::Grow(JobFenceGroup* record)
{
    const int capacity = record->m_Capacity > 0 ? record->m_Capacity * 2 : 1;
    JobFenceGroup* grown =
        static_cast<JobFenceGroup*>(KEMRA_REALLOC_ALIGNED(kMemTempJobAlloc, record, RecordSize(capacity), 16));
    grown->m_Capacity = capacity;
    return grown;
}

void JobFenceGroup::Create(JobFenceGroupHolder& holder, int capacity)
{
    WaitForJobFence(holder.fence);
    if (holder.record != nullptr)
    {
        // Collected but never released: its fences must still complete.
        JobFenceGroupHolder pending;
        // Moving the record to a local holder gives the release job a fence to wait on here, so
        // the old record is freed before a new one is made.
        pending.record = holder.record;
        holder.record = nullptr;
        ScheduleRelease(pending);
        WaitForJobFence(pending.fence);
    }
    if (capacity <= 0)
        return;
    holder.record = Allocate(capacity);
}

void JobFenceGroup::ScheduleJobForEach(JobFenceGroupHolder& holder, JobForEachFunc function, void* userData,
                                       unsigned count, JobFunc combine, const JobFence& dependency, int flags)
{
    JobFence fence;
    ScheduleJobForEachDepends(fence, function, userData, count, combine, dependency, flags);
    if (holder.record == nullptr)
        holder.record = Allocate(1);
    if (holder.record->m_Count >= holder.record->m_Capacity)
        holder.record = Grow(holder.record);
    // With a count of 0 the stored fence is empty; it still takes a slot, and the release job's
    // wait passes over it.
    holder.record->m_Fences[holder.record->m_Count++] = fence;
}

void JobFenceGroup::ScheduleRelease(JobFenceGroupHolder& holder, int flags)
{
    JobFenceGroup* record = holder.record;
    if (record == nullptr)
        return;
    holder.record = nullptr;
    record->m_ReleaseFlag = 1;
    if (record->m_Count == 0)
    {
        KEMRA_FREE(kMemTempJobAlloc, record);
        return;
    }
    // Depending on the first fence keeps the job from starting too early; ReleaseJob waits for the
    // others itself.
    ScheduleJobDepends(holder.fence, ReleaseJob, record, record->m_Fences[0], flags);
}

void JobFenceGroup::ReleaseJob(void* userData)
{
    JobFenceGroup* record = static_cast<JobFenceGroup*>(userData);
    JobQueue* queue = GetJobQueue();
    // Without a queue there is nothing to wait on, but the record must still be freed.
    for (int i = 0; i < record->m_Count && queue != nullptr; ++i)
        queue->WaitForGroup(record->m_Fences[i].group, record->m_Fences[i].version, false);
    KEMRA_FREE(kMemTempJobAlloc, record);
}
