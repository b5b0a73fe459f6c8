#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <vector>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Tests/Runtime/Graphics/TestShaderSource.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/Support/RecordingGfxDevice.h"

// The renderers' per-frame bounds work and a material's property write, each
// against the plainest code doing the same work in the same run:
// - UpdateRenderers: the update-list pass over 10,000 mesh renderers whose
//   transforms moved (each joins or refreshes its culling-scene node with its
//   new world box), against a naive loop that builds each world matrix from
//   position, rotation and scale arrays and takes the same local box's world
//   box from its 8 corners (and, for information, the same loop with the
//   centre-and-extent box transform).
// - WorldAABB: one renderer's UpdateTransformInfo with its matrix and local
//   box current, against transforming the box's 8 corners and taking their
//   minimum and maximum.
// - SetFloat: a built material that no one else holds, against
//   std::map<int, float> assignment.

namespace
{
constexpr int kRenderers = 10000;

// Its programs let the test shader's pass be supported.
RecordingGfxDevice& BenchDevice()
{
    static RecordingGfxDevice device{kGfxRendererNull};
    return device;
}

void StartOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    GetMemoryManager().ThreadInitialize();
    StartObjectModel();
    Tesslar::InitializeGlobalMaximumLOD();
    SetGfxDevice(&BenchDevice());
}

Vector3f PositionOf(int index, int frame)
{
    return Vector3f(float(index % 100) * 2.0f + 0.01f * float(frame), float(index / 100) * 2.0f, 0.25f * float(frame % 7));
}

Quaternionf RotationOf(int index)
{
    return EulerToQuaternion(Vector3f(0.0f, 0.001f * float(index), 0.0f));
}

// A unit cube, one sub-mesh.
Mesh& CubeMesh()
{
    static Mesh* mesh = [] {
        Mesh* made = static_cast<Mesh*>(CreateObjectFromClassID(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        made->Reset();
        made->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        std::vector<Vector3f> corners;
        for (int i = 0; i < 8; ++i)
            corners.push_back(Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
        made->SetVertices(corners.data(), uint32_t(corners.size()));
        const int32_t triangles[6] = {0, 1, 3, 0, 3, 2};
        made->SetTriangles(triangles, 6, 0);
        return made;
    }();
    return *mesh;
}

struct RendererField
{
    std::vector<Kemra::GameObject*> gameObjects;
    std::vector<MeshRenderer*> renderers;
    std::vector<Transform*> transforms;

    RendererField()
    {
        Mesh& mesh = CubeMesh();
        for (int i = 0; i < kRenderers; ++i)
        {
            Kemra::GameObject* gameObject = CreateGameObject("Bench", "Transform", "MeshFilter", "MeshRenderer");
            gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(&mesh);
            Transform* transform = gameObject->QueryComponent<Transform>();
            transform->SetLocalTRS(PositionOf(i, 0), RotationOf(i), Vector3f(1.0f, 2.0f, 1.0f));
            gameObjects.push_back(gameObject);
            renderers.push_back(gameObject->QueryComponent<MeshRenderer>());
            transforms.push_back(transform);
        }
        Renderer::UpdateRenderersInUpdateList(true);
    }
};

RendererField& Field()
{
    static RendererField field;
    return field;
}

void BM_UpdateRenderers(benchmark::State& state)
{
    StartOnce();
    RendererField& field = Field();
    int frame = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        ++frame;
        for (int i = 0; i < kRenderers; ++i)
        {
            field.transforms[size_t(i)]->SetLocalPosition(PositionOf(i, frame));
            field.renderers[size_t(i)]->SetInUpdateList(true);
        }
        state.ResumeTiming();
        Renderer::UpdateRenderersInUpdateList(true);
    }
    benchmark::DoNotOptimize(field.renderers[0]->GetWorldAABB());
    state.SetItemsProcessed(state.iterations() * kRenderers);
}
BENCHMARK(BM_UpdateRenderers)->Unit(benchmark::kMicrosecond);

// The box of `local` under `matrix` the naive way: its 8 corners moved, then
// their minimum and maximum.
AABB NaiveWorldBox(const AABB& local, const Matrix4x4f& matrix)
{
    Vector3f minimum(1e30f, 1e30f, 1e30f);
    Vector3f maximum(-1e30f, -1e30f, -1e30f);
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector3f point(local.m_Center.x + (corner & 1 ? local.m_Extent.x : -local.m_Extent.x),
            local.m_Center.y + (corner & 2 ? local.m_Extent.y : -local.m_Extent.y),
            local.m_Center.z + (corner & 4 ? local.m_Extent.z : -local.m_Extent.z));
        const Vector3f moved = matrix.MultiplyPoint3(point);
        for (int axis = 0; axis < 3; ++axis)
        {
            minimum[axis] = std::min(minimum[axis], moved[axis]);
            maximum[axis] = std::max(maximum[axis], moved[axis]);
        }
    }
    return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

// The same world boxes from position, rotation and scale arrays: each matrix
// built as a transform builds its own, each box the naive way (or, with
// `fastBox`, through the centre-and-extent form the renderers use).
void UpdateRenderersReference(benchmark::State& state, bool fastBox)
{
    StartOnce();
    std::vector<Vector3f> positions(kRenderers);
    std::vector<Quaternionf> rotations(kRenderers);
    std::vector<Vector3f> scales(kRenderers, Vector3f(1.0f, 2.0f, 1.0f));
    std::vector<AABB> worldBoxes(kRenderers);
    for (int i = 0; i < kRenderers; ++i)
        rotations[size_t(i)] = RotationOf(i);
    const AABB local(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
    int frame = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        ++frame;
        for (int i = 0; i < kRenderers; ++i)
            positions[size_t(i)] = PositionOf(i, frame);
        state.ResumeTiming();
        for (int i = 0; i < kRenderers; ++i)
        {
            Matrix4x4f matrix;
            matrix.SetTRS(positions[size_t(i)], rotations[size_t(i)], scales[size_t(i)]);
            if (fastBox)
                TransformAABB(local, matrix, worldBoxes[size_t(i)]);
            else
                worldBoxes[size_t(i)] = NaiveWorldBox(local, matrix);
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(worldBoxes.data());
    state.SetItemsProcessed(state.iterations() * kRenderers);
}

void BM_UpdateRenderersReference(benchmark::State& state)
{
    UpdateRenderersReference(state, false);
}
BENCHMARK(BM_UpdateRenderersReference)->Unit(benchmark::kMicrosecond);

void BM_UpdateRenderersReferenceFastBox(benchmark::State& state)
{
    UpdateRenderersReference(state, true);
}
BENCHMARK(BM_UpdateRenderersReferenceFastBox)->Unit(benchmark::kMicrosecond);

void BM_WorldAABB(benchmark::State& state)
{
    StartOnce();
    RendererField& field = Field();
    MeshRenderer& renderer = *field.renderers[1234];
    // Matrix and local box current: the call transforms the box alone.
    (void)renderer.GetWorldAABB();
    for (auto _ : state)
    {
        renderer.UpdateTransformInfo();
        benchmark::DoNotOptimize(renderer.GetTransformInfo().worldAABB);
    }
}
BENCHMARK(BM_WorldAABB);

void BM_WorldAABBReference(benchmark::State& state)
{
    Matrix4x4f matrix;
    matrix.SetTRS(PositionOf(1234, 0), RotationOf(1234), Vector3f(1.0f, 2.0f, 1.0f));
    AABB local(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(local);
        AABB world = NaiveWorldBox(local, matrix);
        benchmark::DoNotOptimize(world);
    }
}
BENCHMARK(BM_WorldAABBReference);

void BM_SetFloat(benchmark::State& state)
{
    StartOnce();
    // The program's other benchmarks install devices of their own (or
    // none): the shader is parsed, and its material built, on this one.
    GfxDevice* previous = SetGfxDevice(&BenchDevice());
    static Shader* shader = NewTestShader();
    if (shader->GetParsedShader() == nullptr)
    {
        SetGfxDevice(previous);
        state.SkipWithError("the benchmark shader did not parse");
        return;
    }
    Material* material = Material::CreateMaterial(shader, 0);
    const int gloss = FastPropertyName::IDFromName("_Gloss");
    material->BuildProperties();
    float value = 0.0f;
    for (auto _ : state)
    {
        value += 0.25f;
        material->SetFloat(gloss, value);
    }
    benchmark::DoNotOptimize(material->GetFloat(gloss));
    DeleteObject(material);
    SetGfxDevice(previous);
}
BENCHMARK(BM_SetFloat);

void BM_SetFloatReference(benchmark::State& state)
{
    StartOnce();
    std::map<int, float> floats;
    // As many entries as the material's sheets hold.
    floats[FastPropertyName::IDFromName("_Color")] = 1.0f;
    floats[FastPropertyName::IDFromName("_MainTex")] = 1.0f;
    const int gloss = FastPropertyName::IDFromName("_Gloss");
    floats[gloss] = 0.5f;
    float value = 0.0f;
    for (auto _ : state)
    {
        value += 0.25f;
        floats[gloss] = value;
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(floats[gloss]);
}
BENCHMARK(BM_SetFloatReference);
} // namespace
