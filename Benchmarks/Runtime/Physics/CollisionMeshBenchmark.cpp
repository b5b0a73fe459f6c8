// Collision meshes: WeldVertices on 65,536 incoming vertices (16,384
// distinct positions, each four times) against a weld of the same positions
// through std::unordered_map; and CreateCookedMesh of a 10,000-triangle grid
// (extraction, weld, cooking and reading back) against building the same
// btBvhTriangleMeshShape from the same arrays directly.
#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <cstring>
#include <unordered_map>

#include "Benchmarks/Runtime/Physics/PhysicsBenchmarkSupport.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Physics/MeshCooking.h"
#include "Runtime/Physics/WeldVertices.h"

using namespace physicsbench;

namespace
{
constexpr uint32_t kDistinct = 16384;
constexpr uint32_t kIncoming = 65536;
constexpr int kGridColumns = 100;
constexpr int kGridRows = 50;

// 7919 is odd and so shares no factor with 16384: each run of 16,384 indices visits every p once
// in scattered order, and the copies of a position lie 16,384 apart. For i = 1, p is 7919, giving
// (27.75, 30.5, 0.25). The x and y parts alone already tell all values of p apart.
dynamic_array<Vector3f> RepeatedPositions()
{
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    positions.resize_uninitialized(kIncoming);
    for (uint32_t i = 0; i < kIncoming; ++i)
    {
        const uint32_t p = (i * 7919u) % kDistinct;
        positions[i] = Vector3f((float)(p % 128) * 0.25f, (float)(p / 128) * 0.5f, (float)(p % 7) * 0.125f);
    }
    return positions;
}

// The largest index is 65535, the last that 16 bits can hold, so kIncoming cannot grow without a
// wider type.
dynamic_array<uint16_t> IdentityIndices()
{
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(kIncoming);
    for (uint32_t i = 0; i < kIncoming; ++i)
        indices[i] = (uint16_t)i;
    return indices;
}

// Equality is by bit pattern and not by float comparison: 0.0 and -0.0 would count as different
// positions. The generated positions contain no negative values.
struct PositionKey
{
    uint32_t bits[3];
    bool operator==(const PositionKey& other) const { return std::memcmp(bits, other.bits, sizeof(bits)) == 0; }
};

struct PositionHash
{
    size_t operator()(const PositionKey& key) const
    {
        return std::hash<uint64_t>()(((uint64_t)key.bits[0] << 32) ^ ((uint64_t)key.bits[1] << 16) ^ key.bits[2]);
    }
};

// Times `weld` on fresh copies of the same vertices and indices.
template<class Weld>
void RunWeld(benchmark::State& state, Weld weld)
{
    const dynamic_array<Vector3f> source = RepeatedPositions();
    const dynamic_array<uint16_t> sourceIndices = IdentityIndices();
    size_t kept = 0;
    for (auto _ : state)
    {
        // The weld changes both arrays in place, so every iteration needs fresh copies. Both
        // benchmarks pay for the copying within the measured time.
        dynamic_array<Vector3f> vertices(source);
        dynamic_array<uint16_t> indices(sourceIndices);
        weld(vertices, indices);
        // Reported so that the two welds can be checked against each other; 16,384 means that
        // every duplicate was merged.
        kept = vertices.size();
        benchmark::DoNotOptimize(indices.data());
    }
    state.counters["kept"] = (double)kept;
}

void BM_WeldVertices(benchmark::State& state)
{
    RunWeld(state, [](dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices) {
        // Left empty, so positions are the only vertex data handed to the weld.
        dynamic_array<WeldAttributes> attributes;
        dynamic_array<uint16_t> remap;
        WeldVertices(vertices, attributes, indices, remap);
    });
}
BENCHMARK(BM_WeldVertices);

void BM_WeldVerticesReferenceUnorderedMap(benchmark::State& state)
{
    RunWeld(state, [](dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices) {
        dynamic_array<uint16_t> remap(kMemTempAlloc);
        remap.resize_uninitialized(vertices.size());
        std::unordered_map<PositionKey, uint16_t, PositionHash> seen;
        uint32_t next = 0;
        for (size_t j = 0; j < vertices.size(); ++j)
        {
            PositionKey key;
            std::memcpy(key.bits, &vertices[j], sizeof(key.bits));
            // If the position is already known, emplace keeps the stored index and `next` is not
            // used up. The first occurrence therefore decides the new index.
            const auto inserted = seen.emplace(key, (uint16_t)next);
            // Compacting in place works because `next` never exceeds j, so no vertex is
            // overwritten before it has been read.
            if (inserted.second)
                vertices[next++] = vertices[j];
            remap[j] = inserted.first->second;
        }
        vertices.resize_uninitialized(next);
        for (uint16_t& index : indices)
            index = remap[index];
    });
}
BENCHMARK(BM_WeldVerticesReferenceUnorderedMap);

// A flat grid of 100 x 50 quads: 10,000 triangles over 5,151 vertices.
void FillGrid(dynamic_array<Vector3f>& vertices, dynamic_array<int32_t>& indices)
{
    // The inclusive bounds give 101 x 51 points, one more than the quads in each direction.
    // Heights vary from 0 to 0.04, so neighbouring triangles are not all in one plane.
    for (int r = 0; r <= kGridRows; ++r)
        for (int c = 0; c <= kGridColumns; ++c)
            vertices.push_back(Vector3f((float)c, 0.01f * (float)((r * c) % 5), (float)r));
    for (int r = 0; r < kGridRows; ++r)
        for (int c = 0; c < kGridColumns; ++c)
        {
            // Corner a and the point b one row further on. For r = 1 and c = 2, a is 103 and b is
            // 204, giving the triangles (103, 204, 104) and (104, 204, 205).
            const int a = r * (kGridColumns + 1) + c;
            const int b = a + kGridColumns + 1;
            for (int index : {a, b, a + 1, a + 1, b, b + 1})
                indices.push_back(index);
        }
}

void BM_CreateCookedMesh10000Triangles(benchmark::State& state)
{
    EnsureStarted();
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<int32_t> indices(kMemTempAlloc);
    FillGrid(vertices, indices);
    Mesh* mesh = static_cast<Mesh*>(CreateObjectFromClassID(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetVertices(vertices.data(), (uint32_t)vertices.size());
    mesh->SetTriangles(indices.data(), (uint32_t)indices.size(), 0);
    const Matrix4x4f identity = Matrix4x4f::Identity();
    for (auto _ : state)
    {
        void* kit = CreateCookedMesh(*mesh, kCookedTriangleMesh, identity, 0);
        benchmark::DoNotOptimize(kit);
        // Creation can yield null, in which case there is nothing to release. Otherwise the mesh
        // is freed in every iteration, so memory does not pile up; the release is timed as well.
        // The cast matches the triangle mesh kind requested above.
        if (kit != nullptr)
            static_cast<physx::PxTriangleMesh*>(kit)->release();
    }
    DeleteObject(mesh);
}
BENCHMARK(BM_CreateCookedMesh10000Triangles);

void BM_BulletBvhMesh10000Triangles(benchmark::State& state)
{
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<int32_t> wide(kMemTempAlloc);
    FillGrid(vertices, wide);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    // Narrowed to match PHY_SHORT below. The highest index is 5150, so nothing is lost.
    for (int32_t index : wide)
        indices.push_back((uint16_t)index);
    for (auto _ : state)
    {
        // Bullet's array object refers to the vertices and indices without copying them, so both
        // must outlive the shape.
        btTriangleIndexVertexArray arrays;
        arrays.addIndexedMesh(physx::PxDescribeTriangles(reinterpret_cast<const physx::PxVec3*>(vertices.data()),
                                  (physx::PxU32)vertices.size(), indices.data(), (physx::PxU32)indices.size() / 3),
            PHY_SHORT);
        // Constructing the shape also builds its bounding volume tree, which is the main work
        // measured here; the flag selects quantised bounds.
        btBvhTriangleMeshShape shape(&arrays, true);
        benchmark::DoNotOptimize(&shape);
    }
}
BENCHMARK(BM_BulletBvhMesh10000Triangles);
}
