/*
 * Links one-job groups into a chain and hands the whole chain to the queue at once. ScheduleJob
 * appends at the tail and counts. Reaching the threshold, an explicit kick or destruction
 * publishes the chain and starts an empty one.
 */
#include "Runtime/Core/JobBatchDispatcher.h"

#include <algorithm>

JobBatchDispatcher::JobBatchDispatcher(int flags, int kickThreshold)
    : m_First(nullptr), m_Last(nullptr), m_KickThreshold(kickThreshold), m_Pending(0)
{
    JobQueue* queue = GetJobQueue();
    if (queue != nullptr && !(flags & kJobNoDefaultDependency))
        m_DefaultDependency = queue->GetSentinelFence();
    if (m_KickThreshold == -2)
        m_KickThreshold = std::max(GetJobQueueThreadCount(), 1);
}

JobBatchDispatcher::~JobBatchDispatcher()
{
    KickJobs();
}

void JobBatchDispatcher::ScheduleJob(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency)
{
    WaitForJobFence(fence);
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        function(userData);
        return;
    }
    const JobFence& resolved = dependency.group != nullptr ? dependency : m_DefaultDependency;
    JobGroup* group = queue->CreateSingleJobGroup(function, userData, resolved, m_Last);
    if (m_First == nullptr)
        m_First = group;
    m_Last = group;
    // Completing a group raises its version by 2: made at 4, its fence names 6, and versions 4 and
    // 5 count as pending.
    fence = JobFence{group, group->list.GetVersion() + 2};
    ++m_Pending;
    if (m_KickThreshold != -1 && m_Pending >= m_KickThreshold)
        KickJobs();
}

void JobBatchDispatcher::KickJobs()
{
    JobQueue* queue = GetJobQueue();
    if (m_First != nullptr && m_Pending > 0 && queue != nullptr)
        queue->ScheduleGroupChain(m_First, m_Last);
    m_First = nullptr;
    m_Last = nullptr;
    m_Pending = 0;
}
