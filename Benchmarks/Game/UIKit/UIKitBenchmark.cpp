#include <benchmark/benchmark.h>

#include <vector>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/BufferList.h"
#include "Game/UIKit/UIWidget.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Tests/Support/ScriptingWorld.h"

// The widget kit's per-frame costs against references in the same run:
// - a BufferList<Vector3> cleared and refilled with 4,096 points, beside a
//   std::vector cleared and refilled the same way (both warmed up, so that
//   neither allocates while measured);
// - UpdateGeometry with parentMoved on 1,000 one-quad widgets, beside a
//   plain loop of 4,000 MultiplyPoint3x4 (the points those quads move).
namespace
{
using KemraEngine::Vector3;

constexpr int kPoints = 4096;
constexpr int kWidgets = 1000;

// A widget of one unit quad.
struct BenchQuad : UIWidget
{
    static constexpr const char* kScriptTypeName = "BenchQuad";
    void Construct() { UIWidget::Construct(); }
    void OnFill(BufferList<Vector3>* verts, BufferList<KemraEngine::Vector2>* uvs, BufferList<KemraEngine::Color>* cols)
    {
        const Vector3 corners[] = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, -1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}};
        for (const Vector3& corner : corners)
        {
            verts->Add(corner);
            uvs->Add(KemraEngine::Vector2(corner.x, -corner.y));
            cols->Add(color);
        }
    }
};
constexpr covane::MethodDef kQuadMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &BenchQuad::Construct, covane::kMethodPublic),
    COVANE_METHOD(BenchQuad, OnFill, covane::kMethodPublic | covane::kMethodVirtual),
};
constexpr covane::ClassDef kQuad = covane::WithMethods(covane::DeclareClass("Game.dll", "", "BenchQuad", "UIWidget",
    covane::kTypePublic, sizeof(BenchQuad)), kQuadMethods);
COVANE_REGISTER_CLASS(BenchQuad, kQuad)

struct KitWorld
{
    std::vector<BenchQuad*> widgets;
    KemraEngine::Matrix4x4 worldToPanel;

    KitWorld()
    {
        GetMemoryManager().ThreadInitialize();
        StartScriptingWorld("Game.dll", "bench_uikit");
        SetWorldPlaying(true);
        ::Object* native = CreateObjectFromClassID(::Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
        auto* material = static_cast<KemraEngine::Object*>(ScriptingObjectFromNative(native));
        KemraEngine::GameObject* root = KemraEngine::GameObject::New(covane::StringNew("Root"));
        worldToPanel = KemraEngine::Matrix4x4::get_identity();
        for (int i = 0; i < kWidgets; ++i)
        {
            KemraEngine::GameObject* object = KemraEngine::GameObject::New(covane::StringNew("Quad"));
            auto* transform = static_cast<KemraEngine::Transform*>(object->get_transform());
            transform->set_parent(static_cast<KemraEngine::Transform*>(root->get_transform()));
            transform->set_localPosition(Vector3(static_cast<float>(i), 2.0f, 0.0f));
            transform->set_localScale(Vector3(20.0f, 10.0f, 1.0f));
            BenchQuad* quad = object->AddComponent<BenchQuad>();
            quad->set_material(material);
            // The first call fills; the measured ones only re-transform.
            quad->UpdateGeometry(worldToPanel, false);
            widgets.push_back(quad);
        }
    }
};

KitWorld& World()
{
    static KitWorld world;
    return world;
}

void BM_BufferListClearAndAdd4096(benchmark::State& state)
{
    World();
    BufferList<Vector3>* list = BufferList<Vector3>::New();
    for (int i = 0; i < kPoints; ++i)
        list->Add(Vector3(static_cast<float>(i), 1.0f, 2.0f));
    const uint64_t arrays = covane::ArraysCreatedForTests();
    for (auto _ : state)
    {
        list->Clear();
        for (int i = 0; i < kPoints; ++i)
            list->Add(Vector3(static_cast<float>(i), 1.0f, 2.0f));
        benchmark::DoNotOptimize(list->buffer);
        benchmark::ClobberMemory();
    }
    if (covane::ArraysCreatedForTests() != arrays)
        state.SkipWithError("the list allocated after its first round");
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_BufferListClearAndAdd4096);

void BM_BufferListClearAndAdd4096ReferenceVector(benchmark::State& state)
{
    std::vector<Vector3> points;
    points.reserve(kPoints);
    for (auto _ : state)
    {
        points.clear();
        for (int i = 0; i < kPoints; ++i)
            points.push_back(Vector3(static_cast<float>(i), 1.0f, 2.0f));
        benchmark::DoNotOptimize(points.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_BufferListClearAndAdd4096ReferenceVector);

void BM_UpdateGeometryParentMoved1000(benchmark::State& state)
{
    KitWorld& world = World();
    for (auto _ : state)
    {
        for (BenchQuad* quad : world.widgets)
            benchmark::DoNotOptimize(quad->UpdateGeometry(world.worldToPanel, true));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidgets);
}
BENCHMARK(BM_UpdateGeometryParentMoved1000);

void BM_UpdateGeometryParentMoved1000ReferenceMultiplyPoint(benchmark::State& state)
{
    KitWorld& world = World();
    std::vector<Vector3> points(4 * kWidgets, Vector3(0.5f, -0.5f, 0.0f));
    std::vector<Vector3> moved(4 * kWidgets);
    const KemraEngine::Matrix4x4 matrix = world.worldToPanel;
    for (auto _ : state)
    {
        for (size_t i = 0; i < points.size(); ++i)
            moved[i] = matrix.MultiplyPoint3x4(points[i]);
        benchmark::DoNotOptimize(moved.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidgets);
}
BENCHMARK(BM_UpdateGeometryParentMoved1000ReferenceMultiplyPoint);
}
