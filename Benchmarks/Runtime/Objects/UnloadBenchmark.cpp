/*
 * Times the unloading of unreferenced materials, either by CollectUnusedAssets or by a
 * hand-written mark and sweep. SeededGraph builds the lasting scene once. For each iteration
 * RunUnload adds the unused materials with the clock stopped, runs the collect function it was
 * given, and checks how far the loaded-object count fell. Both benchmarks work on the same graph,
 * so a collection that took part of it would spoil the runs that follow.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_set>
#include <vector>

#include "Benchmarks/Runtime/Objects/BenchmarkStartup.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Graphics/RendererClasses.h"
#include "Runtime/Mesh/MeshClasses.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GarbageCollector.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

// Unload: CollectUnusedAssets over a seeded 20,000-object graph (2,000 scene
// game objects, each with a transform and a renderer using 4 of 8,000
// materials (each used once), each material using one of 4,000 textures, and 2,000 materials
// nothing uses), beside a plain recursive walk from the same roots that keeps
// an std::unordered_set and finds references through each object's remap
// transfer, followed by the same batch delete. The unused tenth is rebuilt
// outside the timed region.

namespace
{
constexpr int kSceneObjects = 2000;
constexpr int kUsedMaterials = 8000;
constexpr int kTextures = 4000;
constexpr int kUnusedMaterials = 2000;

struct Graph
{
    std::vector<Material*> usedMaterials;
    std::vector<int32_t> sceneRoots;
};

template<class T>
T* NewObject()
{
    T* object = static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

Graph& SeededGraph()
{
    static Graph graph;
    // sceneRoots is filled only while building, so it doubles as the mark that the graph exists.
    if (!graph.sceneRoots.empty())
        return graph;
    StartObjectModelForBenchmarks();
    StartBatchDeleteObjectsThread();
    // The fixed seed gives the same sequence of draws in each process, so runs can be compared.
    std::mt19937 random(20000);
    std::vector<Texture2D*> textures;
    for (int i = 0; i < kTextures; ++i)
        textures.push_back(NewObject<Texture2D>());
    for (int i = 0; i < kUsedMaterials; ++i)
    {
        Material* material = NewObject<Material>();
        material->GetSavedProperties().m_TexEnvs[FastPropertyName(0)].m_Texture = textures[random() % kTextures];
        graph.usedMaterials.push_back(material);
    }
    // Every used material is used once, in a seeded order.
    std::vector<Material*> shuffled = graph.usedMaterials;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (int i = 0; i < kSceneObjects; ++i)
    {
        GameObject* gameObject = NewObject<GameObject>();
        AddComponent(*gameObject, Transform::kClassID, nullptr, nullptr);
        MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*gameObject, MeshRenderer::kClassID, nullptr, nullptr));
        // 2,000 objects with 4 slots each take exactly the 8,000 used materials: the last index is
        // 1999 * 4 + 3 = 7999. The constants have to change together, or the index runs past the
        // end or some materials stay unused.
        for (int m = 0; m < 4; ++m)
            renderer->m_Materials.push_back(PPtr<Material>(shuffled[(size_t)(i * 4 + m)]));
        gameObject->Activate();
        graph.sceneRoots.push_back(gameObject->GetInstanceID());
    }
    // Nothing else of this program is left for the timed runs to unload.
    SetConsolePrintHook([](int, const char*, va_list) { return 0; });
    // A texture that no material happened to draw has no user. Left in place, it could be unloaded
    // in the first timed run and upset that run's exact count.
    CollectUnusedAssets(true);
    SetConsolePrintHook(nullptr);
    return graph;
}

void RebuildUnused(std::mt19937& random, const Graph& graph)
{
    // Finishes the deletes of the previous iteration while the clock is stopped, before new
    // objects are made.
    FlushBatchDelete();
    for (int i = 0; i < kUnusedMaterials; ++i)
    {
        Material* material = NewObject<Material>();
        Material* used = graph.usedMaterials[random() % kUsedMaterials];
        // The new material refers only to textures that a used material holds already, so
        // unloading it releases one object and no texture with it.
        material->GetSavedProperties().m_TexEnvs = used->GetSavedProperties().m_TexEnvs;
    }
}

// Hands every reference it is given to the walk.
class CollectReferences : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override
    {
        (void)metaFlags;
        if (instanceID != 0)
            found.push_back(instanceID);
        // The ID goes back unchanged, so the remap transfer leaves the visited object's references
        // as they were.
        return instanceID;
    }
    std::vector<int32_t> found;
};

// Marks the object before following its references, which ends cycles such as a game object and
// its component naming each other. The found list is shared by all levels and used like a stack:
// entries from first onwards belong to this object. They are copied out and cut off before the
// recursion, since deeper calls append to the same vector. IDs without a loaded object are
// skipped.
void Visit(Object& object, std::unordered_set<int32_t>& reached, PPtrRemapTransfer& transfer, CollectReferences& references)
{
    if (!reached.insert(object.GetInstanceID()).second)
        return;
    const size_t first = references.found.size();
    object.VirtualRedirectTransfer(transfer);
    std::vector<int32_t> children(references.found.begin() + (ptrdiff_t)first, references.found.end());
    references.found.resize(first);
    for (int32_t id : children)
        if (Object* child = Object::IDToPointer(id))
            Visit(*child, reached, transfer, references);
}

// The roots the collector starts from: protected objects, run-time
// components and the managers.
bool IsRoot(Object& object)
{
    if ((object.GetHideFlags() & 32) != 0)
        return true;
    // Run-time game objects are not roots by this test; NaiveCollect spares them in its sweep
    // instead.
    return !object.IsPersistent() && object.IsDerivedFromClassID(Component::kClassID);
}

void NaiveCollect()
{
    std::unordered_set<int32_t> reached;
    CollectReferences references;
    PPtrRemapTransfer transfer(0x2002000, false);
    transfer.SetGenerateIDFunctor(&references);
    ObjectArray objects;
    // One list serves both marking and sweeping, so its pointers must stay valid until the sweep
    // has ended.
    Object::FindObjectsOfClass(0, objects, false);
    for (Object* object : objects)
        if (IsRoot(*object))
            Visit(*object, reached, transfer, references);
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
        if (Object* manager = GetManagerFromContext(slot))
            Visit(*manager, reached, transfer, references);
    std::vector<int32_t> unused;
    for (Object* object : objects)
    {
        const int classID = object->GetClassIDFromFlags();
        // Run-time game objects and transforms are kept even if nothing reached them; persistent
        // ones have to be reached like other objects.
        const bool neverCollected = !object->IsPersistent() && (classID == GameObject::kClassID || classID == Transform::kClassID);
        if (!neverCollected && reached.count(object->GetInstanceID()) == 0)
            unused.push_back(object->GetInstanceID());
    }
    // Deletion waits until the loop is over, because deleting inside it would leave dangling
    // pointers in objects.
    BatchDeleteObjectsByInstanceID(unused.data(), unused.size());
}

void RunUnload(benchmark::State& state, void (*collect)())
{
    const Graph& graph = SeededGraph();
    std::mt19937 random(7);
    SetConsolePrintHook([](int, const char*, va_list) { return 0; });
    for (auto _ : state)
    {
        state.PauseTiming();
        RebuildUnused(random, graph);
        const size_t before = Object::GetLoadedObjectCount();
        state.ResumeTiming();
        collect();
        state.PauseTiming();
        // Read before any flush, so the objects must have left the count by the time collect
        // returns. If the count rose instead, the unsigned difference wraps to a huge value and
        // still fails the test.
        if (before - Object::GetLoadedObjectCount() != (size_t)kUnusedMaterials)
            state.SkipWithError("the collection did not unload exactly the unused tenth");
        state.ResumeTiming();
    }
    SetConsolePrintHook(nullptr);
    // Leaves no delete of the last iteration pending for the next benchmark.
    FlushBatchDelete();
}

void BM_UnloadCollector(benchmark::State& state)
{
    RunUnload(state, [] { CollectUnusedAssets(true); });
}
BENCHMARK(BM_UnloadCollector)->Unit(benchmark::kMillisecond);

void BM_UnloadNaiveWalk(benchmark::State& state)
{
    RunUnload(state, &NaiveCollect);
}
BENCHMARK(BM_UnloadNaiveWalk)->Unit(benchmark::kMillisecond);
}
