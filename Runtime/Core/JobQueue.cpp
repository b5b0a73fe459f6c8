#include "Runtime/Core/JobQueue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "Platform/Foundation/ProcessorCount.h"
#include "Runtime/Core/AtomicQueue.h"
#include "Runtime/Core/AtomicStack.h"
#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/SpinWait.h"

namespace
{
const uint32_t kHoldBit = 0x80000000u;
const uint32_t kJobCountMask = 0x7FFFFFFFu;
const uint32_t kForEachBit = 0x80000000u;
const int kMaxJobWorkers = 128;
// Versions of completed groups are even, so no real completion version is 1.
const uint32_t kCompletionVersionAtEnd = 1;
// A worker that ran out of work right after running some looks again for
// this long before it sleeps (yielding the processor between looks), so a
// producer feeding jobs one by one does not pay a wake-up for each, and the
// next stage of a frame, tens of microseconds later, finds it awake: on a
// loaded machine a woken thread may wait a few hundred microseconds for a
// processor. A worker woken by a stored wake-up that finds nothing sleeps
// again at once: nothing says work is coming.
const std::chrono::microseconds kWorkerPoll(50);
// A waiter with nothing to help with pauses this long before it sleeps: most
// waits on a frame's stages end within it, where a sleep would add the
// wake-up's latency to the wait, and a long job's waiter costs no more.
const std::chrono::microseconds kWaiterSpin(200);

// The process-wide free stacks: created with the first queue, emptied and
// freed only by DestroyJobSystem once no queue is left, since a thread of any
// live queue may still read a node through a stale top.
struct JobFreeStacks
{
    AtomicStack* groups;
    AtomicStack* jobs;
    int liveQueues;
};
JobFreeStacks s_FreeStacks = {nullptr, nullptr, 0};
std::atomic<JobQueue*> s_JobQueue{nullptr};

Mutex& FreeStacksMutex()
{
    static Mutex mutex;
    return mutex;
}

void AcquireFreeStacks()
{
    MutexAutoLock lock(FreeStacksMutex());
    if (s_FreeStacks.groups == nullptr)
    {
        s_FreeStacks.groups = AtomicStack::Create();
        s_FreeStacks.jobs = AtomicStack::Create();
    }
    ++s_FreeStacks.liveQueues;
}

void ReleaseFreeStacks()
{
    MutexAutoLock lock(FreeStacksMutex());
    --s_FreeStacks.liveQueues;
}

void FreeStacksIfUnused()
{
    MutexAutoLock lock(FreeStacksMutex());
    if (s_FreeStacks.liveQueues != 0 || s_FreeStacks.groups == nullptr)
        return;
    for (AtomicNode* node = s_FreeStacks.groups->PopAll(); node != nullptr;)
    {
        AtomicNode* next = node->Next();
        if (void* record = node->GetData(0))
            KEMRA_FREE(kMemThread, record);
        KEMRA_FREE(kMemThread, node);
        node = next;
    }
    for (AtomicNode* node = s_FreeStacks.jobs->PopAll(); node != nullptr;)
    {
        AtomicNode* next = node->Next();
        KEMRA_FREE(kMemThread, node);
        node = next;
    }
    AtomicStack::Destroy(s_FreeStacks.groups);
    AtomicStack::Destroy(s_FreeStacks.jobs);
    s_FreeStacks.groups = nullptr;
    s_FreeStacks.jobs = nullptr;
}

AtomicStack* GroupFreeStack()
{
    return s_FreeStacks.groups;
}

AtomicStack* JobFreeStack()
{
    return s_FreeStacks.jobs;
}

AtomicNode* AllocateGroupNode()
{
    AtomicNode* node = static_cast<AtomicNode*>(KEMRA_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16));
    new (node) AtomicNode();
    for (int i = 0; i < 3; ++i)
        node->SetData(i, nullptr);
    node->SetNext(nullptr);
    return node;
}

JobGroup* AllocateGroupRecord()
{
    JobGroup* group = new (KEMRA_MALLOC_ALIGNED(kMemThread, sizeof(JobGroup), 16)) JobGroup();
    group->list.Init();
    group->count.store(0);
    group->lastJob.store(nullptr);
    group->completion.store(nullptr);
    group->completionData.store(nullptr);
    group->queueNode.store(nullptr);
    group->dependency.store(nullptr);
    group->dependencyVersion.store(0);
    group->kind.store(0);
    return group;
}

JobNode* PopJobNode()
{
    if (AtomicNode* node = JobFreeStack()->Pop())
        return static_cast<JobNode*>(node);
    JobNode* node = new (KEMRA_MALLOC_ALIGNED(kMemThread, sizeof(JobNode), 16)) JobNode();
    node->SetNext(nullptr);
    return node;
}

void SetJob(JobNode* node, void* function, void* userData, uint32_t index)
{
    node->SetData(0, function);
    node->SetData(1, userData);
    node->SetData(2, reinterpret_cast<void*>(static_cast<uintptr_t>(index)));
}

// The queue whose worker this thread is (null on other threads), and how
// many jobs this thread has running on its stack: a worker's job may wait
// for others and run them meanwhile.
thread_local const JobQueue* t_WorkerOf = nullptr;
thread_local int t_RunningJobs = 0;

void RunJobFunction(JobNode* node)
{
    void* function = node->GetData(0);
    void* userData = node->GetData(1);
    const uint32_t index = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(node->GetData(2)));
    if (index & kForEachBit)
        reinterpret_cast<JobForEachFunc>(function)(userData, index & ~kForEachBit);
    else
        reinterpret_cast<JobFunc>(function)(userData);
}

bool IsVersionPending(uint32_t version, uint32_t fenceVersion)
{
    return version == fenceVersion - 2 || version == fenceVersion - 1;
}
}

void WakeupSemaphore::Signal()
{
    for (;;)
    {
        int count = m_Count.load();
        if (count == m_Maximum)
            return;
        if (m_Count.compare_exchange_weak(count, count + 1))
        {
            if (count < 0)
            {
                m_Waking.fetch_add(1, std::memory_order_seq_cst);
                m_Semaphore.Signal();
            }
            return;
        }
    }
}

void WakeupSemaphore::Wait()
{
    for (;;)
    {
        int count = m_Count.load();
        if (count == -2147483647)
            return;
        if (m_Count.compare_exchange_weak(count, count - 1))
        {
            if (count < 1)
            {
                if (JobIdleObserver observer = m_Observer.load(std::memory_order_acquire))
                    observer(m_ObserverData.load(std::memory_order_relaxed), kJobIdleAboutToBlock);
                m_Semaphore.WaitForSignal();
                m_Waking.fetch_sub(1, std::memory_order_seq_cst);
            }
            return;
        }
    }
}

void WakeupSemaphore::SetObserver(JobIdleObserver observer, void* userData)
{
    m_ObserverData.store(userData, std::memory_order_relaxed);
    m_Observer.store(observer, std::memory_order_release);
}

JobQueue::JobQueue(int workerCount, int firstProcessor, const char* queueName, const char* threadName)
    : m_WorkerCount(std::max(workerCount, 0)), m_Threads(nullptr), m_Wakeup(std::max(workerCount, 0)), m_QuitMode(0),
      m_Takers(0), m_LookingWorkers(0), m_SleepingWaiters(0), m_WaiterWakeups(0), m_IdleObserver(nullptr),
      m_IdleObserverData(nullptr)
{
    snprintf(m_QueueName, sizeof(m_QueueName), "%s", queueName != nullptr ? queueName : "");
    snprintf(m_ThreadName, sizeof(m_ThreadName), "%s", threadName != nullptr ? threadName : "");
    AcquireFreeStacks();
    m_ReadyStack = AtomicStack::Create();
    m_WorkerQueue = AtomicQueue::Create();
    m_MainThreadQueue = AtomicQueue::Create();
    m_Sentinel = CreateJobGroup(0, nullptr, 0);
    m_SentinelVersion = m_Sentinel->list.GetVersion() + 2;
    if (m_WorkerCount == 0)
        return;
    m_Threads = static_cast<Thread*>(KEMRA_MALLOC(kMemThread, sizeof(Thread) * m_WorkerCount));
    for (int i = 0; i < m_WorkerCount; ++i)
    {
        new (&m_Threads[i]) Thread();
        m_Threads[i].SetName(m_ThreadName);
        uint32_t mask = 0xFFFFFFFFu;
        if (firstProcessor >= 0)
            mask = firstProcessor + i < 32 ? 1u << (firstProcessor + i) : 0;
        m_Threads[i].Run(WorkerLoop, this, 0, mask);
    }
}

JobQueue::~JobQueue()
{
    Shutdown(1);
    ReleaseFreeStacks();
}

void JobQueue::Shutdown(int quitMode)
{
    int expected = 0;
    if (quitMode == 0 || !m_QuitMode.compare_exchange_strong(expected, quitMode))
        return;
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Wakeup.Signal();
    for (int i = 0; i < m_WorkerCount; ++i)
    {
        m_Threads[i].WaitForExit(true);
        m_Threads[i].~Thread();
    }
    if (m_Threads != nullptr)
        KEMRA_FREE(kMemThread, m_Threads);
    m_Threads = nullptr;
    while (ExecuteMainThreadJob())
    {
    }
    GroupFreeStack()->Push(m_Sentinel->queueNode.load());
    // Jobs abandoned on the ready stack by mode 1: their nodes are ours to return.
    for (AtomicNode* node = m_ReadyStack->PopAll(); node != nullptr;)
    {
        AtomicNode* next = node->Next();
        JobFreeStack()->Push(node);
        node = next;
    }
    AtomicStack::Destroy(m_ReadyStack);
    RetireQueue(m_WorkerQueue);
    RetireQueue(m_MainThreadQueue);
    m_ReadyStack = nullptr;
    m_WorkerQueue = nullptr;
    m_MainThreadQueue = nullptr;
}

// The queue's current sentinel may be a node that once sat on a free stack,
// where another queue's thread can still read it: rotate it out onto the
// free stack and let Destroy free a node nobody else can reach. A consumer
// of another queue working from a stale head reads its old sentinel's `next`
// and the payload of the node found there: one link, no further. The first
// fresh node is linked behind this queue's last node, which may be such an
// old sentinel, so it goes onto the free stack too; the second is linked only
// behind the first, which no other queue has held, and is the one freed.
void JobQueue::RetireQueue(AtomicQueue* queue)
{
    queue->Enqueue(AllocateGroupNode());
    while (AtomicNode* node = queue->Dequeue())
    {
        JobGroup* group = static_cast<JobGroup*>(node->GetData(0));
        if (group == nullptr)
        {
            GroupFreeStack()->Push(node);
            break;
        }
        group->queueNode.store(node, std::memory_order_relaxed);
        uint32_t version;
        AtomicNode* first = group->list.Load(version);
        if (first != nullptr && (version & 1) == 0 && group->list.TakeIfVersion(first, version) != nullptr)
        {
            // Never started: quit mode 1 abandons its jobs. Nothing will run
            // on this queue again, so no waiter may be left pending on it.
            for (AtomicNode* job = first; job != nullptr;)
            {
                AtomicNode* next = job->Next();
                JobFreeStack()->Push(job);
                job = next;
            }
            group->list.Reset(version + 2);
            group->count.store(kHoldBit);
        }
        // A group a waiter already took (or completed) is recycled once its jobs are done.
        LetGoOfHold(group);
    }
    queue->Enqueue(AllocateGroupNode());
    GroupFreeStack()->Push(queue->Dequeue());
    AtomicQueue::Destroy(queue);
}

void JobQueue::SetThreadPriority(ThreadPriority priority)
{
    for (int i = 0; i < m_WorkerCount && m_Threads != nullptr; ++i)
        m_Threads[i].SetPriority(priority);
}

JobGroup* JobQueue::CreateJobGroup(unsigned jobCount, JobGroup* dependency, uint32_t dependencyVersion)
{
    AtomicNode* node = GroupFreeStack()->Pop();
    JobGroup* group = nullptr;
    if (node != nullptr)
    {
        group = static_cast<JobGroup*>(node->GetData(0));
        node->SetData(1, nullptr);
        node->SetData(2, nullptr);
    }
    else
    {
        node = AllocateGroupNode();
    }
    if (group == nullptr)
        group = AllocateGroupRecord();
    node->SetData(0, group);
    node->SetNext(nullptr);
    group->queueNode.store(node, std::memory_order_relaxed);
    group->completion.store(nullptr, std::memory_order_relaxed);
    group->completionData.store(nullptr, std::memory_order_relaxed);
    group->dependency.store(dependency, std::memory_order_relaxed);
    group->dependencyVersion.store(dependencyVersion, std::memory_order_relaxed);
    group->kind.store(0, std::memory_order_relaxed);
    if (jobCount == 0)
    {
        group->count.store(0);
        group->lastJob.store(nullptr, std::memory_order_relaxed);
        return group;
    }
    JobNode* first = nullptr;
    JobNode* last = nullptr;
    for (unsigned i = 0; i < jobCount; ++i)
    {
        JobNode* job = PopJobNode();
        job->group.store(group, std::memory_order_relaxed);
        job->SetNext(nullptr);
        if (last != nullptr)
            last->SetNext(job);
        else
            first = job;
        last = job;
    }
    group->lastJob.store(last, std::memory_order_relaxed);
    group->count.store(jobCount);
    group->list.Store(first, group->list.GetVersion());
    return group;
}

JobGroup* JobQueue::CreateSingleJobGroup(JobFunc function, void* userData, const JobFence& dependency,
                                         JobGroup* previous)
{
    JobGroup* group = CreateJobGroup(1, dependency.group, dependency.version);
    SetJob(group->lastJob.load(std::memory_order_relaxed), reinterpret_cast<void*>(function), userData, 0);
    if (previous != nullptr)
        previous->queueNode.load(std::memory_order_relaxed)->SetNext(group->queueNode.load(std::memory_order_relaxed));
    group->count.fetch_add(kHoldBit);
    return group;
}

JobGroup* JobQueue::CreateForEachGroup(JobForEachFunc function, void* userData, unsigned count, JobFunc combine,
                                       const JobFence& dependency)
{
    JobGroup* group = CreateJobGroup(count, dependency.group, dependency.version);
    uint32_t version;
    AtomicNode* node = group->list.Load(version);
    for (unsigned i = 0; i < count; ++i, node = node->Next())
        SetJob(static_cast<JobNode*>(node), reinterpret_cast<void*>(function), userData, i | kForEachBit);
    group->completion.store(combine, std::memory_order_relaxed);
    group->completionData.store(userData, std::memory_order_relaxed);
    return group;
}

JobFence JobQueue::ScheduleGroup(JobGroup* group, int kind)
{
    uint32_t version;
    AtomicNode* first = group->list.Load(version);
    if (first == nullptr)
        return JobFence();
    const JobFence fence{group, version + 2};
    group->kind.store(kind, std::memory_order_relaxed);
    if (kind == kJobReadyNow)
    {
        const uint32_t jobCount = group->count.load();
        group->list.Store(nullptr, version + 1);
        AtomicNode* last = group->lastJob.load(std::memory_order_relaxed);
        if (HasRealDependency(group))
            AttachToDependency(group, first, last);
        else
            PushReady(first, last);
        WakeWorkers(jobCount);
        return fence;
    }
    const uint32_t before = group->count.fetch_add(kHoldBit);
    if (kind == kJobMainThread)
    {
        m_MainThreadQueue->Enqueue(group->queueNode.load(std::memory_order_relaxed));
        // A main thread asleep in a wait runs main-thread groups when it wakes.
        WakeWaiters();
        return fence;
    }
    m_WorkerQueue->Enqueue(group->queueNode.load(std::memory_order_relaxed));
    WakeWorkers(before);
    return fence;
}

void JobQueue::ScheduleGroupChain(JobGroup* first, JobGroup* last)
{
    AtomicNode* firstNode = first->queueNode.load(std::memory_order_relaxed);
    AtomicNode* lastNode = last->queueNode.load(std::memory_order_relaxed);
    uint32_t jobs = 0;
    for (AtomicNode* node = firstNode;; node = node->Next())
    {
        jobs += static_cast<JobGroup*>(node->GetData(0))->count.load() & kJobCountMask;
        if (node == lastNode)
            break;
    }
    m_WorkerQueue->EnqueueChain(firstNode, lastNode);
    WakeWorkers(jobs);
}

JobFence JobQueue::ScheduleSingleJob(JobFunc function, void* userData, const JobFence& dependency, int kind)
{
    JobGroup* group = CreateJobGroup(1, dependency.group, dependency.version);
    SetJob(group->lastJob.load(std::memory_order_relaxed), reinterpret_cast<void*>(function), userData, 0);
    return ScheduleGroup(group, kind);
}

JobFence JobQueue::ScheduleForEach(JobForEachFunc function, void* userData, unsigned count, JobFunc combine,
                                   const JobFence& dependency, int kind)
{
    return ScheduleGroup(CreateForEachGroup(function, userData, count, combine, dependency), kind);
}

bool JobQueue::HasRealDependency(JobGroup* group) const
{
    JobGroup* dependency = group->dependency.load(std::memory_order_relaxed);
    return dependency != nullptr && dependency != m_Sentinel;
}

void JobQueue::PushReady(AtomicNode* first, AtomicNode* last)
{
    m_ReadyStack->PushAll(first, last);
    WakeWaiters();
}

// Every caller has just made its change with a full-barrier exchange (a push,
// a completion, an enqueue); a sleeper counts itself with one before it looks.
// So either that sleeper sees the change, or this load sees the sleeper.
void JobQueue::WakeWaiters()
{
    if (m_SleepingWaiters.load(std::memory_order_seq_cst) == 0)
        return;
    m_WaiterWakeups.fetch_add(1);
    m_WaiterWakeups.notify_all();
}

void JobQueue::SleepUntilWorkAppears(JobGroup* group, uint32_t fenceVersion, bool helpsMainThread)
{
    const uint32_t wakeups = m_WaiterWakeups.load();
    m_SleepingWaiters.fetch_add(1, std::memory_order_seq_cst);
    const bool nothingToDo = IsVersionPending(group->list.GetVersion(), fenceVersion) && m_ReadyStack->IsEmpty() &&
                             (!helpsMainThread || m_MainThreadQueue->IsEmpty());
    // A wake-up counted after the first read returns at once.
    if (nothingToDo)
        m_WaiterWakeups.wait(wakeups);
    m_SleepingWaiters.fetch_sub(1);
}

// One wake-up however many jobs came, and none while a worker is looking for
// work after its last job or a woken one is still on its way (it looks once
// it stops counting as woken): each wake-up is a system call on the scheduling
// thread, often the main thread about to help with the jobs itself, that
// costs tens of microseconds on a virtual machine (a sleeping processor is
// woken through the host) and a worker that wakes late finds the jobs done.
// The looking or woken worker passes the wake-up on while work is left
// (PassWakeUpOn), so as many workers wake as find work, and the calls are
// spread over them. Every caller has just published its work with a
// full-barrier exchange, and a looker looks again after it stops counting
// (PollForWork), so the work is seen by one or the other.
void JobQueue::WakeWorkers(uint32_t count)
{
    if (count != 0 && m_WorkerCount != 0 && m_LookingWorkers.load(std::memory_order_seq_cst) == 0 &&
        m_Wakeup.GetWakingCount() == 0)
        m_Wakeup.Signal();
}

void JobQueue::PassWakeUpOn()
{
    if (m_Wakeup.GetSleeperCount() != 0 && (!m_ReadyStack->IsEmpty() || !m_WorkerQueue->IsEmpty()))
        m_Wakeup.Signal();
}

void JobQueue::LetGoOfHold(JobGroup* group)
{
    if (group->count.fetch_add(kHoldBit) + kHoldBit != 0)
        return;
    // The last job may still be completing: recycle only once the version moved on.
    while (group->list.GetVersion() & 1)
        SpinPause();
    GroupFreeStack()->Push(group->queueNode.load(std::memory_order_relaxed));
}

JobGroup* JobQueue::AdoptDequeued(AtomicNode* node)
{
    JobGroup* group = static_cast<JobGroup*>(node->GetData(0));
    group->queueNode.store(node, std::memory_order_relaxed);
    return group;
}

bool JobQueue::ExecuteJob(JobNode* node, uint32_t completionVersion, uint32_t decrement)
{
    JobGroup* group = node->group.load(std::memory_order_relaxed);
    JobFunc completion = group->completion.load(std::memory_order_relaxed);
    void* completionData = group->completionData.load(std::memory_order_relaxed);
    // Counted from before the wait for its dependency to after its group's
    // completion: a job this thread runs in that wait, or in a wait of the
    // completion, leaves it inside this one, not back at its loop.
    ++t_RunningJobs;
    if (HasRealDependency(group))
        WaitForDependency(group->dependency.load(std::memory_order_relaxed),
                          group->dependencyVersion.load(std::memory_order_relaxed));
    RunJobFunction(node);
    const uint32_t count = group->count.fetch_sub(decrement) - decrement;
    bool completed = false;
    if ((count & kJobCountMask) == 0)
    {
        if (completion != nullptr)
            completion(completionData);
        // Until this reset the group stays at its started version.
        if (completionVersion == kCompletionVersionAtEnd)
            completionVersion = group->list.GetVersion() + 1;
        VersionedList::Value dependants = group->list.Reset(completionVersion);
        if (dependants.node == nullptr)
            WakeWaiters();
        else
        {
            uint32_t number = 1;
            AtomicNode* last = dependants.node;
            while (last->Next() != nullptr)
            {
                last = last->Next();
                ++number;
            }
            PushReady(dependants.node, last);
            // A worker that ran this job from its loop looks at the ready
            // stack next and takes one of them itself: waking another for
            // that one would only make a thread arrive to find it taken
            // (the waking costs this worker a system call on the way).
            // Inside another job it may not be back for a while.
            const bool takesOneItself = t_WorkerOf == this && t_RunningJobs == 1;
            WakeWorkers(takesOneItself ? number - 1 : number);
        }
        if (count == 0)
            GroupFreeStack()->Push(group->queueNode.load(std::memory_order_relaxed));
        completed = true;
    }
    --t_RunningJobs;
    JobFreeStack()->Push(node);
    return completed;
}

bool JobQueue::ExecuteReadyJob()
{
    return ExecuteReadyJob(false);
}

bool JobQueue::ExecuteReadyJob(bool passWakeUpOn)
{
    AtomicNode* node = m_ReadyStack->Pop();
    if (node == nullptr)
        return false;
    if (passWakeUpOn)
        PassWakeUpOn();
    // The completion version is read by the job that completes the group:
    // reading it here would be one more exchange on the group's line per job.
    ExecuteJob(static_cast<JobNode*>(node), kCompletionVersionAtEnd, 1);
    return true;
}

bool JobQueue::DequeueGroup()
{
    return DequeueGroup(false);
}

bool JobQueue::DequeueGroup(bool passWakeUpOn)
{
    // Idle workers would otherwise bounce the takers counter between them on
    // every round. A group enqueued after this look comes with a wake-up
    // or is seen by a worker still looking (PollForWork).
    if (m_WorkerQueue->IsEmpty())
        return false;
    m_Takers.fetch_add(1);
    AtomicNode* node = m_WorkerQueue->Dequeue();
    JobNode* runHere = nullptr;
    uint32_t version = 0;
    if (node != nullptr)
    {
        JobGroup* group = AdoptDequeued(node);
        AtomicNode* first = group->list.Load(version);
        if (first != nullptr && (version & 1) == 0)
            TakeGroupJobs(group, first, version, runHere);
        if (runHere == nullptr)
            LetGoOfHold(group);
    }
    // The group's other jobs are on the ready stack or with its dependency
    // now: idle workers need not keep polling while its first job runs here.
    m_Takers.fetch_sub(1);
    if (passWakeUpOn)
        PassWakeUpOn();
    if (runHere != nullptr)
        ExecuteJob(runHere, version + 2, kHoldBit + 1);
    return node != nullptr;
}

int JobQueue::TryStartGroup(JobGroup* group, AtomicNode* first, uint32_t version, uint32_t decrement)
{
    JobNode* runHere = nullptr;
    const int result = TakeGroupJobs(group, first, version, runHere);
    if (runHere != nullptr)
    {
        ExecuteJob(runHere, version + 2, decrement);
        return result;
    }
    if (decrement & kHoldBit)
        LetGoOfHold(group);
    return 0;
}

int JobQueue::TakeGroupJobs(JobGroup* group, AtomicNode* first, uint32_t version, JobNode*& runHere)
{
    if (group->list.TakeIfVersion(first, version) == nullptr)
        return 0;
    AtomicNode* last = group->lastJob.load(std::memory_order_relaxed);
    if (HasRealDependency(group))
    {
        AttachToDependency(group, first, last);
        return 0;
    }
    runHere = static_cast<JobNode*>(first);
    if (first == last)
        return 1;
    PushReady(first->Next(), last);
    return -1;
}

void JobQueue::AttachToDependency(JobGroup* group, AtomicNode* first, AtomicNode* last)
{
    JobGroup* dependency = group->dependency.load(std::memory_order_relaxed);
    uint32_t wanted = group->dependencyVersion.load(std::memory_order_relaxed);
    while (dependency != nullptr && dependency != m_Sentinel)
    {
        uint32_t version;
        AtomicNode* chain = dependency->list.Load(version);
        // Main-thread groups never show the started version: their dependants
        // go to the ready stack and wait for them when they run.
        if (dependency->kind.load(std::memory_order_relaxed) == kJobMainThread)
            break;
        if (wanted == version + 2 && chain != nullptr)
        {
            if (dependency->list.TakeIfVersion(chain, version) == nullptr)
            {
                if (dependency->list.AddIfVersion(first, last, wanted - 1))
                    return;
                break;
            }
            // Started here: the pending jobs wait on it, and its own jobs
            // become the pending chain for its dependency in turn.
            dependency->list.AddIfVersion(first, last, wanted - 1);
            first = chain;
            last = dependency->lastJob.load(std::memory_order_relaxed);
            if (!HasRealDependency(dependency))
                break;
            wanted = dependency->dependencyVersion.load(std::memory_order_relaxed);
            dependency = dependency->dependency.load(std::memory_order_relaxed);
            continue;
        }
        if (wanted == version + 1 && dependency->list.AddIfVersion(first, last, wanted - 1))
            return;
        break;
    }
    PushReady(first, last);
}

void JobQueue::WaitForDependency(JobGroup* dependency, uint32_t wanted)
{
    SpinBudget idle(kWaiterSpin);
    for (;;)
    {
        uint32_t version;
        AtomicNode* first = dependency->list.Load(version);
        if (!IsVersionPending(version, wanted))
            return;
        const bool mainThreadGroup = dependency->kind.load(std::memory_order_relaxed) == kJobMainThread;
        if (version == wanted - 2 && first != nullptr && !mainThreadGroup)
        {
            TryStartGroup(dependency, first, version, 1);
            continue;
        }
        const bool helpsMainThread = mainThreadGroup && CurrentThreadIsMainThread();
        if ((helpsMainThread && ExecuteMainThreadJob()) || ExecuteReadyJob())
        {
            idle.Reset();
            continue;
        }
        if (idle.PauseAndCheckSpent())
        {
            SleepUntilWorkAppears(dependency, wanted, helpsMainThread);
            idle.Reset();
        }
    }
}

bool JobQueue::ExecuteMainThreadJob()
{
    AtomicNode* node = m_MainThreadQueue->Dequeue();
    if (node == nullptr)
        return false;
    JobGroup* group = AdoptDequeued(node);
    uint32_t version;
    AtomicNode* first = group->list.Load(version);
    group->list.Store(nullptr, version);
    ExecuteJob(static_cast<JobNode*>(first), version + 2, kHoldBit + 1);
    return true;
}

void JobQueue::WaitForGroup(JobGroup* group, uint32_t fenceVersion, bool helpMainThread)
{
    if (group != nullptr)
    {
        uint32_t version;
        AtomicNode* first = group->list.Load(version);
        const int kind = group->kind.load(std::memory_order_relaxed);
        // Asked only when it matters: before a main thread is recorded the
        // question costs a system call.
        const bool mainThread = (kind == kJobMainThread || helpMainThread) && CurrentThreadIsMainThread();
        if (version == fenceVersion - 2 && kind != kJobMainThread && first != nullptr)
        {
            if (TryStartGroup(group, first, version, 1) >= 1)
                version = fenceVersion;
            else
                version = group->list.GetVersion();
        }
        // The main thread runs main-thread groups: always for a main-thread
        // group, else when asked to help.
        const bool helpsMainThread = mainThread && (kind == kJobMainThread || helpMainThread);
        SpinBudget idle(kWaiterSpin);
        while (IsVersionPending(version, fenceVersion))
        {
            bool helped;
            if (kind == kJobMainThread)
            {
                helped = mainThread ? ExecuteMainThreadJob() : ExecuteReadyJob();
            }
            else
            {
                // Queued groups too: the jobs waited for may have started
                // others (a sort's parts, a stage's own jobs) that no worker
                // has taken yet, and a worker that wakes late would leave
                // this thread idle meanwhile.
                const bool ranMain = helpsMainThread && ExecuteMainThreadJob();
                helped = ExecuteReadyJob() || DequeueGroup() || ranMain;
            }
            if (helped)
            {
                idle.Reset();
            }
            else if (idle.PauseAndCheckSpent())
            {
                SleepUntilWorkAppears(group, fenceVersion, helpsMainThread);
                idle.Reset();
            }
            version = group->list.GetVersion();
        }
    }
    if (m_WorkerCount == 0)
        ReleaseQueuedGroupJobs();
}

bool JobQueue::ReleaseQueuedGroupJobs()
{
    AtomicNode* node = m_WorkerQueue->Dequeue();
    if (node == nullptr)
        return false;
    JobGroup* group = AdoptDequeued(node);
    uint32_t version;
    AtomicNode* first = group->list.Load(version);
    if (first != nullptr && (version & 1) == 0 && group->list.TakeIfVersion(first, version) != nullptr)
    {
        AtomicNode* last = group->lastJob.load(std::memory_order_relaxed);
        if (HasRealDependency(group))
            AttachToDependency(group, first, last);
        else
            PushReady(first, last);
    }
    LetGoOfHold(group);
    return true;
}

uint32_t JobQueue::WorkerLoop(void* userData)
{
    JobQueue* queue = static_cast<JobQueue*>(userData);
    t_WorkerOf = queue;
    bool ranWork = false;
    while (queue->m_QuitMode.load() != 1)
    {
        if (queue->ExecuteReadyJob(true) || queue->DequeueGroup(true))
        {
            ranWork = true;
            continue;
        }
        // A taker is moving a group's jobs to the ready stack: a moment's work.
        if (queue->m_Takers.load() != 0)
        {
            SpinPause();
            continue;
        }
        if (queue->m_QuitMode.load() == 2)
            break;
        if (ranWork)
        {
            ranWork = false;
            if (queue->PollForWork())
                continue;
        }
        if (JobIdleObserver observer = queue->m_IdleObserver.load(std::memory_order_acquire))
            observer(queue->m_IdleObserverData.load(std::memory_order_relaxed), kJobIdleFoundNothing);
        queue->m_Wakeup.Wait();
    }
    return 0;
}

bool JobQueue::PollForWork()
{
    const auto workAppeared = [this] {
        return !m_ReadyStack->IsEmpty() || !m_WorkerQueue->IsEmpty() || m_QuitMode.load(std::memory_order_relaxed) != 0;
    };
    // While counted as looking this worker stands in for a wake-up: a
    // schedule then makes no system call (WakeWorkers). So it looks once more
    // after it stops counting, with a full-barrier exchange as a schedule
    // publishes with one: either that look sees work scheduled meanwhile, or
    // the schedule saw no looker and signalled.
    m_LookingWorkers.fetch_add(1, std::memory_order_seq_cst);
    const bool found = SpinFor(kWorkerPoll, workAppeared);
    m_LookingWorkers.fetch_sub(1, std::memory_order_seq_cst);
    return found || workAppeared();
}

void JobQueue::SetIdleObserver(JobIdleObserver observer, void* userData)
{
    m_IdleObserverData.store(userData, std::memory_order_relaxed);
    m_IdleObserver.store(observer, std::memory_order_release);
    m_Wakeup.SetObserver(observer, userData);
}

bool JobQueue::IsFenceDone(const JobFence& fence)
{
    return fence.group == nullptr || !IsVersionPending(fence.group->list.GetVersion(), fence.version);
}

int ComputeJobWorkerCount(int processorCount)
{
    return std::min(std::max(processorCount, 1) - 1, kMaxJobWorkers);
}

void CreateJobSystem()
{
    CreateJobSystem(ComputeJobWorkerCount(GetProcessorCountForJobs()));
}

void CreateJobSystem(int workerCount)
{
    if (s_JobQueue.load() != nullptr)
        return;
    JobQueue* queue = KEMRA_NEW(JobQueue, kMemThread)(workerCount, -1, "Kemra Job System", "Worker Thread");
    // The frame's thread waits for the jobs it hands out and runs them itself
    // meanwhile: a worker waking for them must not take its processor, nor
    // one of the renderer's.
    queue->SetThreadPriority(kBelowNormalPriority);
    s_JobQueue.store(queue);
}

void DestroyJobSystem()
{
    JobQueue* queue = s_JobQueue.exchange(nullptr);
    if (queue == nullptr)
        return;
    KEMRA_DELETE(queue, kMemThread);
    FreeStacksIfUnused();
}

JobQueue* GetJobQueue()
{
    return s_JobQueue.load();
}

int GetJobQueueThreadCount()
{
    JobQueue* queue = s_JobQueue.load();
    return queue != nullptr ? queue->GetWorkerCount() : 0;
}

namespace
{
JobFence ResolveDependency(JobQueue& queue, const JobFence& dependency, int flags)
{
    if (dependency.group != nullptr)
        return dependency;
    return (flags & kJobNoDefaultDependency) ? JobFence() : queue.GetSentinelFence();
}

int KindFromFlags(int flags)
{
    return flags & ~kJobNoDefaultDependency;
}
}

void ScheduleJob(JobFence& fence, JobFunc function, void* userData, int flags)
{
    ScheduleJobDepends(fence, function, userData, JobFence(), flags);
}

void ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency, int flags)
{
    WaitForJobFence(fence);
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        function(userData);
        return;
    }
    fence = queue->ScheduleSingleJob(function, userData, ResolveDependency(*queue, dependency, flags),
                                     KindFromFlags(flags));
}

void ScheduleMultipleJobs(JobFence& fence, const JobMultipleEntry* jobs, unsigned count, int flags)
{
    ScheduleMultipleJobsDepends(fence, jobs, count, JobFence(), flags);
}

void ScheduleMultipleJobsDepends(JobFence& fence, const JobMultipleEntry* jobs, unsigned count,
                                 const JobFence& dependency, int flags)
{
    if (count == 0)
        return;
    WaitForJobFence(fence);
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        for (unsigned i = 0; i < count; ++i)
            jobs[i].function(jobs[i].userData);
        return;
    }
    const JobFence resolved = ResolveDependency(*queue, dependency, flags);
    JobGroup* group = queue->CreateJobGroup(count, resolved.group, resolved.version);
    uint32_t version;
    AtomicNode* node = group->list.Load(version);
    for (unsigned i = 0; i < count; ++i, node = node->Next())
        SetJob(static_cast<JobNode*>(node), reinterpret_cast<void*>(jobs[i].function), jobs[i].userData, 0);
    fence = queue->ScheduleGroup(group, KindFromFlags(flags));
}

void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, unsigned count, JobFunc combine,
                        int flags)
{
    ScheduleJobForEachDepends(fence, function, userData, count, combine, JobFence(), flags);
}

void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc function, void* userData, unsigned count,
                               JobFunc combine, const JobFence& dependency, int flags)
{
    WaitForJobFence(fence);
    JobQueue* queue = GetJobQueue();
    if (count == 0 || queue == nullptr)
    {
        // No group to complete, so nothing could run the combine later: a
        // caller of zero items still gets its combine exactly once. Without a
        // job system the items run here, after the dependency.
        if (dependency.group != nullptr && queue != nullptr)
        {
            JobFence wait = dependency;
            WaitForJobFence(wait);
        }
        for (unsigned i = 0; i < count; ++i)
            function(userData, i);
        if (combine != nullptr)
            combine(userData);
        return;
    }
    fence = queue->ScheduleForEach(function, userData, count, combine, ResolveDependency(*queue, dependency, flags),
                                   KindFromFlags(flags));
}

void WaitForJobFence(JobFence& fence)
{
    JobQueue* queue = GetJobQueue();
    if (fence.group != nullptr && queue != nullptr)
        queue->WaitForGroup(fence.group, fence.version, false);
    fence.Clear();
}

bool IsJobFenceDone(JobFence& fence)
{
    if (GetJobQueue() == nullptr)
    {
        // The group records are gone with the job system: nothing is pending.
        fence.Clear();
        return true;
    }
    return JobQueue::IsFenceDone(fence);
}

bool ExecuteOneMainThreadJob()
{
    JobQueue* queue = GetJobQueue();
    return queue != nullptr && queue->ExecuteMainThreadJob();
}

bool ExecuteOneJobOnMainThread()
{
    JobQueue* queue = GetJobQueue();
    return queue != nullptr && queue->ExecuteOneJob();
}
