/*
 * Times two operations on large transform trees, reading a leaf's world matrix and moving a
 * subtree between parents, each with a simpler loop over the same tree for comparison. The trees
 * are built on first use and kept in function statics, so building them stays out of the timed
 * loops. ChainOfDepth and GetMoveScene start the object model before they make their first game
 * object, which NewGameObject and MakeChain rely on.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "Benchmarks/Runtime/Objects/BenchmarkStartup.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

// WorldPosition: a leaf's world matrix read from its cache, beside
// recomputing the chain of local matrices from the root on every read.
// SetParent: moving a 1,000-deep chain, and a parent with 10,000 children,
// between two parents (each game object with one transform listener), beside
// a plain pre-order walk that sets a flag per node of the same tree.

namespace
{
// Components, local transform and parent are all set before Activate, so the object is activated
// as a finished member of its tree. A null parent leaves it a root.
GameObject& NewGameObject(Transform* parent, bool listener)
{
    GameObject* g = static_cast<GameObject*>(
        CreateObjectFromClassID(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    g->Reset();
    AddComponent(*g, Transform::kClassID, nullptr, nullptr);
    if (listener)
        AddComponent(*g, kMeshFilterClassID, nullptr, nullptr);
    Transform& t = *g->GetTransformComponent();
    // A turn of 0.1 radians about y (the sine and cosine of 0.05) with an offset and a slight
    // scale, so that no local matrix is the identity. The scale multiplies down a chain: 1.01 to
    // the power of 1,000 is about 21,000, still far inside float range.
    t.SetLocalTRS(Vector3f(1, 0.5f, 0), Quaternionf(0, 0.0499792f, 0, 0.99875f), Vector3f(1.01f, 1.01f, 1.01f));
    if (parent != nullptr)
        t.SetParent(parent, 0);
    g->Activate();
    return *g;
}

// A chain of `depth` transforms; the leaf last.
std::vector<Transform*> MakeChain(int depth, Transform* parent, bool listener)
{
    std::vector<Transform*> chain;
    for (int i = 0; i < depth; ++i)
    {
        GameObject& g = NewGameObject(parent, listener);
        parent = g.GetTransformComponent();
        chain.push_back(parent);
    }
    return chain;
}

// Depths 8 and 32 have slots of their own and any other depth falls into slot 2, so a further
// depth in the Arg lists needs a slot too, or it would be handed the 128 chain.
std::vector<Transform*>& ChainOfDepth(int depth)
{
    static std::vector<Transform*> chains[3];
    int slot = depth == 8 ? 0 : depth == 32 ? 1 : 2;
    if (chains[slot].empty())
    {
        StartObjectModelForBenchmarks();
        chains[slot] = MakeChain(depth, nullptr, false);
    }
    return chains[slot];
}

void BM_WorldPositionCached(benchmark::State& state)
{
    Transform& leaf = *ChainOfDepth((int)state.range(0)).back();
    for (auto _ : state)
        benchmark::DoNotOptimize(leaf.GetLocalToWorldMatrix());
}
BENCHMARK(BM_WorldPositionCached)->Arg(8)->Arg(32)->Arg(128);

void BM_WorldPositionRecomputedFromRoot(benchmark::State& state)
{
    const std::vector<Transform*>& chain = ChainOfDepth((int)state.range(0));
    for (auto _ : state)
    {
        Matrix4x4f world;
        chain[0]->CalculateLocalMatrix(world);
        for (size_t i = 1; i < chain.size(); ++i)
        {
            Matrix4x4f local;
            chain[i]->CalculateLocalMatrix(local);
            Matrix4x4f product;
            // The ancestors' matrix stands on the left. The result goes to product because world
            // is one of the inputs.
            MultiplyMatrices3x4(world, local, product);
            world = product;
        }
        benchmark::DoNotOptimize(world);
    }
}
BENCHMARK(BM_WorldPositionRecomputedFromRoot)->Arg(8)->Arg(32)->Arg(128);

struct MoveScene
{
    Transform* parents[2];
    Transform* moved;
};

// 0: a 1,000-deep chain; 1: one parent with 10,000 children.
MoveScene& GetMoveScene(int shape)
{
    static MoveScene scenes[2] = {};
    MoveScene& scene = scenes[shape];
    // The static array starts zeroed, so a null moved marks a scene not built yet.
    if (scene.moved == nullptr)
    {
        StartObjectModelForBenchmarks();
        scene.parents[0] = NewGameObject(nullptr, true).GetTransformComponent();
        scene.parents[1] = NewGameObject(nullptr, true).GetTransformComponent();
        // The first element is the top of the chain; moving it carries all 1,000 transforms along,
        // while the last would move one leaf.
        if (shape == 0)
            scene.moved = MakeChain(1000, scene.parents[0], true).front();
        else
        {
            scene.moved = NewGameObject(scene.parents[0], true).GetTransformComponent();
            for (int i = 0; i < 10000; ++i)
                NewGameObject(scene.moved, true);
        }
    }
    return scene;
}

void BM_SetParent(benchmark::State& state)
{
    MoveScene& scene = GetMoveScene((int)state.range(0));
    const int options = (int)state.range(1);
    int target = 1;
    for (auto _ : state)
    {
        scene.moved->SetParent(scene.parents[target], options);
        // A new scene hangs under parents[0], so target starts at 1 and then flips 0, 1, 0, which
        // makes consecutive calls name different parents.
        target ^= 1;
    }
    benchmark::DoNotOptimize(BenchmarkListenerCalls());
}
// Target: each of the four at ratio <= 15 against BM_SetParentReferencePreOrderFlags
// of the same tree.
BENCHMARK(BM_SetParent)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMicrosecond);

void BM_SetParentReferencePreOrderFlags(benchmark::State& state)
{
    MoveScene& scene = GetMoveScene((int)state.range(0));
    // An explicit stack avoids recursing 1,000 levels on the deep chain. It is empty again after
    // each pass but keeps its capacity, so later passes need not allocate.
    std::vector<Transform*> stack;
    for (auto _ : state)
    {
        stack.push_back(scene.moved);
        while (!stack.empty())
        {
            Transform* t = stack.back();
            stack.pop_back();
            t->SetHasChanged(true);
            const Transform::TransformComList& children = t->GetChildrenInternal();
            // Children are pushed last to first so that child 0 is popped first, which gives
            // pre-order. The test comes before the decrement, so the unsigned index stops at 0 and
            // an empty list runs no step.
            for (size_t i = children.size(); i-- > 0;)
                stack.push_back(children[i]);
        }
    }
}
BENCHMARK(BM_SetParentReferencePreOrderFlags)->Args({0, 0})->Args({1, 0})->Unit(benchmark::kMicrosecond);
}
