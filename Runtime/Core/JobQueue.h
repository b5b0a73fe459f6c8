#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "Runtime/Core/AtomicOps.h"
#include "Runtime/Core/Semaphore.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Core/VersionedList.h"

class AtomicQueue;
class AtomicStack;
struct JobGroup;

typedef void (*JobFunc)(void* userData);
typedef void (*JobForEachFunc)(void* userData, unsigned index);

// A job node: the lock-free containers' node with the job's function in
// payload word 0, its user data in word 1 and its 32-bit index in word 2
// (bit 31 marks for-each jobs), plus the owning group: 40 bytes, 48 with the
// containers' 16-byte alignment.
struct JobNode : AtomicNode
{
    std::atomic<JobGroup*> group;
};

// A group of jobs that may run in parallel, may depend on one earlier group
// and may carry a completion function. Its versioned word holds the group's
// own jobs before it starts and the jobs of its dependants while it runs; the
// version is v when scheduled, v + 1 when started and v + 2 when complete.
// The count word holds the jobs not yet finished in bits 0-30 and the queue
// hold in bit 31. Records are recycled, never freed while a queue exists, so
// every field is atomic: a waiter holding a stale fence may still read them.
struct alignas(16) JobGroup
{
    VersionedList list;
    std::atomic<uint32_t> count;
    std::atomic<JobNode*> lastJob;
    std::atomic<JobFunc> completion;
    std::atomic<void*> completionData;
    std::atomic<AtomicNode*> queueNode;
    std::atomic<JobGroup*> dependency;
    std::atomic<uint32_t> dependencyVersion;
    std::atomic<int> kind;
};

// A group and the version at which it is complete. Empty: null group. Done
// when the group is null or its version is neither version - 2 nor - 1, so a
// fence stays valid after its group was recycled.
struct JobFence
{
    JobGroup* group = nullptr;
    uint32_t version = 0;

    void Clear() { group = nullptr; }
    bool IsEmpty() const { return group == nullptr; }
};

// Schedule flags: the kind in the low bits, and bit 1 to leave the queue's
// default dependency off when the caller gives none.
enum JobScheduleFlags
{
    kJobQueued = 0,
    kJobReadyNow = 1,
    kJobNoDefaultDependency = 2,
    kJobMainThread = 4,
};

// Where an idle worker stands on its way to sleep: it found no work after its
// last look (kJobIdleFoundNothing), or it counted itself as a sleeper and is
// about to block (kJobIdleAboutToBlock). An observer is a test's way to stop
// a worker there and schedule at the worst moment; it runs on the worker.
enum JobIdlePoint
{
    kJobIdleFoundNothing,
    kJobIdleAboutToBlock,
};
typedef void (*JobIdleObserver)(void* userData, JobIdlePoint point);

// Wake-ups for sleeping workers: positive counts are stored wake-ups (at most
// one per worker), negative ones the number of sleepers.
//
// Thread safety: Signal and Wait from any thread; the observer is set while
// the owner's workers may be running, so it is atomic.
class WakeupSemaphore
{
public:
    explicit WakeupSemaphore(int maximum) : m_Count(0), m_Maximum(maximum) {}
    void Signal();
    void Wait();
    // Threads counted as asleep (or about to block) now.
    int GetSleeperCount() const { return std::max(-m_Count.load(std::memory_order_relaxed), 0); }
    // Sleepers signalled that have not yet returned from their wait.
    int GetWakingCount() const { return m_Waking.load(std::memory_order_seq_cst); }
    void SetObserver(JobIdleObserver observer, void* userData);

private:
    std::atomic<int> m_Count;
    std::atomic<int> m_Waking{0};
    int m_Maximum;
    Semaphore m_Semaphore;
    std::atomic<JobIdleObserver> m_Observer{nullptr};
    std::atomic<void*> m_ObserverData{nullptr};
};

// A pool of worker threads running job groups.
//
// Thread safety: any thread may create, schedule and wait; scheduling,
// starting, dependencies and completion are lock-free. A waiter runs ready
// jobs and queued groups while it waits, so the queue also works with zero
// workers. Groups of kind 4 run only on the main thread. Idle threads sleep:
// a worker that finds nothing looks again for a few microseconds after the
// work it just ran, then blocks on the wake-up semaphore until a schedule
// signals it (one sleeper a schedule, none while a worker is still looking;
// a looking or woken worker that leaves work behind its take signals the
// next); a waiter with
// nothing to help with pauses for a bounded time, then sleeps until a group
// completes or work appears on the ready or main-thread queue. Group records and job nodes come from
// two process-wide free stacks that every queue shares; a queue's shutdown
// hands its own nodes back to them and only DestroyJobSystem, once no other
// queue is left, frees them, because another queue's thread may still read
// a node through a stale top of a free stack.
class JobQueue
{
public:
    // `firstProcessor` -1: no pinning (the mask is only recorded). Names are copied.
    JobQueue(int workerCount, int firstProcessor, const char* queueName, const char* threadName);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // 1: stop as soon as workers look (queued work is abandoned); 2: finish
    // all ready and queued work first. A second call does nothing.
    void Shutdown(int quitMode);
    void SetThreadPriority(ThreadPriority priority);
    int GetWorkerCount() const { return m_WorkerCount; }
    JobFence GetSentinelFence() const { return JobFence{m_Sentinel, m_SentinelVersion}; }

    JobGroup* CreateJobGroup(unsigned jobCount, JobGroup* dependency, uint32_t dependencyVersion);
    // One job, held for a publish with ScheduleGroupChain; linked after `previous` (may be null).
    JobGroup* CreateSingleJobGroup(JobFunc function, void* userData, const JobFence& dependency, JobGroup* previous);
    JobGroup* CreateForEachGroup(JobForEachFunc function, void* userData, unsigned count, JobFunc combine,
                                 const JobFence& dependency);
    // Kind 0 (queued), 1 (ready now) or 4 (main thread). The empty fence for a group without jobs.
    JobFence ScheduleGroup(JobGroup* group, int kind);
    // Publishes groups made by CreateSingleJobGroup, first..last, in one enqueue.
    void ScheduleGroupChain(JobGroup* first, JobGroup* last);
    JobFence ScheduleSingleJob(JobFunc function, void* userData, const JobFence& dependency, int kind);
    JobFence ScheduleForEach(JobForEachFunc function, void* userData, unsigned count, JobFunc combine,
                             const JobFence& dependency, int kind);

    // True when the job completed its group.
    bool ExecuteJob(JobNode* node, uint32_t completionVersion, uint32_t decrement);
    bool ExecuteReadyJob();
    bool DequeueGroup();
    bool ExecuteMainThreadJob();
    bool ExecuteOneJob() { return ExecuteReadyJob() || DequeueGroup(); }
    void WaitForGroup(JobGroup* group, uint32_t fenceVersion, bool helpMainThread);
    void WakeWorkers(uint32_t count);

    static bool IsFenceDone(const JobFence& fence);

    // Workers asleep on the wake-up semaphore (or about to block on it).
    int GetSleepingWorkerCount() const { return m_Wakeup.GetSleeperCount(); }
    // Workers looking for work after their last job, before they sleep.
    int GetLookingWorkerCount() const { return m_LookingWorkers.load(std::memory_order_relaxed); }
    // Called on each worker at the idle points; null removes it.
    void SetIdleObserver(JobIdleObserver observer, void* userData);

private:
    static uint32_t WorkerLoop(void* queue);
    bool PollForWork();
    // The worker's forms: they wake one more sleeper when work is left
    // after their take.
    bool ExecuteReadyJob(bool passWakeUpOn);
    bool DequeueGroup(bool passWakeUpOn);
    void PassWakeUpOn();
    int TryStartGroup(JobGroup* group, AtomicNode* first, uint32_t version, uint32_t decrement);
    int TakeGroupJobs(JobGroup* group, AtomicNode* first, uint32_t version, JobNode*& runHere);
    void SleepUntilWorkAppears(JobGroup* group, uint32_t fenceVersion, bool helpsMainThread);
    void WakeWaiters();
    void AttachToDependency(JobGroup* group, AtomicNode* first, AtomicNode* last);
    void WaitForDependency(JobGroup* dependency, uint32_t version);
    bool ReleaseQueuedGroupJobs();
    void LetGoOfHold(JobGroup* group);
    void PushReady(AtomicNode* first, AtomicNode* last);
    bool HasRealDependency(JobGroup* group) const;
    JobGroup* AdoptDequeued(AtomicNode* node);
    void RetireQueue(AtomicQueue* queue);

    AtomicStack* m_ReadyStack;
    AtomicQueue* m_WorkerQueue;
    AtomicQueue* m_MainThreadQueue;
    JobGroup* m_Sentinel;
    uint32_t m_SentinelVersion;
    int m_WorkerCount;
    Thread* m_Threads;
    WakeupSemaphore m_Wakeup;
    std::atomic<int> m_QuitMode;
    std::atomic<int> m_Takers;
    // Workers looking for work after their last job, before they sleep.
    std::atomic<int> m_LookingWorkers;
    // Waiters asleep in SleepUntilWorkAppears, and the count of events that
    // ended such sleeps (a completed group, jobs made ready, a main-thread group).
    std::atomic<int> m_SleepingWaiters;
    std::atomic<uint32_t> m_WaiterWakeups;
    std::atomic<JobIdleObserver> m_IdleObserver;
    std::atomic<void*> m_IdleObserverData;
    char m_QueueName[64];
    char m_ThreadName[64];
};

// min(processors - 1, 128) workers, counting at least one processor.
int ComputeJobWorkerCount(int processorCount);

// The global queue "Kemra Job System" with "Worker Thread" workers.
void CreateJobSystem();
// The same with a chosen worker count, for tests and tools.
void CreateJobSystem(int workerCount);
// Shuts the global queue down (mode 1); frees the shared free stacks when no
// other queue is left. Fences waited on afterwards answer done at once.
void DestroyJobSystem();
JobQueue* GetJobQueue();
int GetJobQueueThreadCount();

// Each first waits for and clears a fence that is not empty. Without a job
// system the job runs at once on the caller and the fence stays empty.
void ScheduleJob(JobFence& fence, JobFunc function, void* userData, int flags = 0);
void ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency, int flags = 0);
struct JobMultipleEntry
{
    JobFunc function;
    void* userData;
};
void ScheduleMultipleJobs(JobFence& fence, const JobMultipleEntry* jobs, unsigned count, int flags = 0);
void ScheduleMultipleJobsDepends(JobFence& fence, const JobMultipleEntry* jobs, unsigned count,
                                 const JobFence& dependency, int flags = 0);
// Job i gets (userData, i); `combine` (may be null) runs once after all n, before
// the fence is done. With n = 0 the combine runs at once on the caller.
void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, unsigned count, JobFunc combine,
                        int flags = 0);
void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc function, void* userData, unsigned count,
                               JobFunc combine, const JobFence& dependency, int flags = 0);
// Waits, running other jobs meanwhile, then clears the fence.
void WaitForJobFence(JobFence& fence);
bool IsJobFenceDone(JobFence& fence);
bool ExecuteOneMainThreadJob();
bool ExecuteOneJobOnMainThread();
