#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Benchmarks/Runtime/Objects/BenchmarkStartup.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/ComponentRequirement.h"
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
constexpr int kLightClassID = 108;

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

// Leaves first; each game object's components, then the game object.
void DestroyHierarchy(GameObject& root)
{
    std::vector<Transform*> order;
    order.push_back(root.GetTransformComponent());
    for (size_t i = 0; i < order.size(); ++i)
        for (int c = 0; c < order[i]->GetChildrenCount(); ++c)
            order.push_back(&order[i]->GetChild(c));
    for (size_t i = order.size(); i-- > 0;)
    {
        Transform* transform = order[i];
        transform->GetChildrenInternal().clear();
        transform->SetParentInternal(nullptr);
        GameObject* gameObject = transform->GetGameObjectPtr();
        std::vector<Object*> components;
        for (int c = 0; c < gameObject->GetComponentCount(); ++c)
            components.push_back(gameObject->GetComponentPtrAtIndex(c));
        gameObject->GetComponentContainerInternal().clear();
        for (Object* component : components)
            DeleteObject(component);
        DeleteObject(gameObject);
    }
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
