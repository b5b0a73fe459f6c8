#include <benchmark/benchmark.h>

#include "Benchmarks/Runtime/Objects/BenchmarkStartup.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"

// Cloning a 100-node hierarchy (a root, 9 children, 10 grandchildren each;
// every node a transform and a light) beside building the same hierarchy by
// hand with the creation calls. Destruction is outside the timed region in
// both. Compare BM_InstantiateHierarchy with BM_InstantiateReferenceByHand.

namespace
{
constexpr int kChildren = 9;
constexpr int kGrandchildren = 10;

GameObject* BuildByHand()
{
    GameObject* root = CreateGameObjectWithTransform("Root");
    AddComponent(*root, kLightClassID, nullptr, nullptr);
    for (int i = 0; i < kChildren; ++i)
    {
        GameObject* child = CreateGameObjectWithTransform("Child");
        child->GetTransformComponent()->SetParent(root->GetTransformComponent());
        AddComponent(*child, kLightClassID, nullptr, nullptr);
        for (int j = 0; j < kGrandchildren; ++j)
        {
            GameObject* grandchild = CreateGameObjectWithTransform("Grandchild");
            grandchild->GetTransformComponent()->SetParent(child->GetTransformComponent());
            AddComponent(*grandchild, kLightClassID, nullptr, nullptr);
        }
    }
    return root;
}

// Through the batch deleter; without its thread, at once on this thread.
void DestroyHierarchy(GameObject& root)
{
    DestroyObjectImmediate(&root, false);
}

void BM_InstantiateHierarchy(benchmark::State& state)
{
    StartObjectModelForBenchmarks();
    GameObject* source = BuildByHand();
    for (auto _ : state)
    {
        Object* copy = CloneObject(*source);
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        DestroyHierarchy(*static_cast<GameObject*>(copy));
        state.ResumeTiming();
    }
    DestroyHierarchy(*source);
    state.SetItemsProcessed(int64_t(state.iterations()) * (1 + kChildren * (1 + kGrandchildren)));
}
BENCHMARK(BM_InstantiateHierarchy)->Unit(benchmark::kMicrosecond);

void BM_InstantiateReferenceByHand(benchmark::State& state)
{
    StartObjectModelForBenchmarks();
    for (auto _ : state)
    {
        GameObject* root = BuildByHand();
        benchmark::DoNotOptimize(root);
        state.PauseTiming();
        DestroyHierarchy(*root);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (1 + kChildren * (1 + kGrandchildren)));
}
BENCHMARK(BM_InstantiateReferenceByHand)->Unit(benchmark::kMicrosecond);
}
