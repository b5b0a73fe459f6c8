// Billboard generation of 10,000 rotated particles against a naive loop
// (sine, cosine and four matrix-vector corners, the same bytes written), and
// the distance sort of 50,000 particles against std::sort of the same pairs
// followed by the same permutation.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/Rand.h"

namespace
{
const size_t kBillboards = 10000;
const size_t kSorted = 50000;

// A world-to-camera matrix that maps z to -z - 10. The camera's own place, z = -10, maps to 0, and
// particles at z from 0 to 10 land at -10 to -20, in front of a camera that looks down its
// negative z axis.
Matrix4x4f CameraAtMinusTen()
{
    Matrix4x4f m = Matrix4x4f::Identity();
    m.Get(2, 2) = -1.0f;
    m.Get(2, 3) = -10.0f;
    return m;
}

// Spreads the particles over a box, x and y from -5 to 5 and z from 0 to 10, with rotations up to
// a full turn in radians. The seed is fixed, so equal counts give equal particles.
void Fill(ParticleArrays& particles, size_t count)
{
    particles.Resize(count);
    Rand rand(99);
    for (size_t i = 0; i < count; ++i)
    {
        particles.position[i] = Vector3f(rand.Random01() * 10.0f - 5.0f, rand.Random01() * 10.0f - 5.0f,
            rand.Random01() * 10.0f);
        particles.velocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.rotation[i] = rand.Random01() * 6.2831853f;
        particles.size[i] = 0.5f;
        particles.color[i] = ColorRGBA32(255, 128, 64, 255);
        particles.agePercent[i] = rand.Random01() * 100.0f;
        particles.randomSeed[i] = rand.Get();
    }
}

// The job holds pointers to the rig's own particles, colors and sizes, so a copied or moved rig
// would still point into the old one. It is therefore kept as a function static and handed out by
// reference.
struct BillboardRig
{
    BillboardRig()
    {
        Fill(particles, kBillboards);
        colors.resize(kBillboards);
        sizes.resize(kBillboards);
        // Four corners per particle: particle i owns vertices 4i to 4i + 3.
        vertices.resize(4 * kBillboards);
        job.particles = &particles;
        job.settings = ParticleRendererSettings();
        job.context = ParticleGeometryContext();
        job.context.worldToCamera = CameraAtMinusTen();
        job.context.systemMatrix = Matrix4x4f::Identity();
        job.context.localAlignment = Matrix4x4f::Identity();
        job.context.sizeClampBMax = 10.0f;
        job.context.systemScale = Vector3f(1.0f, 1.0f, 1.0f);
        job.context.tilesX = 1;
        job.context.tilesY = 1;
        // Taken after the resize calls, since a later resize could move the storage and leave
        // these pointers dangling.
        job.temp.color = colors.data();
        job.temp.size = sizes.data();
        job.temp.count = kBillboards;
        // Runs last, when the settings, matrices and buffers it is given are in place. The naive
        // loop reads its matrix, normal, sizes and colors from this same rig, so both benchmarks
        // start from equal inputs.
        ParticleSystemRenderer::PrepareGeometryFrame(job);
    }
    ParticleSystemParticles particles;
    ParticleRenderJobData job;
    std::vector<ColorRGBA32> colors;
    std::vector<float> sizes;
    std::vector<ParticleBillboardVertex> vertices;
};

BillboardRig& GetBillboards()
{
    static BillboardRig rig;
    return rig;
}

void BM_GenerateVertices(benchmark::State& state)
{
    BillboardRig& rig = GetBillboards();
    for (auto _ : state)
    {
        ParticleSystemRenderer::GenerateVertices(
            rig.job.context, rig.job.settings, rig.particles, rig.job.temp, rig.vertices.data());
        benchmark::DoNotOptimize(rig.vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBillboards));
}
BENCHMARK(BM_GenerateVertices);

void BM_GenerateVerticesNaiveReference(benchmark::State& state)
{
    BillboardRig& rig = GetBillboards();
    const Matrix4x4f& cameraToWorld = rig.job.context.cameraToWorld;
    const Vector3f normal = rig.job.context.normalFacing;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kBillboards; ++i)
        {
            const float c = std::cos(rig.particles.rotation[i]);
            const float s = std::sin(rig.particles.rotation[i]);
            const float h = 0.5f * rig.sizes[i];
            const Vector3f p = rig.particles.position[i];
            const Vector3f local[4] = {{-h, h, 0.0f}, {h, h, 0.0f}, {h, -h, 0.0f}, {-h, -h, 0.0f}};
            const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
            for (int k = 0; k < 4; ++k)
            {
                // A plain 2D rotation. At a quarter turn c is 0 and s is 1, so the corner (-h, h)
                // goes to (-h, -h).
                const Vector3f turned(c * local[k].x - s * local[k].y, s * local[k].x + c * local[k].y, 0.0f);
                ParticleBillboardVertex& v = rig.vertices[4 * i + size_t(k)];
                // The corner is turned in the camera's plane first, then taken to world axes, and
                // the particle's position is added last.
                v.position = p + cameraToWorld.MultiplyVector3(turned);
                v.normal = normal;
                v.color = rig.colors[i];
                v.u = uv[k][0];
                v.v = uv[k][1];
                v.tangent[0] = uv[k][0];
                v.tangent[1] = uv[k][1];
                v.tangent[2] = 0.0f;
                v.tangent[3] = 0.0f;
            }
        }
        benchmark::DoNotOptimize(rig.vertices.data());
        // With the line above, makes the vertex writes count as observed, so the compiler cannot
        // drop them.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBillboards));
}
BENCHMARK(BM_GenerateVerticesNaiveReference);

// Holds the unsorted particles, which the benchmarks only copy from, and the inverse of the camera
// matrix.
struct SortRig
{
    SortRig()
    {
        Fill(original, kSorted);
        cameraToWorld = Matrix4x4f::Identity();
        Matrix4x4f::InvertGeneral3D(CameraAtMinusTen(), cameraToWorld);
    }
    ParticleArrays original;
    Matrix4x4f cameraToWorld;
};

SortRig& GetSortRig()
{
    static SortRig rig;
    return rig;
}

void BM_SortParticles(benchmark::State& state)
{
    SortRig& rig = GetSortRig();
    ParticleArrays particles;
    particles.Resize(kSorted);
    for (auto _ : state)
    {
        state.PauseTiming();
        // Sorting works in place, so without a new copy each later iteration would be given
        // particles already in order. The copy is made with the clock stopped.
        particles.CopyFrom(rig.original, 0, false, false);
        state.ResumeTiming();
        ParticleSystemRenderer::SortParticles(particles, kParticleSortDistance, CameraAtMinusTen(), rig.cameraToWorld);
        benchmark::DoNotOptimize(particles.position.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSorted));
}
BENCHMARK(BM_SortParticles);

void BM_SortParticlesStdSortReference(benchmark::State& state)
{
    SortRig& rig = GetSortRig();
    ParticleArrays particles;
    particles.Resize(kSorted);
    // Sorting key and index moves 8 bytes per element; the particle arrays are touched only once
    // the order is known.
    struct Pair
    {
        float key;
        uint32_t index;
    };
    // Allocated before the loop, so the timed part reuses the same memory.
    std::vector<Pair> pairs(kSorted);
    std::vector<uint8_t> done(kSorted);
    const Matrix4x4f worldToCamera = CameraAtMinusTen();
    for (auto _ : state)
    {
        state.PauseTiming();
        particles.CopyFrom(rig.original, 0, false, false);
        state.ResumeTiming();
        // For this camera d is (0, 0, -1) and the camera's position is (0, 0, -10), which makes w
        // -10.
        const Vector3f d(worldToCamera[2], worldToCamera[6], worldToCamera[10]);
        const float w = -Dot(d, rig.cameraToWorld.GetPosition());
        // The key is the depth along d, here -z - 10: a particle at z = 4 gets -14. The minimum
        // keeps keys below zero, so particles at or behind the camera would all share the same
        // tiny negative key.
        for (size_t i = 0; i < kSorted; ++i)
            pairs[i] = Pair{std::min(Dot(d, particles.position[i]) + w, -1.0f / 8388608.0f), uint32_t(i)};
        // Ascending order puts the most negative key, and so the farthest particle, first.
        // Particles with equal keys may come out in any order.
        std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.key < b.key; });
        std::fill(done.begin(), done.end(), 0);
        // Applies the order in place, one cycle at a time. For particles A, B, C and indices 2, 0,
        // 1, the walk from slot 0 swaps 0 with 2 (C, B, A) and then 2 with 1 (C, A, B). Slots
        // already placed are marked done, so a later start does not walk their cycle again.
        for (size_t start = 0; start < kSorted; ++start)
        {
            if (done[start])
                continue;
            size_t j = start;
            for (;;)
            {
                done[j] = 1;
                const size_t k = pairs[j].index;
                // The cycle has closed: the earlier swaps have already brought the right particle
                // to slot j. A particle that is in place from the start ends here at once, without
                // a swap.
                if (k == start)
                    break;
                particles.Swap(j, k);
                j = k;
            }
        }
        benchmark::DoNotOptimize(particles.position.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSorted));
}
BENCHMARK(BM_SortParticlesStdSortReference);
}
