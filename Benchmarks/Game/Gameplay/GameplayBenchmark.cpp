#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Game/Gameplay/AreaPolygon.h"
#include "Game/ScriptCalls.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/EventManager.h"
#include "ScriptAPI/core/Transform.h"
#include "Tests/Support/ScriptingWorld.h"

// The area test the run asks several times a frame, against a reference in
// the same run: AreaPolygon::Contains of 100,000 points on a 16-point
// polygon (its object moved and turned, so every point goes through the
// world-to-local transform), against a plain C++ even-odd loop over the
// same points in local space (target <= 3, scripts/bench_summary.py).
namespace
{
using KemraEngine::Vector2;
using KemraEngine::Vector3;

constexpr int kPolygonPoints = 16;
constexpr int kTestPoints = 100000;

struct AreaWorld
{
    AreaPolygon* area = nullptr;
    std::vector<Vector2> polygon;
    std::vector<Vector2> world;
    std::vector<Vector2> local;

    AreaWorld()
    {
        GetMemoryManager().ThreadInitialize();
        StartScriptingWorld("Game.dll", "bench_gameplay");
        SetWorldPlaying(true);
        KemraEngine::GameObject* object = KemraEngine::GameObject::New(covane::StringNew("Area"));
        auto* transform = static_cast<KemraEngine::Transform*>(object->get_transform());
        transform->set_position(Vector3(120.0f, 0.0f, -60.0f));
        transform->Rotate(0.0f, 90.0f, 0.0f);
        area = object->AddComponent<AreaPolygon>();
        area->points = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Vector2"), kPolygonPoints);
        auto* points = reinterpret_cast<Vector2*>(covane::ArrayElements(area->points));
        // A star: every other point pulled in, so edges slope every way.
        for (int i = 0; i < kPolygonPoints; ++i)
        {
            const float angle = 6.2831853f * static_cast<float>(i) / kPolygonPoints;
            const float radius = i % 2 == 0 ? 30.0f : 18.0f;
            points[i] = Vector2(radius * std::cos(angle), radius * std::sin(angle));
            polygon.push_back(points[i]);
        }
        for (int i = 0; i < kTestPoints; ++i)
        {
            const float x = static_cast<float>((i * 37) % 80) - 40.0f;
            const float z = static_cast<float>((i * 53) % 80) - 40.0f;
            local.push_back(Vector2(x, z));
            const Vector3 at = transform->TransformPoint(Vector3(x, 0.0f, z));
            world.push_back(Vector2(at.x, at.z));
        }
    }
};

AreaWorld& World()
{
    static AreaWorld world;
    return world;
}

void BM_AreaPolygonContains100000(benchmark::State& state)
{
    AreaWorld& world = World();
    int inside = 0;
    for (auto _ : state)
    {
        inside = 0;
        for (const Vector2& p : world.world)
            inside += world.area->Contains(p.x, p.y) ? 1 : 0;
        benchmark::DoNotOptimize(inside);
    }
    int reference = 0;
    for (const Vector2& p : world.local)
        reference += AreaPolygon::EvenOdd(world.polygon.data(), world.polygon.size(), p.x, p.y) ? 1 : 0;
    if (inside != reference)
        state.SkipWithError("the area and the plain loop disagree");
    state.SetItemsProcessed(int64_t(state.iterations()) * kTestPoints);
}
BENCHMARK(BM_AreaPolygonContains100000)->Unit(benchmark::kMillisecond);

// The even-odd rule over the same points already in local space, in plain C++.
void BM_AreaPolygonContains100000ReferencePlainLoop(benchmark::State& state)
{
    AreaWorld& world = World();
    const Vector2* polygon = world.polygon.data();
    const size_t count = world.polygon.size();
    for (auto _ : state)
    {
        int inside = 0;
        for (const Vector2& p : world.local)
        {
            bool odd = false;
            for (size_t i = 0, j = count - 1; i < count; j = i++)
                if (((polygon[i].y < p.y && p.y <= polygon[j].y) || (polygon[j].y < p.y && p.y <= polygon[i].y)) &&
                    (polygon[i].x <= p.x || polygon[j].x < p.x) &&
                    polygon[i].x + (p.y - polygon[i].y) / (polygon[j].y - polygon[i].y) * (polygon[j].x - polygon[i].x) <
                        p.x)
                    odd = !odd;
            inside += odd ? 1 : 0;
        }
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTestPoints);
}
BENCHMARK(BM_AreaPolygonContains100000ReferencePlainLoop)->Unit(benchmark::kMillisecond);
}
