#include <benchmark/benchmark.h>

#include <mutex>

#include "Runtime/Core/Mutex.h"

// An uncontended lock and unlock of the engine mutex beside the standard
// library's recursive mutex, which sits on the same pthread call.
static void BM_MutexLockUnlock(benchmark::State& state)
{
    Mutex mutex;
    for (auto _ : state)
    {
        mutex.Lock();
        mutex.Unlock();
    }
}
BENCHMARK(BM_MutexLockUnlock);

static void BM_MutexReferenceStdRecursiveMutex(benchmark::State& state)
{
    std::recursive_mutex mutex;
    for (auto _ : state)
    {
        mutex.lock();
        mutex.unlock();
    }
}
BENCHMARK(BM_MutexReferenceStdRecursiveMutex);
