#include "Runtime/Core/JobQueue.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Foundation/ProcessorCount.h"
#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/Thread.h"
#include "Tests/Runtime/Core/TestWatchdog.h"
#include "Tests/Support/ProcessThreads.h"

namespace
{
// Accepts the threads that gave themselves `name`.
auto Named(const std::string& name)
{
    return [name](const std::string& thread) { return thread == name; };
}

int CountThreadsNamed(const std::string& name)
{
    return CountProcessThreadsNamed(Named(name));
}

// Threads named `name` once the ones being joined are gone (none are left).
int CountThreadsNamedAfterJoin(const std::string& name)
{
    return CountProcessThreadsNamedAfterJoin(Named(name), 0);
}

void Increment(void* counter)
{
    static_cast<std::atomic<int>*>(counter)->fetch_add(1);
}

void IncrementAt(void* counter, unsigned)
{
    static_cast<std::atomic<int>*>(counter)->fetch_add(1);
}

struct JobSystemScope
{
    explicit JobSystemScope(int workers) { CreateJobSystem(workers); }
    ~JobSystemScope() { DestroyJobSystem(); }
};

class JobQueueWorkers : public ::testing::TestWithParam<int>
{
};
}

TEST(JobQueueTests, WorkerCountIsProcessorsLessOneAtMost128)
{
    const struct
    {
        int processors, workers;
    } cases[] = {{0, 0}, {-3, 0}, {1, 0}, {2, 1}, {8, 7}, {129, 128}, {500, 128}};
    for (const auto& c : cases)
        EXPECT_EQ(c.workers, ComputeJobWorkerCount(c.processors)) << c.processors;
}

TEST(JobQueueTests, CreateJobSystemStartsNamedWorkers)
{
    TestWatchdog watchdog(60, "job system start and stop");
    CreateJobSystem();
    const int expected = ComputeJobWorkerCount(GetProcessorCountForJobs());
    EXPECT_EQ(expected, GetJobQueueThreadCount());
    // Each worker names itself once it runs.
    EXPECT_TRUE(SpinUntil([&] { return CountThreadsNamed("Worker Thread") == expected; }));
    EXPECT_EQ(expected, CountThreadsNamed("Worker Thread"));
    DestroyJobSystem();
    EXPECT_EQ(0, CountThreadsNamedAfterJoin("Worker Thread"));
    EXPECT_EQ(nullptr, GetJobQueue());
}

namespace
{
// The waiter's own runs are marked, so only the workers' policies are compared.
const int kRanOnTheWaiter = -2;
pid_t s_WaiterId = 0;

void RecordPolicyAt(void* policies, unsigned index)
{
    const int policy = gettid() == s_WaiterId ? kRanOnTheWaiter : sched_getscheduler(0);
    static_cast<std::atomic<int>*>(policies)[index].store(policy);
    // A job that sleeps frees its processor, so workers get jobs even on a
    // single busy processor, where the waiter would otherwise run them all.
    Thread::Sleep(0.0002);
}
}

TEST(JobQueueTests, TheJobSystemsWorkersRunBelowTheThreadThatSchedules)
{
    TestWatchdog watchdog(60, "worker policies");
    JobSystemScope system(3);
    const unsigned kJobs = 64;
    std::atomic<int> policies[kJobs];
    for (std::atomic<int>& policy : policies)
        policy.store(-1);
    s_WaiterId = gettid();
    bool anyBatched = false;
    for (int attempt = 0; attempt < 20 && !anyBatched; ++attempt)
    {
        JobFence fence;
        ScheduleJobForEach(fence, RecordPolicyAt, policies, kJobs, nullptr);
        WaitForJobFence(fence);
        for (const std::atomic<int>& policy : policies)
        {
            EXPECT_TRUE(policy.load() == SCHED_BATCH || policy.load() == kRanOnTheWaiter) << policy.load();
            anyBatched = anyBatched || policy.load() == SCHED_BATCH;
        }
    }
    EXPECT_TRUE(anyBatched);
    EXPECT_EQ(SCHED_OTHER, sched_getscheduler(0));
}

TEST_P(JobQueueWorkers, EveryKindOfScheduleCompletes)
{
    JobSystemScope system(GetParam());
    TestWatchdog watchdog(60, "fences completing");
    std::atomic<int> counter{0};
    JobFence queued, ready, forEach, multiple, dependant;
    ScheduleJob(queued, Increment, &counter, kJobQueued);
    ScheduleJob(ready, Increment, &counter, kJobReadyNow);
    ScheduleJobForEach(forEach, IncrementAt, &counter, 50, nullptr, kJobQueued);
    const JobMultipleEntry entries[3] = {{Increment, &counter}, {Increment, &counter}, {Increment, &counter}};
    ScheduleMultipleJobs(multiple, entries, 3, kJobReadyNow);
    ScheduleJobDepends(dependant, Increment, &counter, forEach, kJobQueued);
    WaitForJobFence(dependant);
    WaitForJobFence(queued);
    WaitForJobFence(ready);
    WaitForJobFence(forEach);
    WaitForJobFence(multiple);
    EXPECT_EQ(56, counter.load());
    EXPECT_TRUE(queued.IsEmpty());
}

namespace
{
struct ForEachRecord
{
    std::atomic<int> jobs{0};
    std::atomic<int> combines{0};
    int jobsSeenByCombine = -1;
    std::vector<std::atomic<int>> hits;
    explicit ForEachRecord(unsigned n) : hits(n) {}
};

void RecordForEach(void* userData, unsigned index)
{
    ForEachRecord* record = static_cast<ForEachRecord*>(userData);
    record->hits[index].fetch_add(1);
    record->jobs.fetch_add(1);
}

void RecordCombine(void* userData)
{
    ForEachRecord* record = static_cast<ForEachRecord*>(userData);
    record->jobsSeenByCombine = record->jobs.load();
    record->combines.fetch_add(1);
}
}

TEST_P(JobQueueWorkers, CombineRunsOnceAfterEveryJobAndBeforeDone)
{
    JobSystemScope system(GetParam());
    TestWatchdog watchdog(60, "for-each with combine");
    for (unsigned n : {0u, 1u, 1000u})
    {
        ForEachRecord record(n);
        JobFence fence;
        ScheduleJobForEach(fence, RecordForEach, &record, n, RecordCombine, kJobQueued);
        WaitForJobFence(fence);
        EXPECT_EQ(1, record.combines.load()) << n;
        EXPECT_EQ(static_cast<int>(n), record.jobsSeenByCombine) << n;
        int wrong = 0;
        for (auto& hit : record.hits)
            wrong += hit.load() != 1;
        EXPECT_EQ(0, wrong) << n;
    }
}

namespace
{
struct OrderRecord
{
    std::atomic<int> firstDone{0};
    std::atomic<int> secondRan{0};
    std::atomic<int> violations{0};
    int firstCount;
};

void FirstJob(void* userData, unsigned)
{
    OrderRecord* record = static_cast<OrderRecord*>(userData);
    std::this_thread::yield();
    record->firstDone.fetch_add(1);
}

void SecondJob(void* userData, unsigned)
{
    OrderRecord* record = static_cast<OrderRecord*>(userData);
    if (record->firstDone.load() != record->firstCount)
        record->violations.fetch_add(1);
    record->secondRan.fetch_add(1);
}
}

TEST_P(JobQueueWorkers, DependantRunsOnlyAfterAQueuedDependency)
{
    JobSystemScope system(GetParam());
    TestWatchdog watchdog(60, "dependency order");
    for (int kind : {kJobQueued, kJobReadyNow})
    {
        OrderRecord record;
        record.firstCount = 200;
        JobFence first, second;
        ScheduleJobForEach(first, FirstJob, &record, 200, nullptr, kJobQueued);
        ScheduleJobForEachDepends(second, SecondJob, &record, 100, nullptr, first, kind);
        WaitForJobFence(second);
        EXPECT_EQ(200, record.firstDone.load());
        EXPECT_EQ(100, record.secondRan.load());
        EXPECT_EQ(0, record.violations.load());
        WaitForJobFence(first);
    }
}

namespace
{
struct GraphGroup
{
    int dependency = -1;
    int jobCount = 0;
    std::atomic<int> done{0};
    std::atomic<int> early{0};
    JobFence fence;
    std::vector<GraphGroup>* all = nullptr;
};

void GraphJob(void* userData, unsigned)
{
    GraphGroup* group = static_cast<GraphGroup*>(userData);
    if (group->dependency >= 0)
    {
        GraphGroup& dependency = (*group->all)[group->dependency];
        if (dependency.done.load() != dependency.jobCount)
            group->early.fetch_add(1);
    }
    group->done.fetch_add(1);
}
}

TEST_P(JobQueueWorkers, RandomGraphOfGroupsRunsInDependencyOrder)
{
    JobSystemScope system(GetParam());
    TestWatchdog watchdog(120, "random graph of 1,000 groups");
    std::mt19937 random(77);
    std::vector<GraphGroup> groups(1000);
    for (size_t i = 0; i < groups.size(); ++i)
    {
        GraphGroup& group = groups[i];
        group.all = &groups;
        group.jobCount = 1 + static_cast<int>(random() % 8);
        group.dependency = i > 0 && random() % 3 != 0 ? static_cast<int>(random() % i) : -1;
        const JobFence dependency = group.dependency >= 0 ? groups[group.dependency].fence : JobFence();
        const int kind = random() % 2 == 0 ? kJobQueued : kJobReadyNow;
        ScheduleJobForEachDepends(group.fence, GraphJob, &group, group.jobCount, nullptr, dependency, kind);
    }
    std::vector<size_t> order(groups.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    for (size_t i : order)
    {
        JobFence fence = groups[i].fence;
        WaitForJobFence(fence);
    }
    int early = 0, missing = 0;
    for (GraphGroup& group : groups)
    {
        early += group.early.load();
        missing += group.done.load() != group.jobCount;
    }
    EXPECT_EQ(0, early);
    EXPECT_EQ(0, missing);
}

namespace
{
struct Blocker
{
    std::atomic<bool> release{false};
    std::atomic<int> started{0};
    std::atomic<int> timedOut{0};
    std::atomic<bool> setterOnMainThread{false};
};

void SpinUntilReleased(void* userData)
{
    Blocker* blocker = static_cast<Blocker*>(userData);
    blocker->started.fetch_add(1);
    if (!SpinUntil([&] { return blocker->release.load(); }, 30))
        blocker->timedOut.fetch_add(1);
}

void Release(void* userData)
{
    Blocker* blocker = static_cast<Blocker*>(userData);
    blocker->setterOnMainThread.store(CurrentThreadIsMainThread());
    blocker->release.store(true);
}
}

TEST(JobQueueTests, WaiterRunsTheJobThatBusyWorkersWaitFor)
{
    const int kWorkers = 3;
    JobSystemScope system(kWorkers);
    TestWatchdog watchdog(60, "helping waiter");
    Blocker blocker;
    std::vector<JobFence> spinners(kWorkers);
    for (JobFence& fence : spinners)
        ScheduleJob(fence, SpinUntilReleased, &blocker, kJobQueued);
    ASSERT_TRUE(SpinUntil([&] { return blocker.started.load() == kWorkers; }));
    JobFence setter;
    ScheduleJob(setter, Release, &blocker, kJobQueued);
    WaitForJobFence(setter);
    for (JobFence& fence : spinners)
        WaitForJobFence(fence);
    EXPECT_TRUE(blocker.setterOnMainThread.load());
    EXPECT_EQ(0, blocker.timedOut.load());
}

// The job waited for runs on a worker and spins until a job still in the
// queue runs; every worker is busy, so only the waiter can take it.
TEST(JobQueueTests, WaiterRunsQueuedJobsWhileTheJobItWaitsForRunsElsewhere)
{
    const int kWorkers = 2;
    JobSystemScope system(kWorkers);
    TestWatchdog watchdog(60, "waiter taking queued groups");
    Blocker blocker;
    std::vector<JobFence> spinners(kWorkers);
    for (JobFence& fence : spinners)
        ScheduleJob(fence, SpinUntilReleased, &blocker, kJobQueued);
    ASSERT_TRUE(SpinUntil([&] { return blocker.started.load() == kWorkers; }));
    JobFence setter;
    ScheduleJob(setter, Release, &blocker, kJobQueued);
    WaitForJobFence(spinners[0]);
    EXPECT_TRUE(blocker.setterOnMainThread.load());
    EXPECT_EQ(0, blocker.timedOut.load());
    WaitForJobFence(spinners[1]);
    WaitForJobFence(setter);
}

namespace
{
struct Gathering
{
    std::atomic<int> arrived{0};
    std::atomic<int> timedOut{0};
    int expected = 0;
};

void GatherAt(void* userData, unsigned)
{
    Gathering* gathering = static_cast<Gathering*>(userData);
    gathering->arrived.fetch_add(1);
    if (!SpinUntil([&] { return gathering->arrived.load() >= gathering->expected; }, 10))
        gathering->timedOut.fetch_add(1);
}
}

// One schedule signals one sleeper; the woken workers pass the wake-up on
// while jobs are left, so jobs that need each other at once still reach
// every sleeping worker.
TEST(JobQueueTests, JobsScheduledOnSleepingWorkersReachEveryWorkerTheyNeed)
{
    const int kWorkers = 4;
    TestWatchdog watchdog(120, "wake-ups passed on");
    JobQueue queue(kWorkers, -1, "Sleepy Queue", "Sleepy Worker");
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_TRUE(SpinUntil([&] { return queue.GetSleepingWorkerCount() == kWorkers; })) << "round " << round;
        Gathering gathering;
        gathering.expected = kWorkers;
        const JobFence fence =
            queue.ScheduleForEach(GatherAt, &gathering, kWorkers, nullptr, queue.GetSentinelFence(), kJobQueued);
        // Not helping: only workers can run them.
        ASSERT_TRUE(SpinUntil([&] { return JobQueue::IsFenceDone(fence); }, 30)) << "round " << round;
        EXPECT_EQ(0, gathering.timedOut.load()) << "round " << round;
    }
}

TEST(JobQueueTests, WorkScheduledWhileAWorkerLooksWakesNoSleeperAndStillRuns)
{
    const int kWorkers = 2;
    const int kRounds = 200;
    TestWatchdog watchdog(120, "looking workers");
    JobQueue queue(kWorkers, -1, "Looking Queue", "Looking Worker");
    std::atomic<int> counter{0};
    int caught = 0, leftAsleep = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        ASSERT_TRUE(SpinUntil([&] { return queue.GetSleepingWorkerCount() == kWorkers; })) << "round " << round;
        // One worker wakes for this job and looks for more before it sleeps.
        const JobFence first = queue.ScheduleSingleJob(Increment, &counter, queue.GetSentinelFence(), kJobQueued);
        ASSERT_TRUE(SpinUntil([&] { return JobQueue::IsFenceDone(first); }, 30)) << "round " << round;
        if (!SpinUntil([&] { return queue.GetLookingWorkerCount() == 1; }, 0.01))
            continue;
        ++caught;
        const JobFence second = queue.ScheduleSingleJob(Increment, &counter, queue.GetSentinelFence(), kJobQueued);
        if (queue.GetSleepingWorkerCount() == kWorkers - 1)
            ++leftAsleep;
        // Not helping: only the looker (or a worker it wakes) can run it.
        ASSERT_TRUE(SpinUntil([&] { return JobQueue::IsFenceDone(second); }, 30)) << "round " << round;
    }
    EXPECT_EQ(kRounds + caught, counter.load());
    ASSERT_GE(caught, 10);
    // The look lasts tens of microseconds and the schedule follows the check
    // at once: a schedule that still woke the sleeper is the rare exception.
    EXPECT_GT(leftAsleep, caught / 2) << leftAsleep << " of " << caught;
}

TEST(JobQueueTests, AScheduleWhileAWokenWorkerIsOnItsWayWakesNoOther)
{
    const int kWorkers = 3;
    const int kRounds = 100;
    TestWatchdog watchdog(120, "woken workers");
    JobQueue queue(kWorkers, -1, "Waking Queue", "Waking Worker");
    std::atomic<int> counter{0};
    int oneWoken = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        ASSERT_TRUE(SpinUntil([&] { return queue.GetSleepingWorkerCount() == kWorkers; })) << "round " << round;
        const JobFence first = queue.ScheduleSingleJob(Increment, &counter, queue.GetSentinelFence(), kJobQueued);
        const JobFence second = queue.ScheduleSingleJob(Increment, &counter, queue.GetSentinelFence(), kJobQueued);
        // The worker woken for the first finds the second too and passes a
        // wake-up on only then, microseconds later at the soonest.
        if (queue.GetSleepingWorkerCount() == kWorkers - 1)
            ++oneWoken;
        // Not helping: only workers can run them.
        ASSERT_TRUE(SpinUntil([&] { return JobQueue::IsFenceDone(first) && JobQueue::IsFenceDone(second); }, 30))
            << "round " << round;
    }
    EXPECT_EQ(2 * kRounds, counter.load());
    EXPECT_GT(oneWoken, kRounds / 2) << oneWoken << " of " << kRounds;
}

namespace
{
// A job that holds its worker until the test lets it go.
struct HeldJob
{
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<std::thread::id> thread{};
};

void RunUntilReleased(void* userData)
{
    HeldJob& held = *static_cast<HeldJob*>(userData);
    held.thread.store(std::this_thread::get_id());
    held.started.store(true);
    while (!held.release.load())
        std::this_thread::yield();
}

// Workers other than `exempt` that found nothing to do: each had woken.
struct IdleLooks
{
    std::atomic<std::thread::id> exempt{};
    std::atomic<int> others{0};
};

void CountOtherIdleLooks(void* userData, JobIdlePoint point)
{
    IdleLooks& looks = *static_cast<IdleLooks*>(userData);
    if (point == kJobIdleFoundNothing && std::this_thread::get_id() != looks.exempt.load())
        looks.others.fetch_add(1);
}
}

TEST(JobQueueTests, AWorkerThatCompletesAJobRunsItsDependantWithoutWakingAnother)
{
    const int kWorkers = 3;
    const int kRounds = 100;
    TestWatchdog watchdog(120, "dependants");
    JobQueue queue(kWorkers, -1, "Chain Queue", "Chain Worker");
    IdleLooks looks;
    queue.SetIdleObserver(CountOtherIdleLooks, &looks);
    std::atomic<int> counter{0};
    int otherWorkersWoken = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        ASSERT_TRUE(SpinUntil([&] { return queue.GetSleepingWorkerCount() == kWorkers; })) << "round " << round;
        HeldJob held;
        const JobFence first = queue.ScheduleSingleJob(RunUntilReleased, &held, queue.GetSentinelFence(), kJobQueued);
        ASSERT_TRUE(SpinUntil([&] { return held.started.load(); })) << "round " << round;
        const JobFence second = queue.ScheduleSingleJob(Increment, &counter, first, kJobReadyNow);
        // The worker this schedule may have woken finds nothing and sleeps again.
        ASSERT_TRUE(SpinUntil([&] { return queue.GetSleepingWorkerCount() == kWorkers - 1; })) << "round " << round;
        looks.exempt.store(held.thread.load());
        looks.others.store(0);
        held.release.store(true);
        // Not helping: only workers can run it.
        ASSERT_TRUE(SpinUntil([&] { return JobQueue::IsFenceDone(second); }, 30)) << "round " << round;
        ASSERT_TRUE(SpinUntil([&] { return queue.GetSleepingWorkerCount() == kWorkers; })) << "round " << round;
        otherWorkersWoken += looks.others.load();
    }
    queue.SetIdleObserver(nullptr, nullptr);
    EXPECT_EQ(kRounds, counter.load());
    EXPECT_LT(otherWorkersWoken, kRounds / 4) << otherWorkersWoken << " of " << kRounds;
}

TEST(JobQueueTests, RecycledFenceAnswersDoneAtOnce)
{
    // Without workers the waiter completes and recycles the group itself, so
    // the next schedule takes the same record back.
    JobSystemScope system(0);
    TestWatchdog watchdog(60, "recycled fence");
    std::atomic<int> counter{0};
    JobFence fence;
    ScheduleJob(fence, Increment, &counter, kJobReadyNow);
    const JobFence old = fence;
    WaitForJobFence(fence);
    JobFence reused;
    ScheduleJob(reused, Increment, &counter, kJobQueued);
    ASSERT_EQ(old.group, reused.group);
    EXPECT_GT(reused.version, old.version);
    JobFence stale = old;
    EXPECT_TRUE(IsJobFenceDone(stale));
    WaitForJobFence(stale);
    EXPECT_EQ(1, counter.load());
    EXPECT_FALSE(IsJobFenceDone(reused));
    WaitForJobFence(reused);
    EXPECT_EQ(2, counter.load());
}

TEST(JobQueueTests, SchedulingIntoAFenceWaitsForItsGroupFirst)
{
    JobSystemScope system(2);
    TestWatchdog watchdog(60, "fence reuse");
    Blocker blocker;
    std::atomic<int> counter{0};
    JobFence fence;
    ScheduleJob(fence, SpinUntilReleased, &blocker, kJobQueued);
    std::thread releaser([&] {
        SpinUntil([&] { return blocker.started.load() == 1; });
        blocker.release.store(true);
    });
    const JobFence first = fence;
    ScheduleJob(fence, Increment, &counter, kJobQueued);
    JobFence check = first;
    EXPECT_TRUE(IsJobFenceDone(check));
    WaitForJobFence(fence);
    releaser.join();
    EXPECT_EQ(1, counter.load());
}

namespace
{
struct MainThreadRecord
{
    std::atomic<int> runs{0};
    std::atomic<int> offMain{0};
};

void MainThreadJob(void* userData)
{
    MainThreadRecord* record = static_cast<MainThreadRecord*>(userData);
    if (!CurrentThreadIsMainThread())
        record->offMain.fetch_add(1);
    record->runs.fetch_add(1);
}
}

TEST(JobQueueTests, MainThreadKindRunsOnlyOnTheMainThread)
{
    JobSystemScope system(3);
    TestWatchdog watchdog(60, "main-thread jobs");
    MainThreadRecord record;
    JobFence a, b, c;
    std::thread other([&] { ScheduleJob(a, MainThreadJob, &record, kJobMainThread); });
    other.join();
    ScheduleJob(b, MainThreadJob, &record, kJobMainThread);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(0, record.runs.load());
    EXPECT_TRUE(ExecuteOneMainThreadJob());
    EXPECT_EQ(1, record.runs.load());
    WaitForJobFence(b);
    ScheduleJob(c, MainThreadJob, &record, kJobMainThread);
    // Another thread waits on its own copy; only the main thread can run it.
    const JobFence copy = c;
    std::thread waiter([copy] {
        JobFence fence = copy;
        WaitForJobFence(fence);
    });
    while (!IsJobFenceDone(c))
        ExecuteOneMainThreadJob();
    waiter.join();
    WaitForJobFence(a);
    EXPECT_EQ(3, record.runs.load());
    EXPECT_EQ(0, record.offMain.load());
    EXPECT_FALSE(ExecuteOneMainThreadJob());
}

TEST(JobQueueTests, ShutdownFinishesQueuedWorkInModeTwoAndOnlyOnce)
{
    TestWatchdog watchdog(60, "queue shutdown");
    std::atomic<int> counter{0};
    JobQueue queue(2, -1, "Test Queue", "Test Worker");
    JobFence fence = queue.ScheduleForEach(IncrementAt, &counter, 500, nullptr, queue.GetSentinelFence(), kJobQueued);
    for (int i = 0; i < 20; ++i)
        queue.ScheduleSingleJob(Increment, &counter, JobFence(), kJobQueued);
    queue.Shutdown(2);
    EXPECT_EQ(520, counter.load());
    EXPECT_TRUE(JobQueue::IsFenceDone(fence));
    queue.Shutdown(1);
    queue.Shutdown(2);
    EXPECT_EQ(0, CountThreadsNamedAfterJoin("Test Worker"));
}

TEST(JobQueueTests, ShutdownModeOneAbandonsQueuedGroupsWithoutLeavingThemPending)
{
    std::atomic<int> counter{0};
    JobQueue queue(0, -1, "Test Queue", "Test Worker");
    JobFence fence = queue.ScheduleForEach(IncrementAt, &counter, 8, nullptr, queue.GetSentinelFence(), kJobQueued);
    EXPECT_FALSE(JobQueue::IsFenceDone(fence));
    queue.Shutdown(1);
    EXPECT_EQ(0, counter.load());
    EXPECT_TRUE(JobQueue::IsFenceDone(fence));
}

namespace
{
void BusyForEach(void* counter, unsigned index)
{
    volatile unsigned sink = index;
    for (int i = 0; i < 50; ++i)
        sink = sink * 3 + 1;
    static_cast<std::atomic<int>*>(counter)->fetch_add(1);
}
}

TEST(JobQueueTests, ShuttingDownASecondQueueLeavesTheSharedNodesToTheFirst)
{
    JobSystemScope system(3);
    TestWatchdog watchdog(120, "two queues");
    std::atomic<int> counter{0};
    std::atomic<bool> mainDone{false};
    std::thread second([&] {
        int rounds = 0;
        while (!mainDone.load() || rounds < 3)
        {
            std::atomic<int> own{0};
            JobQueue queue(2, -1, "Second Queue", "Second Worker");
            for (int i = 0; i < 20; ++i)
                queue.ScheduleForEach(IncrementAt, &own, 16, nullptr, queue.GetSentinelFence(), kJobQueued);
            queue.Shutdown(2);
            EXPECT_EQ(320, own.load());
            ++rounds;
        }
    });
    for (int batch = 0; batch < 100; ++batch)
    {
        JobFence fence;
        ScheduleJobForEach(fence, BusyForEach, &counter, 1000, nullptr, kJobQueued);
        WaitForJobFence(fence);
    }
    mainDone.store(true);
    second.join();
    EXPECT_EQ(100000, counter.load());
}

TEST(JobQueueTests, FencesAnswerDoneAfterTheJobSystemIsGone)
{
    std::atomic<int> counter{0};
    JobFence fence;
    {
        JobSystemScope system(1);
        ScheduleJob(fence, Increment, &counter, kJobQueued);
        JobFence copy = fence;
        WaitForJobFence(copy);
    }
    EXPECT_TRUE(IsJobFenceDone(fence));
    EXPECT_TRUE(fence.IsEmpty());
    JobFence other = {reinterpret_cast<JobGroup*>(0x10), 6};
    WaitForJobFence(other);
    EXPECT_TRUE(other.IsEmpty());
    // Without a job system work runs on the caller.
    ScheduleJob(fence, Increment, &counter);
    EXPECT_EQ(2, counter.load());
    EXPECT_TRUE(fence.IsEmpty());
    EXPECT_FALSE(ExecuteOneJobOnMainThread());
}


namespace
{
// Stops a queue's one worker at an idle point, once per arming, until the
// test lets it go (or, for a worker counted as asleep, until a wake-up took
// it off the sleepers' count): the test's schedule or quit then lands in the
// window between the worker's last look and its sleep.
struct IdleGate
{
    JobIdlePoint point = kJobIdleFoundNothing;
    JobQueue* queue = nullptr;
    std::atomic<bool> armed{false};
    std::atomic<bool> reached{false};
    std::atomic<bool> go{false};
};

void HoldAtIdlePoint(void* userData, JobIdlePoint point)
{
    IdleGate* gate = static_cast<IdleGate*>(userData);
    if (point != gate->point || !gate->armed.exchange(false))
        return;
    gate->reached.store(true);
    SpinUntil([&] { return gate->go.load(); });
}

void ArmGate(IdleGate& gate)
{
    gate.reached.store(false);
    gate.go.store(false);
    gate.armed.store(true);
}

const char* IdlePointName(JobIdlePoint point)
{
    return point == kJobIdleFoundNothing ? "after its last look" : "about to block";
}

// One worker, held at `point` after a lead-in job, gets a job scheduled in
// that window `rounds` times; the test never helps, so only a worker that
// woke can run it.
void ExpectScheduleAtIdlePointRuns(JobIdlePoint point, int rounds)
{
    JobQueue queue(1, -1, "Idle Queue", "Idle Worker");
    IdleGate gate;
    gate.point = point;
    gate.queue = &queue;
    queue.SetIdleObserver(HoldAtIdlePoint, &gate);
    std::atomic<int> counter{0};
    for (int round = 0; round < rounds; ++round)
    {
        ArmGate(gate);
        const JobFence leadIn = queue.ScheduleSingleJob(Increment, &counter, queue.GetSentinelFence(), kJobQueued);
        ASSERT_TRUE(SpinUntil([&] { return gate.reached.load(); })) << IdlePointName(point) << ", round " << round;
        const JobFence fence = queue.ScheduleSingleJob(Increment, &counter, queue.GetSentinelFence(), kJobQueued);
        gate.go.store(true);
        ASSERT_TRUE(SpinUntil([&] { return JobQueue::IsFenceDone(fence); }, 10))
            << "a job scheduled " << IdlePointName(point) << " waited for the next schedule, round " << round;
        EXPECT_TRUE(JobQueue::IsFenceDone(leadIn));
    }
    queue.SetIdleObserver(nullptr, nullptr);
    EXPECT_EQ(2 * rounds, counter.load());
}

// The worker held at `point` while another thread quits: the quit must end
// its sleep, or the shutdown's join never returns.
void ExpectQuitAtIdlePointEndsTheWorker(JobIdlePoint point, int rounds)
{
    for (int round = 0; round < rounds; ++round)
    {
        JobQueue queue(1, -1, "Idle Queue", "Idle Worker");
        IdleGate gate;
        gate.point = point;
        gate.queue = &queue;
        queue.SetIdleObserver(HoldAtIdlePoint, &gate);
        std::atomic<int> counter{0};
        ArmGate(gate);
        // Brings the worker round to the idle point again, should it have
        // passed it before the gate was armed; a quit may abandon it.
        queue.ScheduleSingleJob(Increment, &counter, queue.GetSentinelFence(), kJobQueued);
        ASSERT_TRUE(SpinUntil([&] { return gate.reached.load(); })) << IdlePointName(point) << ", round " << round;
        std::atomic<bool> stopped{false};
        std::thread quitter([&] {
            queue.Shutdown(1);
            stopped.store(true);
        });
        // A worker about to block is off the sleepers' count once the quit's
        // wake-up came; one after its last look has no such sign: give the
        // quit a moment to land first.
        if (point == kJobIdleAboutToBlock)
            EXPECT_TRUE(SpinUntil([&] { return queue.GetSleepingWorkerCount() == 0; }));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gate.go.store(true);
        EXPECT_TRUE(SpinUntil([&] { return stopped.load(); }, 10))
            << "quit " << IdlePointName(point) << " left the worker asleep, round " << round;
        quitter.join();
    }
}
}

TEST(JobQueueTests, NoWakeUpIsLostBetweenAWorkersLastLookAndItsSleep)
{
    TestWatchdog watchdog(240, "idle points");
    const struct
    {
        JobIdlePoint point;
        bool quit;
        int rounds;
    } cases[] = {
        {kJobIdleFoundNothing, false, 200},
        {kJobIdleAboutToBlock, false, 200},
        {kJobIdleFoundNothing, true, 30},
        {kJobIdleAboutToBlock, true, 30},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << IdlePointName(c.point) << (c.quit ? ", quit" : ", schedule"));
        if (c.quit)
            ExpectQuitAtIdlePointEndsTheWorker(c.point, c.rounds);
        else
            ExpectScheduleAtIdlePointRuns(c.point, c.rounds);
    }
}

namespace
{
struct RunRecord
{
    std::thread::id test = std::this_thread::get_id();
    std::atomic<int> runs{0};
    std::atomic<int> onWorkers{0};
};

void RecordRun(void* userData, unsigned)
{
    RunRecord* record = static_cast<RunRecord*>(userData);
    record->onWorkers.fetch_add(std::this_thread::get_id() != record->test ? 1 : 0);
    record->runs.fetch_add(1);
}
}

TEST(JobQueueTests, IdleWorkersSleepAndWakeForWorkScheduledLongAfter)
{
    const int kWorkers = 4;
    TestWatchdog watchdog(120, "sleeping workers");
    JobQueue queue(kWorkers, -1, "Sleepy Queue", "Sleepy Worker");
    for (int burst = 0; burst < 3; ++burst)
    {
        // Every worker ends up on the semaphore: none keeps polling an empty queue.
        ASSERT_TRUE(SpinUntil([&] { return queue.GetSleepingWorkerCount() == kWorkers; })) << "burst " << burst;
        RunRecord record;
        const JobFence fence = queue.ScheduleForEach(RecordRun, &record, 64, nullptr, queue.GetSentinelFence(), kJobQueued);
        // Not helping: only woken workers can run them.
        ASSERT_TRUE(SpinUntil([&] { return JobQueue::IsFenceDone(fence); }, 10)) << "burst " << burst;
        EXPECT_EQ(64, record.runs.load());
        EXPECT_EQ(64, record.onWorkers.load());
    }
}

TEST(JobQueueTests, QuitWakesEverySleepingWorker)
{
    const int kWorkers = 6;
    TestWatchdog watchdog(60, "quit of sleeping workers");
    std::atomic<int> counter{0};
    {
        JobQueue queue(kWorkers, -1, "Sleepy Queue", "Sleepy Worker");
        queue.ScheduleForEach(IncrementAt, &counter, 32, nullptr, queue.GetSentinelFence(), kJobQueued);
        ASSERT_TRUE(SpinUntil([&] { return queue.GetSleepingWorkerCount() == kWorkers; }));
        EXPECT_EQ(kWorkers, CountThreadsNamed("Sleepy Worker"));
        queue.Shutdown(1);
        EXPECT_EQ(0, queue.GetSleepingWorkerCount());
    }
    EXPECT_EQ(32, counter.load());
    EXPECT_EQ(0, CountThreadsNamedAfterJoin("Sleepy Worker"));
}

INSTANTIATE_TEST_SUITE_P(Workers, JobQueueWorkers, ::testing::Values(0, 1, 7));
