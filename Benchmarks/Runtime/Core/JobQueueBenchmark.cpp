/*
 * Times a job system on two loads. The first spreads 65536 pieces of arithmetic over the workers
 * and sets them beside one thread doing the same pieces. The second sends 100000 jobs that do
 * nothing, so that what remains is the cost of handing them out and waiting. Each job-system case
 * schedules and then waits on its fences inside the timed iteration, so an iteration ends with
 * none of its jobs outstanding. The queue, the calibrated round count and the reference pool are
 * set up outside the timed loops.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Core/JobBatchDispatcher.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/JobRange.h"
#include "Runtime/Core/MemoryManager.h"

// The job system against a serial loop (parallel for) and against the plain
// mutex + deque + condition variable pool with as many workers (empty jobs).
// Every case reports the worker count.

namespace
{
// The comma expression calls ThreadInitialize for its effect and stores true, which ties the call
// to static initialisation, ahead of the cases.
const bool s_MemoryManagerReady = (GetMemoryManager().ThreadInitialize(), true);

JobQueue& BenchmarkJobQueue()
{
    // A function-local static, so the job system is created once, by whichever case asks first.
    // Cases that schedule jobs call this before their loop to keep the creation out of the time.
    static JobQueue* queue = [] {
        CreateJobSystem();
        return GetJobQueue();
    }();
    return *queue;
}

// Arithmetic that the compiler cannot fold, calibrated to about a microsecond.
uint64_t Work(uint64_t seed, int rounds)
{
    // Seeds 6 and 7 both start from 7. Each round needs the result of the one before, so the
    // rounds of one call form a chain.
    uint64_t x = seed | 1;
    for (int i = 0; i < rounds; ++i)
        x = x * 6364136223846793005ull + 1442695040888963407ull;
    return x;
}

int CalibratedRounds()
{
    // Measured once and kept, so the parallel and the serial case do equal work per item. If the
    // 1048576 trial rounds take 1 ms, the result is 1048576 * 1e-6 / 0.001 = 1048 rounds; max
    // keeps at least one round on a very slow machine.
    static const int rounds = [] {
        const int trial = 1 << 20;
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(Work(7, trial));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return std::max(1, static_cast<int>(trial * 1e-6 / seconds));
    }();
    return rounds;
}

// At about a microsecond each, one serial pass takes about 65 ms.
const int kItems = 65536;

// Shared by all jobs of one pass, so it must outlive the wait on their fence. The jobs write to
// results without a lock, which relies on the ranges not overlapping.
struct ParallelFor
{
    JobRange ranges[16];
    int rounds;
    std::vector<uint64_t> results;
};

void ParallelForJob(void* userData, unsigned index)
{
    ParallelFor* work = static_cast<ParallelFor*>(userData);
    // The job index selects a range, not an item: a range with start 4096 and count 4096 covers
    // items 4096 to 8191.
    const JobRange& range = work->ranges[index];
    for (int i = range.startIndex; i < range.startIndex + range.itemCount; ++i)
        work->results[i] = Work(i, work->rounds);
}

void SetWorkerCounter(benchmark::State& state)
{
    // Called after the timed loop. In a run of the serial case alone, this is what creates the job
    // system.
    state.counters["workers"] = BenchmarkJobQueue().GetWorkerCount();
}
}

static void BM_JobParallelFor(benchmark::State& state)
{
    BenchmarkJobQueue();
    ParallelFor work;
    work.rounds = CalibratedRounds();
    work.results.resize(kItems);
    for (auto _ : state)
    {
        // Splitting is repeated in each iteration, so its cost counts as part of the parallel
        // loop.
        const int count = SplitIntoJobRanges(work.ranges, kItems, 64);
        JobFence fence;
        ScheduleJobForEach(fence, ParallelForJob, &work, count, nullptr);
        WaitForJobFence(fence);
        benchmark::DoNotOptimize(work.results.data());
    }
    SetWorkerCounter(state);
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_JobParallelFor)->UseRealTime()->Unit(benchmark::kMillisecond);

static void BM_JobParallelForReferenceSerial(benchmark::State& state)
{
    ParallelFor work;
    work.rounds = CalibratedRounds();
    work.results.resize(kItems);
    for (auto _ : state)
    {
        for (int i = 0; i < kItems; ++i)
            work.results[i] = Work(i, work.rounds);
        benchmark::DoNotOptimize(work.results.data());
    }
    SetWorkerCounter(state);
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_JobParallelForReferenceSerial)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace
{
// At this count, 1 ms per iteration means 10 ns per job.
const int kEmptyJobs = 100000;

void EmptyJob(void*)
{
}

void EmptyForEachJob(void*, unsigned)
{
}

// The reference: one lock around a deque of std::function, workers woken by
// a condition variable.
class ReferencePool
{
public:
    // Threads start in the body, after every member has been constructed, since Run uses the
    // mutex, the condition variable and the deque at once.
    explicit ReferencePool(int workers) : m_Quit(false)
    {
        for (int i = 0; i < workers; ++i)
            m_Threads.emplace_back([this] { Run(); });
    }
    ~ReferencePool()
    {
        {
            // Set under the lock, or a worker could test the condition, miss the change and the
            // notification, and then sleep for good, leaving join to hang.
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Quit = true;
        }
        m_Wake.notify_all();
        for (std::thread& thread : m_Threads)
            thread.join();
    }
    void Submit(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Jobs.push_back(std::move(job));
        }
        m_Wake.notify_one();
    }
    // The caller helps, as a job-system waiter does.
    bool RunOne()
    {
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_Jobs.empty())
                return false;
            // Taken out under the lock but run after its release, so that jobs can run side by
            // side and may themselves submit.
            job = std::move(m_Jobs.front());
            m_Jobs.pop_front();
        }
        job();
        return true;
    }

private:
    void Run()
    {
        for (;;)
        {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Wake.wait(lock, [this] { return m_Quit || !m_Jobs.empty(); });
                // Woken with an empty deque means m_Quit is set. Jobs still queued at that point
                // are run first, so the destructor drains the pool.
                if (m_Jobs.empty())
                    return;
                job = std::move(m_Jobs.front());
                m_Jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::deque<std::function<void()>> m_Jobs;
    std::vector<std::thread> m_Threads;
    bool m_Quit;
};
}

static void BM_JobEmptyForEach(benchmark::State& state)
{
    BenchmarkJobQueue();
    for (auto _ : state)
    {
        JobFence fence;
        // One call and one fence cover all the indices, where the two cases below use a fence per
        // job.
        ScheduleJobForEach(fence, EmptyForEachJob, nullptr, kEmptyJobs, nullptr);
        WaitForJobFence(fence);
    }
    SetWorkerCounter(state);
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}
BENCHMARK(BM_JobEmptyForEach)->UseRealTime()->Unit(benchmark::kMillisecond);

static void BM_JobEmptyBatched(benchmark::State& state)
{
    BenchmarkJobQueue();
    std::vector<JobFence> fences(kEmptyJobs);
    for (auto _ : state)
    {
        {
            // The inner block ends the dispatcher's life before the first wait.
            JobBatchDispatcher dispatcher(0, 64);
            for (JobFence& fence : fences)
                dispatcher.ScheduleJob(fence, EmptyJob, nullptr);
        }
        for (JobFence& fence : fences)
            WaitForJobFence(fence);
    }
    SetWorkerCounter(state);
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}
BENCHMARK(BM_JobEmptyBatched)->UseRealTime()->Unit(benchmark::kMillisecond);

static void BM_JobEmptyScheduleJobEach(benchmark::State& state)
{
    BenchmarkJobQueue();
    std::vector<JobFence> fences(kEmptyJobs);
    for (auto _ : state)
    {
        // Everything is scheduled before the first wait, so jobs can overlap instead of going
        // through one at a time.
        for (JobFence& fence : fences)
            ScheduleJob(fence, EmptyJob, nullptr);
        for (JobFence& fence : fences)
            WaitForJobFence(fence);
    }
    SetWorkerCounter(state);
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}
BENCHMARK(BM_JobEmptyScheduleJobEach)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace
{
// Jobs hold done by reference. The loop leaves only when all increments have been counted, so
// resetting it for the next round cannot meet a late one.
void RunEmptyJobsThroughPool(ReferencePool& pool, std::atomic<int>& done)
{
    done.store(0);
    for (int i = 0; i < kEmptyJobs; ++i)
        pool.Submit([&done] { done.fetch_add(1, std::memory_order_relaxed); });
    while (done.load() != kEmptyJobs)
    {
        // An empty deque does not mean finished: workers may still be running the last jobs.
        if (!pool.RunOne())
            std::this_thread::yield();
    }
}

// Its rounds vary widely from one to the next (threads waking on the
// condition variable), so it runs a fixed number of them after a warm-up
// round, and reports their spread beside the time.
const int kMutexPoolRounds = 10;
}

static void BM_JobEmptyReferenceMutexPool(benchmark::State& state)
{
    ReferencePool pool(BenchmarkJobQueue().GetWorkerCount());
    std::atomic<int> done{0};
    RunEmptyJobsThroughPool(pool, done);
    std::vector<double> rounds;
    // Reserved up front so that push_back does not allocate inside the timed loop.
    rounds.reserve(kMutexPoolRounds);
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        RunEmptyJobsThroughPool(pool, done);
        rounds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    double sum = 0, squares = 0;
    for (double round : rounds)
        sum += round;
    const double mean = sum / double(rounds.size());
    for (double round : rounds)
        squares += (round - mean) * (round - mean);
    state.counters["round_min_ms"] = *std::min_element(rounds.begin(), rounds.end());
    state.counters["round_max_ms"] = *std::max_element(rounds.begin(), rounds.end());
    // Standard deviation over the mean: rounds of 9 and 11 ms have mean 10 and deviation 1, giving
    // 10 percent.
    state.counters["round_cv_percent"] = 100.0 * std::sqrt(squares / double(rounds.size())) / mean;
    SetWorkerCounter(state);
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}
BENCHMARK(BM_JobEmptyReferenceMutexPool)->Iterations(kMutexPoolRounds)->UseRealTime()->Unit(benchmark::kMillisecond);
