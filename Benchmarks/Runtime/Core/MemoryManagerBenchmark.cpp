#include <benchmark/benchmark.h>

#include <cstdlib>
#include <malloc.h>
#include <mutex>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/dynamic_array.h"

// The benchmark runner brings its own main; set the manager up as an engine
// main thread would before any case runs.
static const bool s_MemoryManagerReady = (GetMemoryManager().ThreadInitialize(), true);

// The C library serves a large block from fresh pages or from memory freed
// before depending on a threshold it moves as blocks come and go, so the
// same loop of megabyte blocks met faulted-in memory in one run and not in
// the next. Fixed thresholds keep freed memory for reuse: every case and
// reference of this binary writes memory that was touched before.
static const bool s_MallocThresholdsFixed = (mallopt(M_MMAP_THRESHOLD, 256 << 20), mallopt(M_TRIM_THRESHOLD, 512 << 20), true);

static size_t SmallSize(size_t i)
{
    return 16 + (i * 37) % 497;
}

static void BM_Label5Small(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        void* ptr = KEMRA_MALLOC(kMemDefault, SmallSize(i++));
        benchmark::DoNotOptimize(ptr);
        KEMRA_FREE(kMemDefault, ptr);
    }
}
// Target: ratio <= 3.5 against BM_MallocSmall.
BENCHMARK(BM_Label5Small);

static void BM_Label1Small(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        void* ptr = KEMRA_MALLOC(kMemTempAlloc, SmallSize(i++));
        benchmark::DoNotOptimize(ptr);
        KEMRA_FREE(kMemTempAlloc, ptr);
    }
}
BENCHMARK(BM_Label1Small);

static void BM_MallocSmall(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        void* ptr = malloc(SmallSize(i++));
        benchmark::DoNotOptimize(ptr);
        free(ptr);
    }
}
BENCHMARK(BM_MallocSmall);

static void BM_OperatorNew(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        char* ptr = new char[SmallSize(i++)];
        benchmark::DoNotOptimize(ptr);
        delete[] ptr;
    }
}
BENCHMARK(BM_OperatorNew);

static size_t LargeSize(size_t i)
{
    return 2048 + (i * 4099) % (63 * 1024);
}

static void BM_Label1Nested(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        void* ptrs[4];
        for (void*& ptr : ptrs)
            ptr = KEMRA_MALLOC(kMemTempAlloc, LargeSize(i++));
        benchmark::DoNotOptimize(ptrs);
        for (int k = 3; k >= 0; --k)
            KEMRA_FREE(kMemTempAlloc, ptrs[k]);
    }
}
BENCHMARK(BM_Label1Nested);

static void BM_MallocNested(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        void* ptrs[4];
        for (void*& ptr : ptrs)
            ptr = malloc(LargeSize(i++));
        benchmark::DoNotOptimize(ptrs);
        for (int k = 3; k >= 0; --k)
            free(ptrs[k]);
    }
}
BENCHMARK(BM_MallocNested);

static void BM_Label2Threads(benchmark::State& state)
{
    size_t i = state.thread_index();
    for (auto _ : state)
    {
        void* ptr = KEMRA_MALLOC(kMemTempJobAlloc, SmallSize(i++));
        benchmark::DoNotOptimize(ptr);
        KEMRA_FREE(kMemTempJobAlloc, ptr);
    }
}
// Target: ratio <= 2 against BM_MallocThreads; BM_LockedMallocThreads is
// the locked allocator it replaces, reported beside it.
BENCHMARK(BM_Label2Threads)->Threads(4)->UseRealTime();

static void BM_MallocThreads(benchmark::State& state)
{
    size_t i = state.thread_index();
    for (auto _ : state)
    {
        void* ptr = malloc(SmallSize(i++));
        benchmark::DoNotOptimize(ptr);
        free(ptr);
    }
}
BENCHMARK(BM_MallocThreads)->Threads(4)->UseRealTime();

// The same pattern through one allocator behind one lock, as a shared
// allocator without per-thread blocks would be.
static std::mutex s_LockedMallocMutex;

static void BM_LockedMallocThreads(benchmark::State& state)
{
    size_t i = state.thread_index();
    for (auto _ : state)
    {
        void* ptr;
        {
            std::lock_guard<std::mutex> lock(s_LockedMallocMutex);
            ptr = malloc(SmallSize(i++));
        }
        benchmark::DoNotOptimize(ptr);
        {
            std::lock_guard<std::mutex> lock(s_LockedMallocMutex);
            free(ptr);
        }
    }
}
BENCHMARK(BM_LockedMallocThreads)->Threads(4)->UseRealTime();

static void BM_DynamicArrayPushBack(benchmark::State& state)
{
    bool reserve = state.range(0) != 0;
    for (auto _ : state)
    {
        dynamic_array<int> array(kMemDynamicArray);
        if (reserve)
            array.reserve(1000000);
        for (int i = 0; i < 1000000; ++i)
            array.push_back(i);
        benchmark::DoNotOptimize(array.data());
    }
}
// Target: ratio <= 1.1 against BM_StdVectorPushBack with the same argument.
BENCHMARK(BM_DynamicArrayPushBack)->Arg(0)->Arg(1);

static void BM_StdVectorPushBack(benchmark::State& state)
{
    bool reserve = state.range(0) != 0;
    for (auto _ : state)
    {
        std::vector<int> vector;
        if (reserve)
            vector.reserve(1000000);
        for (int i = 0; i < 1000000; ++i)
            vector.push_back(i);
        benchmark::DoNotOptimize(vector.data());
    }
}
BENCHMARK(BM_StdVectorPushBack)->Arg(0)->Arg(1);

// The same pairs while 1024 other blocks stay live, as in a running engine:
// the bitmap path then outlives each pair instead of being rebuilt.
static void BM_Label5SmallWithLiveBlocks(benchmark::State& state)
{
    std::vector<void*> live;
    for (size_t i = 0; i < 1024; ++i)
        live.push_back(KEMRA_MALLOC(kMemDefault, SmallSize(i)));
    size_t i = 0;
    for (auto _ : state)
    {
        void* ptr = KEMRA_MALLOC(kMemDefault, SmallSize(i++));
        benchmark::DoNotOptimize(ptr);
        KEMRA_FREE(kMemDefault, ptr);
    }
    for (void* ptr : live)
        KEMRA_FREE(kMemDefault, ptr);
}
BENCHMARK(BM_Label5SmallWithLiveBlocks);

static void BM_MallocSmallWithLiveBlocks(benchmark::State& state)
{
    std::vector<void*> live;
    for (size_t i = 0; i < 1024; ++i)
        live.push_back(malloc(SmallSize(i)));
    size_t i = 0;
    for (auto _ : state)
    {
        void* ptr = malloc(SmallSize(i++));
        benchmark::DoNotOptimize(ptr);
        free(ptr);
    }
    for (void* ptr : live)
        free(ptr);
}
BENCHMARK(BM_MallocSmallWithLiveBlocks);
