#pragma once

#include <vector>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/STLAllocator.h"

class JobQueue;

// A second job queue, "Background Workers", with one lowest-priority worker
// per processor, and a list of jobs that the player loop runs on the main
// thread once per frame. Nothing in the engine queues work on it yet.
// Thread safety: m_Lock guards the main-thread jobs: producers append from
// any thread; Drain swaps the list under the lock and runs it outside, so a
// job may add jobs (they run next frame). Start and Shutdown belong to the
// main thread.
class BackgroundJobQueue
{
public:
    typedef void (*MainThreadJob)(void* userData);

    BackgroundJobQueue();
    ~BackgroundJobQueue();
    BackgroundJobQueue(const BackgroundJobQueue&) = delete;
    BackgroundJobQueue& operator=(const BackgroundJobQueue&) = delete;

    void Start();
    // Stops and frees the workers; answers 0.
    int Shutdown();
    bool IsStarted() const { return m_Started; }
    JobQueue* GetJobQueue() const { return m_JobQueue; }

    void AddMainThreadJob(MainThreadJob job, void* userData);
    // Runs the jobs pending when it was called, in the order they were added.
    void Drain();

private:
    struct PendingJob
    {
        MainThreadJob job;
        void* userData;
    };

    typedef std::vector<PendingJob, stl_allocator<PendingJob, kMemDynamicArray>> PendingJobs;

    JobQueue* m_JobQueue;
    PendingJobs m_MainThreadJobs;
    Mutex m_Lock;
    bool m_Started;
};

// The main-thread side of the queue, as the player loop names it.
typedef BackgroundJobQueue MainThreadQueue;

// Made and started on first use; the runtime clean-up destroys it.
BackgroundJobQueue& GetMainThreadQueue();
// Null before the first GetMainThreadQueue (engine clean-up asks without
// making one).
BackgroundJobQueue* GetMainThreadQueueIfCreated();
