#include "Runtime/Files/BackgroundJobQueue.h"

#include "Platform/Foundation/ProcessorCount.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"

namespace
{
BackgroundJobQueue* s_MainThreadQueue = nullptr;

void DestroyMainThreadQueue(void*)
{
    KEMRA_DELETE(s_MainThreadQueue, kMemJobScheduler);
    s_MainThreadQueue = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_MainThreadQueueCleanup(nullptr, &DestroyMainThreadQueue, 0);
}

BackgroundJobQueue::BackgroundJobQueue() : m_JobQueue(nullptr), m_Started(false)
{
}

BackgroundJobQueue::~BackgroundJobQueue()
{
    Shutdown();
}

void BackgroundJobQueue::Start()
{
    if (m_Started)
        return;
    m_JobQueue = KEMRA_NEW(JobQueue, kMemJobScheduler)(GetProcessorCount(), -1, "Background Workers",
        "BackgroundWorker");
    m_JobQueue->SetThreadPriority(kLowPriority);
    m_Started = true;
}

int BackgroundJobQueue::Shutdown()
{
    if (!m_Started)
        return 0;
    m_JobQueue->Shutdown(1);
    KEMRA_DELETE(m_JobQueue, kMemJobScheduler);
    m_JobQueue = nullptr;
    m_Started = false;
    return 0;
}

void BackgroundJobQueue::AddMainThreadJob(MainThreadJob job, void* userData)
{
    MutexAutoLock lock(m_Lock);
    m_MainThreadJobs.push_back(PendingJob{job, userData});
}

void BackgroundJobQueue::Drain()
{
    if (!m_Started)
        return;
    PendingJobs taken;
    {
        MutexAutoLock lock(m_Lock);
        taken.swap(m_MainThreadJobs);
    }
    for (const PendingJob& pending : taken)
        pending.job(pending.userData);
}

BackgroundJobQueue& GetMainThreadQueue()
{
    if (s_MainThreadQueue == nullptr)
    {
        s_MainThreadQueue = KEMRA_NEW(BackgroundJobQueue, kMemJobScheduler)();
        s_MainThreadQueue->Start();
    }
    return *s_MainThreadQueue;
}

BackgroundJobQueue* GetMainThreadQueueIfCreated()
{
    return s_MainThreadQueue;
}
