#include <benchmark/benchmark.h>

#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "Runtime/Core/AtomicQueue.h"
#include "Runtime/Core/AtomicStack.h"
#include "Runtime/Core/MemoryManager.h"

// Every thread hands one item in and takes one out per iteration, on one
// container shared by 1, 2 and 4 threads, beside a std::mutex around the
// standard container doing the same. Real time per iteration, so contention
// shows.

// One node per cache line, as records that different threads hold should be;
// packed 32-byte nodes would measure false sharing instead of the container.
static AtomicNode* NewNode()
{
    void* memory = KEMRA_MALLOC_ALIGNED(kMemThread, 64, 64);
    return new (memory) AtomicNode();
}

static AtomicQueue* SharedQueue()
{
    static AtomicQueue* s_Queue = AtomicQueue::Create();
    return s_Queue;
}

static AtomicStack* SharedStack()
{
    static AtomicStack* s_Stack = AtomicStack::Create();
    return s_Stack;
}

static void BM_AtomicQueue(benchmark::State& state)
{
    AtomicQueue* queue = SharedQueue();
    AtomicNode* node = NewNode();
    for (auto _ : state)
    {
        queue->Enqueue(node);
        // Null while another thread is between taking the tail and linking;
        // if that thread lost its processor, spinning would only delay it.
        for (int spins = 0; (node = queue->Dequeue()) == nullptr; ++spins)
        {
            if (spins < 16)
                SpinPause();
            else
                std::this_thread::yield();
        }
    }
    KEMRA_FREE(kMemThread, node);
}
BENCHMARK(BM_AtomicQueue)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

static void BM_AtomicQueueReferenceMutexDeque(benchmark::State& state)
{
    static std::mutex s_Mutex;
    static std::deque<void*> s_Deque;
    void* item = &state;
    for (auto _ : state)
    {
        {
            std::lock_guard<std::mutex> lock(s_Mutex);
            s_Deque.push_back(item);
        }
        std::lock_guard<std::mutex> lock(s_Mutex);
        item = s_Deque.front();
        s_Deque.pop_front();
    }
    benchmark::DoNotOptimize(item);
}
BENCHMARK(BM_AtomicQueueReferenceMutexDeque)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

static void BM_AtomicStack(benchmark::State& state)
{
    AtomicStack* stack = SharedStack();
    AtomicNode* node = NewNode();
    for (auto _ : state)
    {
        stack->Push(node);
        // Never null: this thread's push is on the stack until someone pops.
        node = stack->Pop();
    }
    KEMRA_FREE(kMemThread, node);
}
BENCHMARK(BM_AtomicStack)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

static void BM_AtomicStackReferenceMutexVector(benchmark::State& state)
{
    static std::mutex s_Mutex;
    static std::vector<void*> s_Vector;
    void* item = &state;
    for (auto _ : state)
    {
        {
            std::lock_guard<std::mutex> lock(s_Mutex);
            s_Vector.push_back(item);
        }
        std::lock_guard<std::mutex> lock(s_Mutex);
        item = s_Vector.back();
        s_Vector.pop_back();
    }
    benchmark::DoNotOptimize(item);
}
BENCHMARK(BM_AtomicStackReferenceMutexVector)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
