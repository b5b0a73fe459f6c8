/*
 * Measures the cost of reaching many small Update calls through BehaviourManager, and of the same
 * increments through a flat array of function pointers. Both benchmarks share one set of
 * behaviours held in a function static, so they touch the same counters. A manager lives for one
 * run only: the run links the nodes to it, times the passes and unlinks them again.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"

// One update-list pass over 10,000 behaviours (in one bucket and in ten),
// each bumping its own counter, beside a std::vector of {function, object}
// pairs bumping the same counters.

namespace
{
constexpr int kBehaviourCount = 10000;

class CountingBehaviour : public Behaviour
{
public:
    explicit CountingBehaviour(MemoryLabel label) : Behaviour(label), node(this) {}
    ~CountingBehaviour() override {}
    void Update() override { ++counter; }
    // Empty because the benchmark adds the node itself, to the bucket it has chosen.
    void AddToManager() override {}
    void RemoveFromManager() override { node.RemoveFromList(); }

    BehaviourListNode node;
    uint64_t counter = 0;
};

struct Behaviours
{
    std::vector<CountingBehaviour*> all;
    Behaviours()
    {
        for (int i = 0; i < kBehaviourCount; ++i)
            all.push_back(new CountingBehaviour(kMemBaseObject));
    }
    ~Behaviours()
    {
        for (CountingBehaviour* behaviour : all)
            delete behaviour;
    }
};

Behaviours& GetBehaviours()
{
    static Behaviours behaviours;
    return behaviours;
}

void BM_BehaviourPass(benchmark::State& state)
{
    const int buckets = (int)state.range(0);
    Behaviours& behaviours = GetBehaviours();
    BehaviourManager manager;
    // With 10 buckets, behaviours 0, 10, 20 and so on share bucket 0, which makes 1,000 in each.
    for (int i = 0; i < kBehaviourCount; ++i)
        manager.AddBehaviour(behaviours.all[i]->node, i % buckets);
    for (auto _ : state)
        manager.Update();
    benchmark::DoNotOptimize(behaviours.all[0]->counter);
    // The nodes outlive this manager and the next run adds them to another, so they are unlinked
    // before it goes out of scope.
    for (CountingBehaviour* behaviour : behaviours.all)
        behaviour->node.RemoveFromList();
    state.SetItemsProcessed(int64_t(state.iterations()) * kBehaviourCount);
}
BENCHMARK(BM_BehaviourPass)->Arg(1)->Arg(10);

struct Call
{
    void (*function)(void* object);
    void* object;
};

void BumpCounter(void* object)
{
    // The cast is valid only because Call::object was filled from a CountingBehaviour pointer.
    ++static_cast<CountingBehaviour*>(object)->counter;
}

void BM_BehaviourPassReferenceVector(benchmark::State& state)
{
    Behaviours& behaviours = GetBehaviours();
    std::vector<Call> calls;
    for (CountingBehaviour* behaviour : behaviours.all)
        calls.push_back(Call{&BumpCounter, behaviour});
    for (auto _ : state)
    {
        for (const Call& call : calls)
            call.function(call.object);
        // Makes the compiler write the counters to memory on each pass instead of merging passes.
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(behaviours.all[0]->counter);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBehaviourCount);
}
BENCHMARK(BM_BehaviourPassReferenceVector);
}
