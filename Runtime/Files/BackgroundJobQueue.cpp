/*
 * Keeps low-priority worker threads and, beside them, a list of callbacks that wait for Drain.
 * Start builds the job queue and returns after the workers' start-up jobs are done; Shutdown
 * undoes this and leaves the object ready for another Start. The callback list lives outside that
 * cycle: jobs added before Start stay pending, because Drain does nothing until the queue is
 * started. One shared instance is made on demand by GetMainThreadQueue and freed by the runtime
 * clean-up.
 */
#include "Runtime/Files/BackgroundJobQueue.h"

#include <atomic>
#include <vector>

#include "Platform/Foundation/ProcessorCount.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Core/Thread.h"

namespace
{
BackgroundJobQueue* s_MainThreadQueue = nullptr;

void DestroyMainThreadQueue(void*)
{
    KEMRA_DELETE(s_MainThreadQueue, kMemJobScheduler);
    // Cleared so that GetMainThreadQueueIfCreated answers null after the clean-up instead of a
    // freed object.
    s_MainThreadQueue = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_MainThreadQueueCleanup(nullptr, &DestroyMainThreadQueue, 0);

// One job per worker, each held until all have arrived: every worker then
// has set up its thread (and made that start-up's allocations) before the
// frame that started them ends. Bounded, so a worker that never starts
// cannot stall the player.
constexpr double kWorkerStartSeconds = 2.0;
constexpr double kWorkerStartPollSeconds = 0.0005;

struct WorkerStartBarrier
{
    std::atomic<int> arrived{0};
    int expected = 0;
};

void WaitForEveryWorker(void* userData)
{
    WorkerStartBarrier& barrier = *static_cast<WorkerStartBarrier*>(userData);
    barrier.arrived.fetch_add(1);
    // The limit adds up requested sleeps, not clock time: 2.0 s in steps of 0.0005 s is about 4000
    // polls.
    for (double waited = 0.0; barrier.arrived.load() < barrier.expected && waited < kWorkerStartSeconds;
         waited += kWorkerStartPollSeconds)
        Thread::Sleep(kWorkerStartPollSeconds);
}

void WaitUntilWorkersStarted(JobQueue& queue)
{
    // The jobs hold a pointer to this local, so the function must not return before each fence is
    // done.
    WorkerStartBarrier barrier;
    barrier.expected = queue.GetWorkerCount();
    std::vector<JobFence> fences;
    for (int i = 0; i < barrier.expected; ++i)
        fences.push_back(queue.ScheduleSingleJob(&WaitForEveryWorker, &barrier, JobFence(), 1));
    // Polled rather than waited on: a waiting main thread would take a job itself.
    for (const JobFence& fence : fences)
    {
        while (!JobQueue::IsFenceDone(fence))
            Thread::Sleep(kWorkerStartPollSeconds);
    }
}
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
    WaitUntilWorkersStarted(*m_JobQueue);
    m_Started = true;
}

int BackgroundJobQueue::Shutdown()
{
    // Makes a repeated call harmless, such as the destructor's after an explicit Shutdown.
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
    // No lock guards this test, so the first call belongs to the main thread, like the Start it
    // makes.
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
