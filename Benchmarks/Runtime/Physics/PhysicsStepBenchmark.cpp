// The fixed step: SimulateStep over 200 awake bodies with their pose
// write-back against the kit's simulate and fetch alone on the same world;
// and a pile of 100 boxes on the ground, each a touching pair, whose game
// objects handle "OnCollisionStay" natively, against the same pile without
// receivers (no reports asked for).
#include <benchmark/benchmark.h>

#include "Benchmarks/Runtime/Physics/PhysicsBenchmarkSupport.h"

using namespace physicsbench;

namespace
{
void BM_SimulateStep200Bodies(benchmark::State& state)
{
    EnsureStarted();
    World world;
    world.MakeFlock();
    for (auto _ : state)
        SimulateStep();
}
BENCHMARK(BM_SimulateStep200Bodies);

void BM_KitSimulateFetch200Bodies(benchmark::State& state)
{
    EnsureStarted();
    World world;
    world.MakeFlock();
    for (auto _ : state)
    {
        gPhysicsScene->simulate(kStep);
        gPhysicsScene->fetchResults(true);
    }
}
BENCHMARK(BM_KitSimulateFetch200Bodies);

void BM_PileWithStayReceivers(benchmark::State& state)
{
    EnsureStarted();
    World world;
    world.MakePile(true);
    s_StayMessages = 0;
    for (auto _ : state)
        SimulateStep();
    state.counters["stay messages per step"] = benchmark::Counter((double)s_StayMessages / (double)state.iterations());
}
BENCHMARK(BM_PileWithStayReceivers);

void BM_PileWithoutReceivers(benchmark::State& state)
{
    EnsureStarted();
    World world;
    world.MakePile(false);
    for (auto _ : state)
        SimulateStep();
}
BENCHMARK(BM_PileWithoutReceivers);
}
