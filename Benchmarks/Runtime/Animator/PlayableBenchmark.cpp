#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Animator/DirectorManager.h"
#include "Runtime/Animator/DirectorPlayer.h"
#include "Runtime/Animator/Playable.h"
#include "Runtime/Animator/PlayableConnectionPool.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/MemoryManager.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace
{
void StartOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    GetMemoryManager().ThreadInitialize();
    StartObjectModel();
}

// ---- Connection blocks: the pool against the C allocator ----

PlayableConnectionPool& BenchPool()
{
    static PlayableConnectionPool* pool = [] {
        StartOnce();
        PlayableConnectionPool* made = new PlayableConnectionPool();
        made->Initialize();
        return made;
    }();
    return *pool;
}

void BM_PlayableBlockAcquireRelease(benchmark::State& state)
{
    PlayableConnectionPool& pool = BenchPool();
    for (auto _ : state)
    {
        PlayableConnectionBlock* block = pool.Acquire(0);
        benchmark::DoNotOptimize(block);
        pool.Release(block);
    }
}
BENCHMARK(BM_PlayableBlockAcquireRelease)->UseRealTime()->Threads(1)->Threads(4);

void BM_PlayableBlockReferenceMalloc(benchmark::State& state)
{
    BenchPool();
    for (auto _ : state)
    {
        void* block = std::malloc(sizeof(PlayableConnectionBlock));
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}
BENCHMARK(BM_PlayableBlockReferenceMalloc)->UseRealTime()->Threads(1)->Threads(4);

// ---- A phase over many native graphs against the same traversals on one thread ----

constexpr int kGraphCount = 1000;
constexpr int kNodesPerGraph = 8;
constexpr int kStartFrames = 16;

// Plays without phase callbacks: only the graph's own processing is measured.
class BenchPlayer : public DirectorPlayer
{
public:
    explicit BenchPlayer(MemoryLabel label) : DirectorPlayer(label) {}
    ~BenchPlayer() override {}
    void GetPhaseCallbacks(dynamic_array<DirectorPhaseCallback>&) override {}
};

// 1,000 graphs of a root and seven inputs below it in two levels.
struct GraphSet
{
    std::vector<Playable*> nodes;
    std::vector<Playable*> roots;
    std::vector<BenchPlayer*> players;

    GraphSet()
    {
        for (int g = 0; g < kGraphCount; ++g)
        {
            Playable* root = KEMRA_NEW(Playable, kMemDirector)();
            nodes.push_back(root);
            Playable* parent = root;
            for (int n = 1; n < kNodesPerGraph; ++n)
            {
                Playable* node = KEMRA_NEW(Playable, kMemDirector)();
                nodes.push_back(node);
                Playable::Connect(node, parent, -1, -1);
                if (n == 3)
                    parent = node;
            }
            roots.push_back(root);
        }
    }
    void Play()
    {
        for (Playable* root : roots)
        {
            BenchPlayer* player = static_cast<BenchPlayer*>(ProduceObject<BenchPlayer>(kMemBaseObject, kCreateObjectDefault));
            player->Play(root, nullptr);
            players.push_back(player);
        }
    }
    ~GraphSet()
    {
        for (BenchPlayer* player : players)
        {
            GetDirectorManager().RemovePlayer(player);
            player->Stop();
            DeleteObject(player);
        }
        GetDirectorManager().ExecutePhase(0);
        for (Playable* node : nodes)
            KEMRA_DELETE(node, kMemDirector);
    }
};

void BM_DirectorExecutePhaseNativeGraphs(benchmark::State& state)
{
    StartOnce();
    CreateJobSystem((int)state.range(0));
    {
        GraphSet graphs;
        graphs.Play();
        // The first phase takes in the 1,000 new players and hashes their
        // graphs, and the frames after it wake workers that were just made
        // and processors that sat idle: ten frames and more run two to six
        // times slower than a steady one. That start is paid before timing,
        // as the reference's graphs are made before its timing: the frames
        // timed are those of players that play steady.
        for (int start = 0; start < kStartFrames; ++start)
            GetDirectorManager().ExecutePhase(2);
        for (auto _ : state)
            GetDirectorManager().ExecutePhase(2);
        state.SetItemsProcessed(state.iterations() * kGraphCount);
    }
    DestroyJobSystem();
}
BENCHMARK(BM_DirectorExecutePhaseNativeGraphs)->ArgName("workers")->Arg(1)->Arg(3)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_DirectorTraversalsReferenceOneThread(benchmark::State& state)
{
    StartOnce();
    GraphSet graphs;
    std::vector<uint64_t> hashes(kGraphCount, 0);
    DirectorFrameData frame;
    auto traverse = [&] {
        for (int g = 0; g < kGraphCount; ++g)
        {
            const uint64_t hash = DirectorGraph::ComputeTopologyHash(graphs.roots[g], frame);
            if (hash != hashes[g])
                hashes[g] = hash;
        }
        benchmark::DoNotOptimize(hashes.data());
    };
    // The first traversals of new graphs cost up to twice a steady one: they
    // run before timing, as the case's start frames do.
    for (int start = 0; start < kStartFrames; ++start)
        traverse();
    for (auto _ : state)
        traverse();
    state.SetItemsProcessed(state.iterations() * kGraphCount);
}
BENCHMARK(BM_DirectorTraversalsReferenceOneThread)->UseRealTime()->Unit(benchmark::kMicrosecond);
}
