/*
 * Times the engine's lighting routines beside hand-written loops that read the same input, so the
 * two timings of a pair can be compared. The sphere, ranked-object and caster scenes are
 * function-local statics, built on first use and shared by an engine case and its reference, while
 * the halos and draw items are rebuilt before each case's loop. Cases that take a worker count
 * create the job system before their loop and destroy it afterwards, so no workers carry over to
 * the next case. Set-up stays outside the loop over state, which is the timed part, and
 * DoNotOptimize keeps the compiler from dropping results nobody reads.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/Math/Intersection.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/GfxDevice/ClippingPlanes.h"
#include "Runtime/Lighting/ForwardLights.h"
#include "Runtime/Lighting/HaloManager.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/ShadowMaps.h"
#include "Runtime/Lighting/SphericalHarmonicsLight.h"

// The lighting's per-frame loops against plain loops of the same work in the
// same run: local-light culling of 10,000 spheres (the argument is the worker
// count), the forward light choice of 5,000 objects with 8 ranked lights, and
// the geometry of 1,000 halos; the shadow caster culling of 100,000 nodes for
// one directional light (the argument is the worker count) and the caster
// draw sort of 50,000 items.

namespace
{
constexpr int kSpheres = 10000;
constexpr int kObjects = 5000;
// Both forward light cases step through a flat pair array in strides of this size, and the
// reference loop's split into 2, 4 and 2 lights is written for exactly eight, so a new value needs
// that split and its fade indices reworked.
constexpr int kLightsPerObject = 8;
constexpr int kHalos = 1000;
constexpr int kCasterNodes = 100000;
constexpr int kCasterItems = 50000;

struct Spheres
{
    // The centre is in x, y and z and the radius in w, which is how the reference loop unpacks it.
    std::vector<Vector4f> spheres;
    Plane planes[4] = {Plane(Vector3f(1, 0, 0), 20.0f), Plane(Vector3f(-1, 0, 0), 20.0f),
        Plane(Vector3f(0, 1, 0), 30.0f), Plane(Vector3f(0, 0, -1), 10.0f)};
    Spheres()
    {
        // The fixed seed gives the same spheres on every run of one build, so timings from
        // separate runs stay comparable.
        std::mt19937 random(92);
        std::uniform_real_distribution<float> position(-100.0f, 100.0f), radius(0.1f, 10.0f);
        for (int i = 0; i < kSpheres; ++i)
            spheres.push_back(Vector4f(position(random), position(random), position(random), radius(random)));
    }
};

Spheres& GetSpheres()
{
    // The library may call a benchmark function several times while it settles on an iteration
    // count; the static keeps the 10,000 spheres from being rebuilt on each call.
    static Spheres s_Spheres;
    return s_Spheres;
}

void BM_LocalLightCulling(benchmark::State& state)
{
    CreateJobSystem(int(state.range(0)));
    Spheres& data = GetSpheres();
    for (auto _ : state)
    {
        LocalLightCullOutput out;
        CullLocalLightSpheresInJobs(data.planes, 4, data.spheres.data(), kSpheres, out);
        benchmark::DoNotOptimize(out.visible.size());
    }
    DestroyJobSystem();
}
// Wall-clock time is what counts here: the CPU time of the calling thread would leave out what the
// workers do.
BENCHMARK(BM_LocalLightCulling)->Arg(1)->Arg(7)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LocalLightCullingReferencePlainLoop(benchmark::State& state)
{
    Spheres& data = GetSpheres();
    for (auto _ : state)
    {
        // New vectors in each pass make their growth part of the timed work, just as the engine
        // case starts each pass with a new output object.
        std::vector<int> visible, nearby;
        std::vector<float> fades;
        for (int i = 0; i < kSpheres; ++i)
        {
            const Vector4f& s = data.spheres[size_t(i)];
            // The distance is compared with the radius and then with twice the radius. For a
            // radius of 4, a distance of 3 is visible, 5 is nearby with a fade of 1 - (5 - 4) / 4
            // = 0.75, and 8 or more is dropped. The fade thus runs from 1 at one radius down
            // towards 0 at two.
            const float d = MinOutsideDistancePlanes(Vector3f(s.x, s.y, s.z), data.planes, 4);
            if (d < s.w)
                visible.push_back(i);
            else if (d < 2.0f * s.w)
            {
                // Both vectors grow together, so fades[n] belongs to the light in nearby[n].
                nearby.push_back(i);
                fades.push_back(1.0f - (d - s.w) / s.w);
            }
        }
        benchmark::DoNotOptimize(visible.size());
        benchmark::DoNotOptimize(fades.data());
    }
}
BENCHMARK(BM_LocalLightCullingReferencePlainLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Eight point lights ranked per object with falling ratings.
struct RankedObjects
{
    VisibleLights lights;
    std::vector<SharedLightData*> data;
    // One flat array for all objects: the pairs of object o start at o * kLightsPerObject, so
    // object 3 owns entries 24 to 31.
    std::vector<ObjectLightPair> pairs;
    RankedObjects()
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> rating(0.1f, 10.0f);
        for (int l = 0; l < kLightsPerObject; ++l)
        {
            // The records in the light list hold raw pointers to these objects, which stay
            // allocated for the rest of the program because the static scene uses them until the
            // end.
            SharedLightData* light = KEMRA_NEW(SharedLightData, kMemRenderer)();
            light->Precalc();
            data.push_back(light);
            VisibleLight record{};
            record.lightData = light;
            record.type = kLightPoint;
            record.cullingMask = 0xFFFFFFFFu;
            record.fade = 1.0f;
            lights.Add(record);
        }
        for (int o = 0; o < kObjects; ++o)
        {
            std::vector<float> ratings;
            for (int l = 0; l < kLightsPerObject; ++l)
                ratings.push_back(rating(random));
            // Ratings must fall from the first pair to the last, since the reference loop picks
            // lights by position alone and its fades subtract later ratings from earlier ones.
            // Light indices are handed out after the sort, so light 0 has the highest rating for
            // every object.
            std::sort(ratings.begin(), ratings.end(), std::greater<float>());
            for (int l = 0; l < kLightsPerObject; ++l)
                pairs.push_back(ObjectLightPair{l, ratings[size_t(l)]});
        }
    }
};

RankedObjects& GetRankedObjects()
{
    static RankedObjects s_Objects;
    return s_Objects;
}

void BM_BuildForwardLights(benchmark::State& state)
{
    RankedObjects& objects = GetRankedObjects();
    ForwardLightsSettings settings;
    // Two pixel lights match the reference loop, whose first fade is taken at index 1, the last of
    // those two.
    settings.pixelLightCount = 2;
    SphericalHarmonicsL2 ambient;
    // The settings keep only a pointer, so the ambient harmonics must outlive the loop. Zero
    // matches the SetZero with which the reference starts each object.
    ambient.SetZero();
    settings.ambient = &ambient;
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // One block serves all objects and passes, so its construction is not timed.
    ForwardLightsBlock block;
    for (auto _ : state)
        for (int o = 0; o < kObjects; ++o)
        {
            BuildForwardLights(block, objects.pairs.data() + size_t(o) * kLightsPerObject, kLightsPerObject,
                objects.lights, 0, false, bounds, settings);
            benchmark::DoNotOptimize(block.vertexLightCount);
        }
}
BENCHMARK(BM_BuildForwardLights)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same choices for auto point lights without a main light, written out:
// the first two per pixel, the next four per vertex, the last two into the
// harmonics, and the fades of the second and of the sixth.
void BM_BuildForwardLightsReferenceNaiveLoop(benchmark::State& state)
{
    RankedObjects& objects = GetRankedObjects();
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    std::vector<const VisibleLight*> chosen;
    SphericalHarmonicsL2 sh;
    for (auto _ : state)
        for (int o = 0; o < kObjects; ++o)
        {
            chosen.clear();
            sh.SetZero();
            const ObjectLightPair* ranked = objects.pairs.data() + size_t(o) * kLightsPerObject;
            for (int i = 0; i < kLightsPerObject; ++i)
            {
                const VisibleLight& light = objects.lights.lights[size_t(ranked[i].lightIndex)];
                // Positions 0 to 5 are the two pixel and four vertex lights, for which a pointer
                // is enough; positions 6 and 7 fall through and are added to the harmonics.
                if (i < 6)
                {
                    chosen.push_back(&light);
                    continue;
                }
                const SharedLightData& data = LightDataOf(light);
                LightSHRecord record;
                record.type = data.m_Type;
                record.position = data.GetWorldPosition();
                record.forward = data.GetForwardAxis();
                record.range = data.m_Range;
                record.linearColor = data.m_ColorLinear;
                AddLightToSH(bounds.m_Center, bounds.m_Extent, record, sh, 1.0f);
            }
            // Both fades the engine keeps: the last pixel light's and the last
            // vertex light's, each only between close ratings and clamped.
            const auto fadeAt = [ranked](int p) {
                // Needs a neighbour on both sides, so p may run from 1 to 6. A gap of 1000 or more
                // between the neighbours gives no fade at all.
                if (ranked[p - 1].importance - ranked[p + 1].importance >= 1000.0f)
                    return 1.0f;
                // Measures how far the light at p stands above the next one, relative to the gap
                // between its two neighbours. Ratings of 9, 6 and 5 give (6 - 5) / (9 - 5 +
                // 0.001), about 0.25. The 0.001 keeps the divisor above zero when all three
                // ratings are equal, and the fade is then 0.
                return std::clamp((ranked[p].importance - ranked[p + 1].importance) /
                        (ranked[p - 1].importance - ranked[p + 1].importance + 0.001f),
                    0.0f, 1.0f);
            };
            const float pixelFade = fadeAt(1);
            const float vertexFade = fadeAt(5);
            benchmark::DoNotOptimize(pixelFade);
            benchmark::DoNotOptimize(vertexFade);
            benchmark::DoNotOptimize(chosen.data());
        }
}
BENCHMARK(BM_BuildForwardLightsReferenceNaiveLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

std::vector<HaloManager::Halo> MakeHalos()
{
    std::vector<HaloManager::Halo> halos(kHalos);
    for (int i = 0; i < kHalos; ++i)
    {
        // Lays the halos out in 25 rows of 40, with depths from -10 to -16 and sizes from 1 to 5.
        // The cycles of 7 and 5 share no factor, so all 35 pairs of depth and size occur.
        halos[size_t(i)].position = Vector3f(float(i % 40), float(i / 40), -10.0f - float(i % 7));
        halos[size_t(i)].size = 1.0f + float(i % 5);
        halos[size_t(i)].color = ColorRGBA32(200, 100, 50, 255);
    }
    return halos;
}

void BM_HaloGeometry(benchmark::State& state)
{
    const std::vector<HaloManager::Halo> halos = MakeHalos();
    // Allocated once before the loop; each pass overwrites the same vertices, so only the geometry
    // is timed.
    std::vector<HaloVertex> vertices(size_t(kHalos) * HaloManager::kVerticesPerHalo);
    for (auto _ : state)
    {
        HaloGeometryJob(halos.data(), kHalos, false, vertices.data());
        benchmark::DoNotOptimize(vertices.data());
    }
}
BENCHMARK(BM_HaloGeometry)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_HaloGeometryReferenceNaiveLoop(benchmark::State& state)
{
    const std::vector<HaloManager::Halo> halos = MakeHalos();
    std::vector<HaloVertex> vertices(size_t(kHalos) * HaloManager::kVerticesPerHalo);
    for (auto _ : state)
    {
        // The pointer restarts at the front in each pass and moves on by 21 vertices per halo: one
        // centre, nine pairs of centre and outline point, and two closing centres. It is never
        // checked against the end, so kVerticesPerHalo must not be less than that.
        HaloVertex* v = vertices.data();
        for (const HaloManager::Halo& halo : halos)
        {
            const float x = halo.position.x, y = halo.position.y, z = halo.position.z, r = halo.size;
            ColorRGBA32 c = halo.color;
            if (z > -2.0f * r)
            {
                // Scales the colour down in fixed point as the halo gets closer than twice its
                // size. Size 4 at z = -6 gives 255 * 0.5 = 127.5, rounded to 128, so k is 129 and
                // a red of 200 becomes 200 * 129 / 256 = 100. The added 1 makes k 256 at exactly
                // twice the size, which leaves the colour unchanged and so avoids a jump at the
                // limit.
                const int k = int(std::lround(255.0f * (-z / r - 1.0f))) + 1;
                c = ColorRGBA32(uint8_t(c.r * k / 256), uint8_t(c.g * k / 256), uint8_t(c.b * k / 256), uint8_t(c.a * k / 256));
            }
            // The centre's depth is moved a third of the size towards zero, so a halo of size 3 at
            // z = -10 has its centre at about -9 and its rim at -10.
            const HaloVertex centre{x, y, z + 0.333f * r, c, 0.5f, 0.5f};
            // Each row holds an x and y offset and a texture coordinate. The ninth row repeats the
            // first to close the ring around the square.
            const float outline[9][4] = {{-r, 0, 0, 0.5f}, {-r, -r, 0, 0}, {0, -r, 0.5f, 0}, {r, -r, 1, 0}, {r, 0, 1, 0.5f},
                {r, r, 1, 1}, {0, r, 0.5f, 1}, {-r, r, 0, 1}, {-r, 0, 0, 0.5f}};
            *v++ = centre;
            for (const auto& p : outline)
            {
                *v++ = centre;
                *v++ = HaloVertex{x + p[0], y + p[1], z, c, p[2], p[3]};
            }
            *v++ = centre;
            *v++ = centre;
        }
        benchmark::DoNotOptimize(vertices.data());
    }
}
BENCHMARK(BM_HaloGeometryReferenceNaiveLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The least a renderer needs in order to stand in a scene node: culling asks for its shadow
// casting flag, and nothing here is ever drawn, so the overrides are empty or return zero.
class CasterRenderer : public BaseRenderer
{
public:
    explicit CasterRenderer(int castShadows) : BaseRenderer(kRendererMesh) { SetCastShadows(castShadows); }
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
    void UpdateTransformInfo() override {}
};

// 100,000 boxes around a camera at (0, 6, -30) looking along +z with a shadow
// distance of 40; every seventh renderer casts no shadow, every eleventh node
// sits on a layer the light does not see.
struct CasterScene
{
    // Two renderers stand in for all nodes. The nodes keep their addresses, so the scene must stay
    // where it was built, which the static in GetCasterScene ensures.
    CasterRenderer casting{1}, silent{0};
    std::vector<AABB> bounds;
    std::vector<SceneNode> nodes;
    SharedLightData* light = nullptr;
    CullResults results;
    // Filled at the end of the constructor for the reference loop, which tests these planes
    // directly.
    Plane planes[10];
    int planeCount = 0;

    CasterScene()
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> position(-60.0f, 60.0f), extent(0.1f, 2.0f);
        for (int i = 0; i < kCasterNodes; ++i)
        {
            bounds.push_back(AABB(Vector3f(position(random), position(random) * 0.2f, position(random)),
                Vector3f(extent(random), extent(random), extent(random))));
            // Node 0 and the other multiples of 7 are silent, and multiples of 11 are on layer 7,
            // the one bit cleared in the light's mask. Of the 100,000 nodes 77,922 pass both tests
            // and are left for the planes to decide.
            CasterRenderer* renderer = i % 7 == 0 ? &silent : &casting;
            nodes.push_back(SceneNode{renderer, i % 11 == 0 ? 7 : 0, -1, 0, 0, 0, 0, 0, 0});
        }
        light = KEMRA_NEW(SharedLightData, kMemRenderer)();
        light->m_Type = kLightDirectional;
        light->m_CullingMask.m_Bits = ~(1u << 7);
        light->m_LocalToWorld.SetTR(Vector3f(0, 10, 0), Quaternionf(0.408218f, 0.234570f, -0.109382f, 0.875426f));
        Matrix4x4f::InvertGeneral3D(light->m_LocalToWorld, light->m_WorldToLocal);

        // Stores raw pointers into both vectors, so this has to follow the loop that fills them,
        // and neither may grow later.
        results.parameters.nodeSources[kStaticNodes] = CullingNodeArrays{bounds.data(), nodes.data(), kCasterNodes};
        results.parameters.cullingMask = 0xFFFFFFFFu;
        ShadowCullData& cull = results.shadowCullData;
        Matrix4x4f flip, translate, projection;
        // The product applies from right to left: move the camera to the origin, flip z, then
        // project. A point at (0, 6, -20) becomes (0, 0, 10) and then (0, 0, -10), as the
        // projection looks along negative z while the camera here looks along positive z.
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        translate.SetTranslate(-Vector3f(0, 6, -30));
        projection.SetPerspective(60.0f, 1.5f, 0.3f, 200.0f);
        cull.cameraWorldToClip = projection * flip * translate;
        cull.shadowCullWorldToClip = cull.cameraWorldToClip;
        Matrix4x4f::InvertFull(cull.shadowCullWorldToClip, cull.shadowCullClipToWorld);
        cull.position = Vector3f(0, 6, -30);
        cull.viewDirection = Vector3f(0, 0, 1);
        cull.nearPlane = 0.3f;
        cull.farPlane = 200.0f;
        cull.shadowDistance = 40.0f;
        cull.shadowDistanceRatio = 40.0f / 200.0f;
        cull.fieldOfView = 60.0f;
        cull.aspect = 1.5f;
        cull.viewWidth = 1024.0f;
        cull.viewHeight = 768.0f;
        // Comes after the matrices, distances and view values are set, because it works from what
        // the structure holds at that moment.
        SetupShadowCullPlanes(cull);
        results.hasShadowCullData = true;
        VisibleLight record{};
        record.type = kLightDirectional;
        record.lightData = light;
        results.visibleLights.lights.push_back(record);
        // The visible light points at an element of this vector, so the address is taken only
        // after the element is in place. Adding another shadowed light later could move the
        // storage and leave that pointer dangling.
        results.visibleLights.shadowedLights.reserve(1);
        results.visibleLights.shadowedLights.push_back(ShadowedLight());
        results.visibleLights.lights[0].shadowedLight = &results.visibleLights.shadowedLights[0];

        const bool skip[6] = {};
        planeCount = CalculateShadowCasterCullingPlanes(false, cull.shadowCullPlanes, cull.shadowCullClipToWorld,
            cull.position, 1.0f, cull.shadowDistanceRatio, kLightDirectional, light->GetForwardAxis(), planes, skip);
    }
};

CasterScene& GetCasterScene()
{
    static CasterScene s_Scene;
    return s_Scene;
}

void BM_ShadowCasterCulling(benchmark::State& state)
{
    CreateJobSystem(int(state.range(0)));
    CasterScene& scene = GetCasterScene();
    ShadowedLight& shadowed = scene.results.visibleLights.shadowedLights[0];
    for (auto _ : state)
    {
        ScheduleShadowCasterCulling(scene.results);
        // The jobs write the counts and index arrays, so nothing may be read or freed before the
        // fence is done.
        WaitForJobFence(shadowed.cullFence);
        benchmark::DoNotOptimize(shadowed.casterCounts[kStaticNodes]);
        // Iterates by reference so that the null reaches the stored pointer. Each pass must give
        // its arrays back, otherwise the next schedule would lose the old allocations; the
        // reference loop pays for one allocation and one free per pass as well.
        for (int*& indices : shadowed.casterIndices)
        {
            if (indices != nullptr)
                KEMRA_FREE(kMemTempJobAlloc, indices);
            indices = nullptr;
        }
        shadowed.casterCullingScheduled = false;
    }
    DestroyJobSystem();
}
BENCHMARK(BM_ShadowCasterCulling)->Arg(1)->Arg(7)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ShadowCasterCullingReferencePlainLoop(benchmark::State& state)
{
    CasterScene& scene = GetCasterScene();
    const uint32_t layers = scene.light->m_CullingMask.m_Bits;
    for (auto _ : state)
    {
        // Sized for the case in which every node is kept, so the loop can write without a bounds
        // check.
        int* indices = static_cast<int*>(KEMRA_MALLOC(kMemTempJobAlloc, sizeof(int) * size_t(kCasterNodes)));
        int kept = 0;
        for (int i = 0; i < kCasterNodes; ++i)
        {
            const SceneNode& node = scene.nodes[size_t(i)];
            // The cheap flag and layer tests come first, and the short circuit spares rejected
            // nodes the plane test. The shift requires a layer below 32.
            if (node.renderer != nullptr && node.renderer->GetCastShadows() != 0 &&
                (layers & (1u << uint32_t(node.layer))) != 0 &&
                IntersectAABBPlanes(scene.bounds[size_t(i)], scene.planes, scene.planeCount))
                indices[kept++] = i;
        }
        benchmark::DoNotOptimize(kept);
        benchmark::DoNotOptimize(indices);
        KEMRA_FREE(kMemTempJobAlloc, indices);
    }
}
BENCHMARK(BM_ShadowCasterCullingReferencePlainLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

std::vector<ShadowDrawItem> MakeDrawItems()
{
    std::mt19937 random(7);
    std::vector<ShadowDrawItem> items(kCasterItems);
    // The first two words are random keys of 0 to 16383 and 0 to 39, which leaves plenty of
    // repeats in each. The third is the item's own index, so no two items are identical.
    for (size_t i = 0; i < items.size(); ++i)
        items[i] = ShadowDrawItem{{uint32_t(random() & 0x3FFFu), uint32_t(random() % 40u), uint32_t(i), 0u}};
    return items;
}

void BM_ShadowCasterSort(benchmark::State& state)
{
    CreateJobSystem(int(state.range(0)));
    const std::vector<ShadowDrawItem> source = MakeDrawItems();
    std::vector<ShadowDrawItem> items(source.size());
    for (auto _ : state)
    {
        // Sorting works in place, so each pass must start from the unsorted source; otherwise all
        // passes after the first would time sorted input. The reference copies too, which adds the
        // same cost to both.
        std::copy(source.begin(), source.end(), items.begin());
        SortShadowDrawItems(items.data(), items.size());
        benchmark::DoNotOptimize(items.data());
    }
    DestroyJobSystem();
}
BENCHMARK(BM_ShadowCasterSort)->Arg(1)->Arg(7)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ShadowCasterSortReferenceStdSort(benchmark::State& state)
{
    const std::vector<ShadowDrawItem> source = MakeDrawItems();
    std::vector<ShadowDrawItem> items(source.size());
    for (auto _ : state)
    {
        std::copy(source.begin(), source.end(), items.begin());
        std::sort(items.begin(), items.end(), ShadowDrawItemLess);
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(BM_ShadowCasterSortReferenceStdSort)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
