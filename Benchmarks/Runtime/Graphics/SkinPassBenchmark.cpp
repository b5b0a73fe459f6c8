// The per-frame skinning pass: 100 skinned mesh renderers of 1,000 vertices
// (positions, normals and tangents, four bones each) skinned on the CPU by the
// pass, whose geometry jobs run on all the job workers, against the same
// renderers skinned one after the other, each job finished before the next
// starts (one worker busy at a time). Wanted: the speed-up (the reference's
// time over the pass's) near the worker count.
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/SkinnedMeshRenderer.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
constexpr int kRenderers = 100;
constexpr int kVertices = 1000;
constexpr int kBones = 4;

// Builds a new mesh on every call; World calls it once and shares the result among all renderers.
Mesh& SkinnedMesh()
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectFromClassID(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // With identity bind poses, the bones' own transforms alone decide where vertices move.
    std::vector<Matrix4x4f> poses(kBones, Matrix4x4f::Identity());
    mesh->SetBindPose(poses.data(), kBones);
    std::vector<BoneInfluence> skin(kVertices);
    std::vector<Vector3f> positions(kVertices), normals(kVertices, Vector3f(0, 0, 1));
    std::vector<Vector4f> tangents(kVertices, Vector4f(1, 0, 0, 1));
    for (int i = 0; i < kVertices; ++i)
    {
        // The weights add up to 1 and the indices wrap around, so every vertex blends all four
        // bones with a different one leading: vertex 6 uses bones 2, 3, 0, 1.
        skin[size_t(i)] = {{0.4f, 0.3f, 0.2f, 0.1f}, {i % kBones, (i + 1) % kBones, (i + 2) % kBones, (i + 3) % kBones}};
        positions[size_t(i)] = Vector3f(float(i % 40), float(i / 40), 0.0f);
    }
    mesh->SetSkin(skin.data(), kVertices);
    mesh->SetVertices(positions.data(), kVertices);
    mesh->SetNormals(normals.data(), kVertices);
    mesh->SetTangents(tangents.data(), kVertices);
    std::vector<int32_t> triangles;
    // Consecutive vertices form separate triangles. The last starts at vertex 996, giving 333
    // triangles and leaving vertex 999 unused.
    for (int i = 0; i + 2 < kVertices; i += 3)
        triangles.insert(triangles.end(), {i, i + 1, i + 2});
    mesh->SetTriangles(triangles.data(), uint32_t(triangles.size()), 0);
    return *mesh;
}

// Builds the scene on the first call and returns the same renderers afterwards. Whichever
// benchmark runs first pays for this before its loop, outside the timing.
std::vector<SkinnedMeshRenderer*>& World()
{
    static std::vector<SkinnedMeshRenderer*> renderers = [] {
        // Static because it stays installed as the global device after this setup returns.
        static RecordingGfxDevice device{kGfxRendererNull};
        GetMemoryManager().ThreadInitialize();
        StartObjectModel();
        // The job system and the device are in place before any mesh or renderer is created.
        CreateJobSystem();
        SetGfxDevice(&device);
        std::vector<SkinnedMeshRenderer*> made;
        Mesh& mesh = SkinnedMesh();
        for (int r = 0; r < kRenderers; ++r)
        {
            Kemra::GameObject* root = CreateGameObject("Skinned", "Transform", "SkinnedMeshRenderer");
            SkinnedMeshRenderer* renderer = root->QueryComponent<SkinnedMeshRenderer>();
            // Each renderer gets four bones of its own, spread along x and offset by its index in
            // y. Neither benchmark moves them, so every iteration skins the same poses.
            dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
            for (int b = 0; b < kBones; ++b)
            {
                Kemra::GameObject* bone = CreateGameObject("Bone", "Transform");
                bone->QueryTransform()->SetPosition(Vector3f(float(b), float(r), 0.0f));
                bones.push_back(PPtr<Transform>(bone->QueryTransform()));
            }
            renderer->SetBones(bones);
            renderer->SetMesh(&mesh);
            renderer->SetQuality(4);
            renderer->OnVisible();
            made.push_back(renderer);
        }
        return made;
    }();
    return renderers;
}

void BM_SkinPass(benchmark::State& state)
{
    // Called only for its setup: the pass is not handed the renderers but reports those it took
    // through the array.
    World();
    dynamic_array<SkinnedMeshRenderer*> skinned(kMemTempAlloc);
    for (auto _ : state)
    {
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(true, &skinned);
        // Waiting belongs to the timed work. Without it, an iteration could end with jobs still
        // running and leave their cost to the next one.
        for (SkinnedMeshRenderer* renderer : skinned)
            SkinnedMeshRenderer::FinishGeometryJob(*renderer);
    }
    // The number to hold the measured speed-up against.
    state.counters["workers"] = GetJobQueueThreadCount();
    // Should read 100. The item rate below assumes every renderer was skinned, so a smaller count
    // here means that rate is overstated.
    state.counters["renderers"] = double(skinned.size());
    state.SetItemsProcessed(state.iterations() * kRenderers * kVertices);
}
BENCHMARK(BM_SkinPass)->Unit(benchmark::kMicrosecond);

void BM_SkinPassOneAtATime(benchmark::State& state)
{
    std::vector<SkinnedMeshRenderer*>& renderers = World();
    for (auto _ : state)
    {
        for (SkinnedMeshRenderer* renderer : renderers)
        {
            // Finishing inside the same loop step is what keeps the renderers from overlapping; a
            // separate loop for the waits would let their jobs run side by side.
            SkinnedMeshRenderer::SkinImmediately(*renderer);
            SkinnedMeshRenderer::FinishGeometryJob(*renderer);
        }
    }
    // Counts vertices, 100,000 per iteration, as the pass does.
    state.SetItemsProcessed(state.iterations() * kRenderers * kVertices);
}
BENCHMARK(BM_SkinPassOneAtATime)->Unit(benchmark::kMicrosecond);
}
