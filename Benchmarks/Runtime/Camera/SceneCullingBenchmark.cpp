/*
 * Culls one fixed random scene by layer, frustum planes and per-layer distance, first as scheduled
 * jobs and then as a single loop. Both cases read the same static scene, built on first use before
 * either timed loop starts. The job case allocates its lists, schedules, and waits on the fence in
 * each iteration, so all three are part of its time.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Runtime/Camera/CullingScene.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/GfxDevice/ClippingPlanes.h"

// Scene culling of 100,000 nodes through the culling jobs, against one plain
// loop of the same tests on the calling thread. The argument is the worker
// count: one worker compares like with like (the jobs' overhead), more show
// the speed-up.

namespace
{
constexpr int kNodes = 100000;

class NodeRenderer : public BaseRenderer
{
public:
    NodeRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
    void UpdateTransformInfo() override {}
};

struct Scene
{
    NodeRenderer renderer;
    std::vector<SceneNode> nodes;
    // Runs parallel to nodes: bounds[i] is the box of nodes[i], so both must be filled in the same
    // order.
    std::vector<AABB> bounds;
    SceneCullingParameters parameters;

    Scene()
    {
        std::mt19937 random(100);
        std::uniform_real_distribution<float> coordinate(-200.0f, 200.0f);
        std::uniform_int_distribution<int> layer(0, 31);
        for (int i = 0; i < kNodes; ++i)
        {
            nodes.push_back(SceneNode{&renderer, layer(random), -1, 0, 0, 0, 0, 0, 0});
            bounds.push_back(AABB(Vector3f(coordinate(random), coordinate(random), coordinate(random)),
                                  Vector3f(1, 1, 1)));
        }
        Matrix4x4f projection;
        // No view matrix is applied, so the planes describe a camera at the origin, in the middle
        // of the boxes spread over -200 to 200.
        projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 150.0f);
        Plane planes[kPlaneCount];
        ExtractProjectionPlanes(projection, planes);
        parameters.SetCullingPlanes(planes, kPlaneCount);
        // Bit 4 alone is clear, so the mask leaves out layer 4 of the layers 0 to 31 that nodes
        // are given.
        parameters.cullingMask = 0xFFFFFFEFu;
        parameters.layerCullDistances[3] = 50.0f;
        parameters.layerCullMode = kLayerCullSpherical;
        // Taken only after the loop has filled both vectors, since a push_back that grows one
        // would leave these pointers dangling.
        parameters.nodeSources[kDynamicNodes] = CullingNodeArrays{bounds.data(), nodes.data(), kNodes};
    }
};

Scene& GetScene()
{
    static Scene s_Scene;
    return s_Scene;
}

void BM_SceneCulling(benchmark::State& state)
{
    CreateJobSystem(int(state.range(0)));
    Scene& scene = GetScene();
    {
        // The inner block destroys the results before DestroyJobSystem runs.
        CullResults results;
        results.parameters = scene.parameters;
        for (auto _ : state)
        {
            results.AllocateVisibleLists();
            JobFenceGroupHolder group;
            ScheduleSceneCullingJobs(group, results.sceneCullFence, results, results.parameters);
            // The wait has to come before the size is read and before group leaves scope, as the
            // jobs fill these results on other threads.
            WaitForJobFence(results.sceneCullFence);
            benchmark::DoNotOptimize(results.visibleIndices[kDynamicNodes].size());
        }
    }
    DestroyJobSystem();
}
// Real time is what counts here: the main thread's CPU time would miss work done on the workers.
BENCHMARK(BM_SceneCulling)->Arg(1)->Arg(7)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SceneCullingReferencePlainLoop(benchmark::State& state)
{
    Scene& scene = GetScene();
    const SceneCullingParameters& parameters = scene.parameters;
    // Sized for the case where every node is visible, so count, which never exceeds i, cannot run
    // past the end.
    std::vector<int> visible(kNodes);
    for (auto _ : state)
    {
        int count = 0;
        for (int i = 0; i < kNodes; ++i)
        {
            const SceneNode& node = scene.nodes[size_t(i)];
            const AABB& box = scene.bounds[size_t(i)];
            // The tests short-circuit: a node rejected by layer skips the plane test, and one
            // outside the planes skips the distance test.
            if (IsLayerAndLODVisible(parameters, node) &&
                IntersectAABBPackedPlanes(box, parameters.packedPlanes, parameters.planeCount) &&
                IsLayerDistanceVisible(parameters, node.layer, box))
                visible[size_t(count++)] = i;
        }
        benchmark::DoNotOptimize(count);
        benchmark::DoNotOptimize(visible.data());
    }
}
BENCHMARK(BM_SceneCullingReferencePlainLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
