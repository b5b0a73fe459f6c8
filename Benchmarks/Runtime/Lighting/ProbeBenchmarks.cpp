/*
 * Times light-probe interpolation and reflection-probe blending against straightforward searches
 * over the same static scenes. ProbeGrid builds a lattice of probes, splits its cubes into
 * tetrahedra and hands both to the engine, while the brute-force case reads the same arrays
 * directly. BlendScene registers its probes, and the reference then reads the bounds and data back
 * from the registry. The interpolation cases both count frames from zero, so their points drift
 * alike. Each case adds its answers into a sum passed to DoNotOptimize, so the lookups cannot be
 * optimised away.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/ReflectionProbeRegistry.h"

// The probes' per-renderer lookups against plain loops of the same answers
// in the same run: light-probe interpolation of 10,000 slowly moving points
// that keep their tetrahedron hints, over 1,000 tetrahedra (a 5 x 5 x 8 grid
// of cubes split into five each), vs a brute-force barycentric test of every
// tetrahedron; and the reflection-probe blend of 10,000 renderers over 8
// probes vs a naive loop that collects the same overlaps and sorts them with
// std::sort.

namespace
{
constexpr int kPoints = 10000;
constexpr int kRenderers = 10000;
constexpr int kGrid[3] = {5, 5, 8};

// Adjacent cubes split mirrored, so their shared faces' diagonals agree.
const int32_t kEvenSplit[5][4] = {{1, 2, 4, 7}, {0, 1, 2, 4}, {3, 1, 2, 7}, {5, 1, 4, 7}, {6, 2, 4, 7}};
// A corner number holds x in bit 0, y in bit 1 and z in bit 2. The first row of each split is the
// inner tetrahedron, and the other four cut off one corner each. For example, the even cube cuts
// its high x face from corner 1 to 7; the odd neighbour sees those two points as its corners 0 and
// 6, which its own split also joins.
const int32_t kOddSplit[5][4] = {{0, 3, 5, 6}, {1, 0, 3, 5}, {2, 0, 3, 6}, {4, 0, 5, 6}, {7, 3, 5, 6}};

struct ProbeGrid
{
    std::vector<Vector3f> positions;
    std::vector<SphericalHarmonicsL2> sh;
    std::vector<std::array<int32_t, 4>> tetrahedra;
    LightProbes probes{kMemDefault};
    std::vector<Vector3f> points;
    // The last tetrahedron found for each point, or -1 before the first lookup. It lives in the
    // static grid, so it lasts from pass to pass.
    std::vector<int> hints;

    ProbeGrid()
    {
        const int nx = kGrid[0] + 1, ny = kGrid[1] + 1;
        // x runs fastest, then y, then z, in the order the loops below push the probes. With six
        // probes along x and y, (1, 2, 3) is 1 + 6 * (2 + 6 * 3) = 121.
        auto index = [&](int x, int y, int z) { return int32_t(x + nx * (y + ny * z)); };
        for (int z = 0; z <= kGrid[2]; ++z)
            for (int y = 0; y <= kGrid[1]; ++y)
                for (int x = 0; x <= kGrid[0]; ++x)
                {
                    positions.push_back(Vector3f(float(x), float(y), float(z)));
                    SphericalHarmonicsL2 probe;
                    probe.SetZero();
                    // The value is linear in position, so a correct interpolation returns x + y +
                    // z at the point itself: (1.5, 2, 0.25) gives 3.75 whichever tetrahedron holds
                    // it.
                    probe.sh[0] = float(x + y + z);
                    sh.push_back(probe);
                }
        for (int z = 0; z < kGrid[2]; ++z)
            for (int y = 0; y < kGrid[1]; ++y)
                for (int x = 0; x < kGrid[0]; ++x)
                {
                    int32_t corners[8];
                    for (int c = 0; c < 8; ++c)
                        corners[c] = index(x + (c & 1), y + ((c >> 1) & 1), z + ((c >> 2) & 1));
                    // The parity of x + y + z changes with every step along an axis, so cubes that
                    // share a face get opposite splits.
                    const auto& split = ((x + y + z) & 1) == 0 ? kEvenSplit : kOddSplit;
                    for (const auto& tetrahedron : split)
                        tetrahedra.push_back({corners[tetrahedron[0]], corners[tetrahedron[1]], corners[tetrahedron[2]],
                            corners[tetrahedron[3]]});
                }
        // The cast relies on an array of four int32_t having the same layout as the plain C array.
        probes.SetBakedData(positions.data(), sh.data(), int(positions.size()),
            reinterpret_cast<const int32_t(*)[4]>(tetrahedra.data()), int(tetrahedra.size()));
        std::mt19937 random(3);
        // Keeps points away from the border: x reaches at most 4.75, and the largest drift of 0.1
        // still leaves it inside the grid's 5, so the brute-force search has a tetrahedron to
        // find.
        std::uniform_real_distribution<float> unit(0.05f, 0.95f);
        for (int i = 0; i < kPoints; ++i)
            points.push_back(Vector3f(unit(random) * kGrid[0], unit(random) * kGrid[1], unit(random) * kGrid[2]));
        hints.assign(size_t(kPoints), -1);
    }

    // Each point drifts a little along x and back, as a moving object does.
    Vector3f Moved(size_t i, int frame) const
    {
        // A triangle wave of 20 frames: frame 3 gives 0.03, frame 10 the peak of 0.1, and frame 13
        // is back at 0.07.
        const float dx = 0.01f * float(frame % 20 < 10 ? frame % 20 : 20 - frame % 20);
        return Vector3f(points[i].x + dx, points[i].y, points[i].z);
    }
};

ProbeGrid& Grid()
{
    static ProbeGrid grid;
    return grid;
}

void BM_InterpolateSH(benchmark::State& state)
{
    ProbeGrid& grid = Grid();
    // The engine must report more cells than the 1,000 handed in. An error set before the loop
    // keeps the loop from running, so no timing is reported for a grid that failed to build.
    if (grid.probes.GetTetrahedraCount() <= int(grid.tetrahedra.size()))
        state.SkipWithError("the probe grid did not build its cells");
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        float sum = 0.0f;
        for (size_t i = 0; i < grid.points.size(); ++i)
        {
            float weights[4];
            SphericalHarmonicsL2 sh;
            // The hint from the previous pass is usually right or close, because a point moves by
            // only 0.01 per frame.
            grid.probes.InterpolateSH(grid.Moved(i, frame), 1.0f, grid.hints[i], weights, sh);
            sum += sh.sh[0];
        }
        benchmark::DoNotOptimize(sum);
    }
}

// Every tetrahedron tested in turn until one holds the point.
void BM_InterpolateSHReferenceBruteForce(benchmark::State& state)
{
    ProbeGrid& grid = Grid();
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        float sum = 0.0f;
        for (size_t i = 0; i < grid.points.size(); ++i)
        {
            const Vector3f p = grid.Moved(i, frame);
            for (const auto& t : grid.tetrahedra)
            {
                const Vector3f& a = grid.positions[size_t(t[0])];
                const Vector3f& b = grid.positions[size_t(t[1])];
                const Vector3f& c = grid.positions[size_t(t[2])];
                const Vector3f& d = grid.positions[size_t(t[3])];
                const Vector3f c0 = a - d, c1 = b - d, c2 = c - d, x = p - d;
                // Solves for the barycentric weights by Cramer's rule, relative to corner d.
                // Dividing by the determinant cancels its sign, so the order of a tetrahedron's
                // corners does not matter. The fourth weight is what the others leave of 1: at p =
                // d the first three are 0 and it is 1.
                const float det = Dot(c0, Cross(c1, c2));
                const float w0 = Dot(x, Cross(c1, c2)) / det, w1 = Dot(c0, Cross(x, c2)) / det,
                            w2 = Dot(c0, Cross(c1, x)) / det, w3 = 1.0f - w0 - w1 - w2;
                if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f || w3 < 0.0f)
                    continue;
                sum += w0 * grid.sh[size_t(t[0])].sh[0] + w1 * grid.sh[size_t(t[1])].sh[0] +
                    w2 * grid.sh[size_t(t[2])].sh[0] + w3 * grid.sh[size_t(t[3])].sh[0];
                // A point on a shared face fits more than one tetrahedron; stopping at the first
                // counts it once.
                break;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}

struct BlendScene
{
    ReflectionProbeRegistry registry;
    // Sized up front and never grown, so the records passed to AddProbe keep their addresses.
    std::vector<ReflectionProbeRecord> probes = std::vector<ReflectionProbeRecord>(8);
    std::vector<AABB> bounds;
    RendererReflectionProbeData sky;

    BlendScene()
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> place(-20.0f, 20.0f);
        for (size_t i = 0; i < probes.size(); ++i)
        {
            probes[i].position = Vector3f(place(random), 0.0f, place(random));
            probes[i].boxSize = Vector3f(16.0f, 16.0f, 16.0f);
            // Importances repeat as 0, 1, 2, so the ordering has to handle both different and
            // equal values.
            probes[i].importance = int(i % 3);
            registry.AddProbe(probes[i]);
        }
        registry.SetSkyReflection(nullptr, 1.0f);
        // Copied after the sky is set, so the fallback data given to each lookup reflects it.
        registry.CopySkyData(sky);
        for (int i = 0; i < kRenderers; ++i)
            bounds.push_back(AABB(Vector3f(place(random), place(random) * 0.1f, place(random)), Vector3f(1.0f, 1.0f, 1.0f)));
    }
};

BlendScene& Blend()
{
    static BlendScene scene;
    return scene;
}

void BM_GetRendererProbeBlend(benchmark::State& state)
{
    BlendScene& scene = Blend();
    for (auto _ : state)
    {
        float sum = 0.0f;
        RendererReflectionProbeData result;
        for (const AABB& box : scene.bounds)
        {
            scene.registry.GetRendererProbeBlend(1, nullptr, box, scene.sky, result);
            sum += result.blend;
        }
        benchmark::DoNotOptimize(sum);
    }
}

// The same overlaps gathered into a vector and sorted by std::sort with the same order.
void BM_GetRendererProbeBlendReferenceStdSort(benchmark::State& state)
{
    BlendScene& scene = Blend();
    const std::vector<AABB>& boxes = scene.registry.GetCubeProbeBounds();
    const std::vector<CubeProbeData>& data = scene.registry.GetCubeProbeData();
    struct Candidate
    {
        size_t index;
        float weight;
        int importance;
        float distance;
    };
    for (auto _ : state)
    {
        float sum = 0.0f;
        // Declared outside the renderer loop, so clearing it keeps its storage and only the first
        // few boxes of a pass allocate.
        std::vector<Candidate> candidates;
        for (const AABB& box : scene.bounds)
        {
            candidates.clear();
            for (size_t p = 0; p < boxes.size(); ++p)
            {
                const Vector3f low = Max(boxes[p].GetMin(), box.GetMin()), high = Min(boxes[p].GetMax(), box.GetMax());
                // Boxes that merely touch are kept, since only a negative overlap is rejected.
                // Their volume is 0, which the lower bound of 0.00001 below turns into a small
                // positive weight.
                if (high.x < low.x || high.y < low.y || high.z < low.z)
                    continue;
                const Vector3f d = boxes[p].m_Center - box.m_Center;
                candidates.push_back({p, std::max((high.x - low.x) * (high.y - low.y) * (high.z - low.z), 0.00001f),
                    data[p].importance, Dot(d, d)});
            }
            std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
                if (a.importance != b.importance)
                    return a.importance > b.importance;
                // Weights count as equal while their squared difference is at most 0.00001, a gap
                // of roughly 0.003. So 4 and 4.002 are ordered by distance, while 4 and 4.01 are
                // ordered by weight.
                const float difference = a.weight - b.weight;
                if (difference * difference > 0.00001f)
                    return a.weight > b.weight;
                return a.distance < b.distance;
            });
            // A renderer box is 2 units wide on each axis, so its volume is 8 and the division
            // gives the share of it inside the strongest probe: an overlap of 4 adds 0.5. A
            // renderer with no candidates adds nothing.
            if (!candidates.empty())
                sum += candidates[0].weight / 8.0f;
        }
        benchmark::DoNotOptimize(sum);
    }
}
}

BENCHMARK(BM_InterpolateSH)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InterpolateSHReferenceBruteForce)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetRendererProbeBlend)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetRendererProbeBlendReferenceStdSort)->Unit(benchmark::kMillisecond)->UseRealTime();
