// The scene queries on a world of 1,000 static unit boxes: the nearest-hit
// Raycast (the engine's filter, the kit's broadphase and exact tests) against
// Bullet's own rayTest with ClosestRayResultCallback on the same world and
// rays; and IntersectSegments over 1,000 short segments against 1,000
// Raycast calls on the same segments, each hit written as the same record.
// Each pair finds the same hits.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include "Benchmarks/Runtime/Physics/PhysicsBenchmarkSupport.h"

using namespace physicsbench;

namespace
{
constexpr int kBoxes = 1000;
constexpr int kRays = 64;

// A 10 x 10 x 10 lattice of boxes 3 m apart.
void MakeLattice(World& world)
{
    for (int i = 0; i < kBoxes; ++i)
        world.Make(Vector3f((float)(i % 10) * 3.0f, (float)(i / 10 % 10) * 3.0f, (float)(i / 100) * 3.0f), Vector3f(1, 1, 1));
}

// Rays along +z through the lattice's columns, from in front of it.
Ray RayOf(int index)
{
    return Ray{Vector3f((float)(index % 10) * 3.0f + 0.1f, (float)(index / 10 % 10) * 3.0f - 0.2f, -5.0f), Vector3f(0.0f, 0.0f, 1.0f)};
}

// Short segments (0.8 m) around the lattice, half of them crossing a box face.
dynamic_array<SegmentRecord> MakeSegments()
{
    dynamic_array<SegmentRecord> segments(kMemTempAlloc);
    for (int i = 0; i < kBoxes; ++i)
    {
        const Vector3f centre((float)(i % 10) * 3.0f, (float)(i / 10 % 10) * 3.0f, (float)(i / 100) * 3.0f);
        const Vector3f start = centre + Vector3f(0.1f, 0.1f, (i % 2 == 0) ? -0.9f : -1.9f);
        segments.push_back(SegmentRecord{0, start, start + Vector3f(0.0f, 0.0f, 0.8f), 0});
    }
    return segments;
}

void BM_Raycast1000Boxes(benchmark::State& state)
{
    EnsureStarted();
    World world;
    MakeLattice(world);
    PhysicsQuery& query = GetPhysicsManager().GetQuery();
    int hits = 0, index = 0;
    for (auto _ : state)
    {
        RaycastHit hit;
        hits += query.Raycast(RayOf(index++ % kRays), 100.0f, hit, -1, 0);
    }
    state.counters["hits"] = benchmark::Counter((double)hits / (double)state.iterations());
}
BENCHMARK(BM_Raycast1000Boxes);

void BM_BulletRayTest1000Boxes(benchmark::State& state)
{
    EnsureStarted();
    World world;
    MakeLattice(world);
    btDiscreteDynamicsWorld& bullet = *gPhysicsScene->getWorld();
    int hits = 0, index = 0;
    for (auto _ : state)
    {
        const Ray ray = RayOf(index++ % kRays);
        const btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
        const btVector3 to = from + btVector3(ray.direction.x, ray.direction.y, ray.direction.z) * 100.0f;
        btCollisionWorld::ClosestRayResultCallback callback(from, to);
        bullet.rayTest(from, to, callback);
        hits += callback.hasHit();
    }
    state.counters["hits"] = benchmark::Counter((double)hits / (double)state.iterations());
}
BENCHMARK(BM_BulletRayTest1000Boxes);

void BM_IntersectSegments1000(benchmark::State& state)
{
    EnsureStarted();
    World world;
    MakeLattice(world);
    const dynamic_array<SegmentRecord> segments = MakeSegments();
    dynamic_array<SegmentHit> hits(kMemTempAlloc);
    hits.reserve(segments.size());
    PhysicsQuery& query = GetPhysicsManager().GetQuery();
    int found = 0;
    for (auto _ : state)
        found = query.IntersectSegments(segments, hits, -1, false, kBoxes, 0, false);
    state.counters["hits"] = found;
}
BENCHMARK(BM_IntersectSegments1000);

void BM_Raycast1000Segments(benchmark::State& state)
{
    EnsureStarted();
    World world;
    MakeLattice(world);
    const dynamic_array<SegmentRecord> segments = MakeSegments();
    dynamic_array<SegmentHit> hits(kMemTempAlloc);
    hits.reserve(segments.size());
    PhysicsQuery& query = GetPhysicsManager().GetQuery();
    int found = 0;
    for (auto _ : state)
    {
        // Each hit is written as IntersectSegments writes it.
        size_t written = 0;
        for (size_t s = 0; s < segments.size(); ++s)
        {
            const SegmentRecord& segment = segments[s];
            const Vector3f delta = segment.m_End - segment.m_Start;
            const float length = Magnitude(delta);
            RaycastHit hit;
            if (!query.Raycast(Ray{segment.m_Start, delta / length}, length, hit, -1, 0))
                continue;
            SegmentHit& out = hits.data()[written++];
            out.segmentIndex = (int32_t)s;
            out.point = hit.point;
            out.normal = hit.normal;
            out.colliderInstanceID = hit.collider->GetInstanceID();
            const Rigidbody* body = hit.collider->GetRigidbody();
            out.bodyInstanceID = body != nullptr ? body->GetInstanceID() : hit.collider->GetInstanceID();
        }
        benchmark::DoNotOptimize(hits.data());
        benchmark::ClobberMemory();
        found = (int)written;
    }
    state.counters["hits"] = found;
}
BENCHMARK(BM_Raycast1000Segments);
}
