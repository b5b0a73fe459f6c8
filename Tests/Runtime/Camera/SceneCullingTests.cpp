/*
 * Tests scene culling from the filters for single nodes up to a camera's whole frame. Jobs filter
 * nodes by layer, distance, LOD and planes into lists of visible indices; a partition turns these
 * into visible-node records and collects the entries that want callbacks or have type hooks.
 * CullScenePostProcess carries a frame through to those callbacks and the per-object light lists.
 * CullResults holds the state the stages share, including pointers into the scene's arrays, so the
 * scene stays locked while jobs run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "Runtime/Camera/CullingScene.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/JobRange.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/ClippingPlanes.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Tests/Runtime/Camera/TestRenderer.h"

namespace
{
// The planes of a camera at the origin looking down -z: fov 60, aspect 1,
// 0.3 to 100.
void LookDownMinusZ(SceneCullingParameters& parameters)
{
    // The planes are taken from the projection alone, so they are in camera space; with the camera
    // at the origin and unrotated that is also world space.
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    Plane planes[kPlaneCount];
    ExtractProjectionPlanes(projection, planes);
    parameters.SetCullingPlanes(planes, kPlaneCount);
    // Through the camera (at the origin), facing the way of the far plane.
    parameters.layerFarCullPlane = Plane(planes[kPlaneFar].normal, 0.0f);
}

// The fields after the layer are neutral: LOD mask 0, no will-render flag and no pending removal.
// A test then switches on just what it needs.
SceneNode NodeOn(int layer, BaseRenderer* renderer)
{
    return SceneNode{renderer, layer, -1, 0, 0, 0, 0, 0, 0};
}

// The extent reaches from the centre to a face, so the default of 0.5 makes a cube with edges of
// 1.
AABB Box(float x, float y, float z, float extent = 0.5f)
{
    return AABB(Vector3f(x, y, z), Vector3f(extent, extent, extent));
}

// The job system with two workers for the culling jobs of this program.
class JobSystemEnvironment : public testing::Environment
{
public:
    void SetUp() override { CreateJobSystem(2); }
    void TearDown() override { DestroyJobSystem(); }
};
// Registered during static initialisation, before the tests are run, so the workers exist for the
// first test. GoogleTest takes ownership of the environment and deletes it.
testing::Environment* const s_Jobs = testing::AddGlobalTestEnvironment(new JobSystemEnvironment());

// A scene of the test's own and a camera's results over it.
class SceneCullingTests : public testing::Test
{
protected:
    void SetUp() override
    {
        GetCullingScene();   // registers the engine's visibility hook
        m_Camera = CreateGameObject("Camera stand-in", "Transform");
        LookDownMinusZ(m_Results.parameters);
    }
    void TearDown() override
    {
        // Running jobs read the scene's arrays and write into the results, so they must finish
        // before the fixture's members are destroyed.
        m_Results.WaitForJobs();
        // Tests hand over the address of a local hooks struct, which must not stay registered for
        // the next test.
        SetSceneCullingHooks(nullptr);
        DestroyObjectImmediate(m_Camera, false);
    }

    // Places the renderer before it joins, and stores the handle in it because the scene is
    // addressed by handle. Each renderer is a separate allocation, so the returned reference and
    // the pointer in the scene node stay valid while the vector grows.
    TestRenderer& Add(const Vector3f& center, int layer = 0, int type = kRendererMesh)
    {
        m_Renderers.push_back(std::make_unique<TestRenderer>(type, layer));
        TestRenderer& renderer = *m_Renderers.back();
        renderer.Place(center, Vector3f(0.5f, 0.5f, 0.5f));
        renderer.sceneHandle = m_Scene.AddRenderer(renderer);
        return renderer;
    }

    // The sources are raw array pointers with a count, so Cull calls this each time to pick up
    // nodes added since the last cull.
    void PointAtScene() { m_Results.SetSceneSources(m_Scene); }

    void Cull()
    {
        PointAtScene();
        CullScenePostProcess(m_Results, *m_Camera);
    }

    // Keeps the order of the records, and a renderer destroyed during the cull would appear here
    // as null.
    std::vector<BaseRenderer*> VisibleRenderers() const
    {
        std::vector<BaseRenderer*> out;
        for (const VisibleNode& node : m_Results.visibleNodes)
            out.push_back(node.renderer);
        return out;
    }

    CullingScene m_Scene;
    CullResults m_Results;
    std::vector<std::unique_ptr<TestRenderer>> m_Renderers;
    // Any object stands for the camera: culling only passes it on.
    Kemra::GameObject* m_Camera = nullptr;
};
}

TEST(SceneNodeTests, LayersDistancesAndLODDecideBeforeAnyPlane)
{
    TestRenderer renderer;
    SceneCullingParameters parameters;
    LookDownMinusZ(parameters);
    parameters.cameraPosition = Vector3f(0, 0, 0);
    // Clears bit 5, so layer 5 is the one layer the camera does not draw.
    parameters.cullingMask = ~(1u << 5);
    // Layer 3 alone gets a limit; the other layers keep 0, which means no limit.
    parameters.layerCullDistances[3] = 10.0f;
    // Group 0 shows no level and group 1 shows the level of bit 0. In group 1 a node with mask
    // 0x01 shares that bit and passes, while one with 0x02 does not.
    const uint8_t visibleLevels[] = {0, 0x01};
    parameters.lodData.visibleMasks = visibleLevels;
    parameters.lodData.groupCount = 2;
    struct Row
    {
        const char* what;
        SceneNode node;
        int mode;
        AABB box;
        bool visible;
    };
    SceneNode pending = NodeOn(0, &renderer);
    pending.pendingRemoval = 1;
    SceneNode shownLevel = NodeOn(0, &renderer);
    shownLevel.lodGroupIndex = 1;
    shownLevel.lodMask = 0x01;
    SceneNode hiddenLevel = shownLevel;
    hiddenLevel.lodMask = 0x02;
    // The boxes at depth 9 and 11 have a half size of 0.5, so each lies wholly on one side of the
    // limit of 10. The rows hold whether a check looks at the centre or at the whole box.
    const Row rows[] = {
        {"layer outside the mask", NodeOn(5, &renderer), kLayerCullNone, Box(0, 0, -5), false},
        {"layer in the mask", NodeOn(4, &renderer), kLayerCullNone, Box(0, 0, -5), true},
        {"no renderer", NodeOn(0, nullptr), kLayerCullNone, Box(0, 0, -5), false},
        {"pending removal", pending, kLayerCullNone, Box(0, 0, -5), false},
        {"distance 0 never culls, spherical", NodeOn(4, &renderer), kLayerCullSpherical, Box(0, 0, -90), true},
        {"within the layer's sphere", NodeOn(3, &renderer), kLayerCullSpherical, Box(0, 0, -9), true},
        {"beyond the layer's sphere", NodeOn(3, &renderer), kLayerCullSpherical, Box(0, 0, -11), false},
        {"beyond the layer's far plane", NodeOn(3, &renderer), kLayerCullPlanar, Box(0, 0, -11), false},
        {"within the layer's far plane", NodeOn(3, &renderer), kLayerCullPlanar, Box(0, 0, -9), true},
        {"unknown mode never culls", NodeOn(3, &renderer), 7, Box(0, 0, -11), true},
        {"LOD mask 0", NodeOn(0, &renderer), kLayerCullNone, Box(0, 0, -5), true},
        {"a shown LOD level", shownLevel, kLayerCullNone, Box(0, 0, -5), true},
        {"a hidden LOD level", hiddenLevel, kLayerCullNone, Box(0, 0, -5), false},
    };
    for (const Row& row : rows)
    {
        parameters.layerCullMode = row.mode;
        // The filter gets one node and the index list {0}, and returns how many indices it kept,
        // so the result is 1 or 0.
        int index = 0;
        EXPECT_EQ(row.visible ? 1 : 0, FilterNodesByLayerAndDistance(parameters, &row.node, &row.box, &index, 1))
            << row.what;
    }
    // The planes themselves: behind the camera and beside the frustum fail.
    const AABB boxes[] = {Box(0, 0, -5), Box(0, 0, 5), Box(50, 0, -5), Box(0, 0, -150)};
    int indices[] = {0, 1, 2, 3};
    // Index 0 alone survives. The second box is behind the camera, the third has x = 50 where the
    // frustum's half width is 5 x tan 30, about 2.9, and the fourth lies past the far plane at
    // 100. Kept indices are packed at the front of the list.
    ASSERT_EQ(1, CullObjectsWithPlanes(parameters, boxes, indices, 4));
    EXPECT_EQ(0, indices[0]);
}

TEST(SceneNodeTests, ShadowCastersNeedCastingRenderersOnCasterLayersWithinDistance)
{
    TestRenderer casting;
    TestRenderer notCasting;
    notCasting.SetCastShadows(0);
    TestRenderer lightmapped;
    lightmapped.SetLightmapIndex(2);
    float distances[32] = {};
    // A limit for layer 3 alone; with 0 on layer 0, the casting box at depth 50 is still visible.
    distances[3] = 10.0f;
    ShadowCasterCullingData data;
    // Layer 5 is taken out of the caster mask, so even a casting renderer on it is refused.
    data.casterLayerMask = ~(1u << 5);
    data.layerCullDistances = distances;
    data.farPlane = Plane(0, 0, 1, 0);   // through the camera at the origin, looking down -z
    const struct
    {
        const char* what;
        BaseRenderer* renderer;
        int layer;
        bool excludeLightmapped;
        bool spherical;
        AABB box;
        bool visible;
    } rows[] = {
        {"casting", &casting, 0, false, false, Box(0, 0, -50), true},
        {"shadows off", &notCasting, 0, false, false, Box(0, 0, -5), false},
        {"lightmapped, kept", &lightmapped, 0, false, false, Box(0, 0, -5), true},
        {"lightmapped, excluded", &lightmapped, 0, true, false, Box(0, 0, -5), false},
        {"layer outside the caster mask", &casting, 5, false, false, Box(0, 0, -5), false},
        {"within the layer's far plane", &casting, 3, false, false, Box(0, 0, -9), true},
        {"beyond the layer's far plane", &casting, 3, false, false, Box(0, 0, -11), false},
        {"beyond the layer's sphere", &casting, 3, false, true, Box(8, 0, -8), false},
        {"within the layer's sphere", &casting, 3, false, true, Box(6, 0, -6), true},
    };
    for (const auto& row : rows)
    {
        data.excludeLightmapped = row.excludeLightmapped;
        // Sphere and plane differ away from the view axis. The box at (8, 0, -8) is just 8 deep
        // but 11.3 away, so the sphere of radius 10 drops it; the one at (6, 0, -6) is 8.5 away
        // and passes.
        data.sphericalDistances = row.spherical;
        EXPECT_EQ(row.visible, IsShadowCasterVisible(data, NodeOn(row.layer, row.renderer), row.box)) << row.what;
    }
}

TEST(SceneNodeTests, ShadowReceiversPassBySphereOrPlane)
{
    ShadowReceiverCullingData sphere;
    sphere.useSphere = true;
    sphere.sphereCenter = Vector3f(0, 0, 0);
    sphere.sphereRadius = 10.0f;
    // The box at x = 1 has a squared centre distance of 1, inside this 4, so the first check
    // covers the inner sphere.
    sphere.innerRadiusSquared = 4.0f;
    EXPECT_TRUE(IsShadowReceiverVisible(sphere, Box(1, 0, 0)));
    // The centre is outside the radius of 10, but the near face at 9.7 is inside, so the box
    // counts as touching the sphere. At x = 12 the near face is at 11.5 and the box fails.
    EXPECT_TRUE(IsShadowReceiverVisible(sphere, Box(10.2f, 0, 0)));
    EXPECT_FALSE(IsShadowReceiverVisible(sphere, Box(12, 0, 0)));
    // useSphere keeps its default here, which selects the test against the plane.
    ShadowReceiverCullingData plane;
    plane.shadowDistancePlane = Plane(0, 0, -1, 20);   // keeps z below 20
    // The plane's value at z = 19 is -19 + 20 = 1, so the box stays. At z = 21 it is -1, and even
    // the nearest face at 20.5 gives -0.5, so that box goes.
    EXPECT_TRUE(IsShadowReceiverVisible(plane, Box(0, 0, 19)));
    EXPECT_FALSE(IsShadowReceiverVisible(plane, Box(0, 0, 21)));
}

TEST_F(SceneCullingTests, SourcesWithoutNodesScheduleNothing)
{
    // No renderer was added, so the sources taken from the scene have no nodes.
    PointAtScene();
    JobFenceGroupHolder group;
    ScheduleSceneCullingJobs(group, m_Results.sceneCullFence, m_Results, m_Results.parameters);
    EXPECT_TRUE(m_Results.sceneCullFence.IsEmpty());
    for (const dynamic_array<int>& list : m_Results.visibleIndices)
        EXPECT_TRUE(list.empty());

    // Nor does the partition after them: it is done on return, last
    // frame's records gone, without a fence to wait for.
    m_Results.visibleNodes.resize_initialized(3, VisibleNode());
    m_Results.willRenderRecords.push_back(0);
    m_Results.sourceStarts[kNodeSourceCount] = 3;
    ScheduleCullScenePartitionJob(m_Results.partitionFence, m_Results, m_Results.sceneCullFence);
    EXPECT_TRUE(m_Results.partitionFence.IsEmpty());
    EXPECT_TRUE(m_Results.visibleNodes.empty());
    EXPECT_TRUE(m_Results.willRenderRecords.empty());
    EXPECT_EQ(0, m_Results.sourceStarts[kNodeSourceCount]);
}

namespace
{
// Atomic because the callback runs on several workers at once.
std::atomic<int> s_RangeCalls{0};
// Returns the count unchanged: it drops nothing, so the jobs' result can still be compared with
// the plain loop.
int CountRanges(void*, const SceneCullingParameters&, const AABB*, int*, int count)
{
    s_RangeCalls.fetch_add(1);
    return count;
}
}

// Random boxes around a camera: the jobs keep exactly the boxes a plain loop
// over the same tests keeps, in the same order, one job per range.
TEST_F(SceneCullingTests, JobsOverRandomBoxesEqualABruteForceLoop)
{
    constexpr int kBoxes = 50000;
    // The fixed seed gives the same boxes on each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 random(39);
    std::uniform_real_distribution<float> coordinate(-120.0f, 120.0f);
    std::uniform_real_distribution<float> extent(0.05f, 4.0f);
    std::uniform_int_distribution<int> layer(0, 31);
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    TestRenderer renderer;
    for (int i = 0; i < kBoxes; ++i)
    {
        // The nodes share one renderer, since the expected result depends on each node's layer and
        // box alone.
        nodes.push_back(NodeOn(layer(random), &renderer));
        const float e = extent(random);
        bounds.push_back(AABB(Vector3f(coordinate(random), coordinate(random), coordinate(random)), Vector3f(e, e, e)));
    }
    SceneCullingParameters& parameters = m_Results.parameters;
    // Bits 15 and 31 are clear, so nodes on these two layers must vanish, the highest layer
    // included.
    parameters.cullingMask = 0x7FFF7FFFu;
    parameters.cameraPosition = Vector3f(0, 0, 0);
    parameters.layerCullDistances[2] = 40.0f;
    parameters.layerCullDistances[6] = 60.0f;
    parameters.layerCullMode = kLayerCullSpherical;
    parameters.cullingCallback = CountRanges;
    // The jobs read the two vectors through these pointers, so both are complete by now and must
    // not change until the wait below.
    parameters.nodeSources[kDynamicNodes] = CullingNodeArrays{bounds.data(), nodes.data(), kBoxes};
    // The jobs write into these lists, so their storage is set up before anything is scheduled.
    m_Results.AllocateVisibleLists();

    s_RangeCalls = 0;
    JobFenceGroupHolder group;
    ScheduleSceneCullingJobs(group, m_Results.sceneCullFence, m_Results, parameters);
    WaitForJobFence(m_Results.sceneCullFence);
    // The callback runs once for each range, so the number of calls is the number of jobs.
    EXPECT_EQ(ComputeJobCount(kBoxes, kMinNodesPerCullingJob), s_RangeCalls.load());

    std::vector<int> expected;
    for (int i = 0; i < kBoxes; ++i)
    {
        const uint32_t bit = 1u << nodes[size_t(i)].layer;
        const float d = parameters.layerCullDistances[nodes[size_t(i)].layer];
        // A distance of 0 means no limit. Otherwise the centre's squared distance from the camera
        // at the origin is compared with the squared limit, such as 40 x 40 = 1600 on layer 2; the
        // box's extent plays no part.
        const bool inDistance = d == 0.0f || SqrMagnitude(bounds[size_t(i)].m_Center) <= d * d;
        if ((parameters.cullingMask & bit) && IntersectAABBPlanes(bounds[size_t(i)], parameters.cullingPlanes, 6) &&
            inDistance)
            expected.push_back(i);
    }
    const dynamic_array<int>& visible = m_Results.visibleIndices[kDynamicNodes];
    // Without this the comparison would also pass if both lists came out empty.
    ASSERT_GT(expected.size(), 100u);
    EXPECT_EQ(expected, std::vector<int>(visible.begin(), visible.end()));
}

namespace
{
std::vector<std::pair<int, int>> s_KindCalls;
// Notes one pair for each call with the number of renderers handed over. The type is fixed, as the
// test registers the function for meshes alone.
void RecordMeshKind(BaseRenderer* const*, int count, Object&)
{
    s_KindCalls.push_back({kRendererMesh, count});
}
}

TEST_F(SceneCullingTests, PostProcessFillsRecordsListsAndVisibility)
{
    TestRenderer& front = Add(Vector3f(0, 0, -5), 0, kRendererMesh);
    TestRenderer& behind = Add(Vector3f(0, 0, 5), 0, kRendererMesh);
    TestRenderer& skinned = Add(Vector3f(1, 0, -8), 0, kRendererSkinnedMesh);
    // Set by handle after joining, because the flag belongs to the scene node and not to the
    // renderer.
    m_Scene.SetWantsWillRender(skinned.sceneHandle, true);
    s_KindCalls.clear();
    GlobalCallbacks::Get().cullingKind[kRendererMesh].Register(&RecordMeshKind);
    // Moved after joining: the records carry the refreshed placement.
    front.Place(Vector3f(0, 1, -5), Vector3f(0.5f, 0.5f, 0.5f));
    Cull();
    // The hook tables are global, and the PrepareVisibleNodesTests assert that meshes and skinned
    // meshes start without hooks.
    GlobalCallbacks::Get().cullingKind[kRendererMesh].Unregister(&RecordMeshKind);

    // In node order: the renderer at z = 5 is behind the camera and leaves no gap in the records.
    EXPECT_EQ((std::vector<BaseRenderer*>{&front, &skinned}), VisibleRenderers());
    EXPECT_EQ(AABB(Vector3f(0, 1, -5), Vector3f(0.5f, 0.5f, 0.5f)), m_Results.visibleNodes[0].transformInfo.worldAABB);
    EXPECT_EQ(0.0f, m_Results.visibleNodes[0].lodFade);
    // The front renderer is just as visible but did not ask for the callback, so it is not listed.
    EXPECT_EQ((std::vector<BaseRenderer*>{&skinned}),
              std::vector<BaseRenderer*>(m_Results.willRenderList.begin(), m_Results.willRenderList.end()));
    // One call with one renderer: the second mesh is not visible, and the skinned mesh is of
    // another type.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{kRendererMesh, 1}}), s_KindCalls);
    EXPECT_EQ(1, front.becameVisible);
    EXPECT_EQ(1, skinned.becameVisible);
    EXPECT_EQ(0, behind.becameVisible);
    // The scene is locked during the cull and must be open again on return, or later adds would be
    // refused.
    EXPECT_FALSE(m_Scene.IsLocked());
}

namespace
{
// A renderer whose "OnWillRenderObject" destroys another renderer at once,
// as a script handler may.
class DestroyingRenderer : public TestRenderer
{
public:
    // Holds the owner's unique_ptr by reference, so the test can see from its own pointer that the
    // victim is gone.
    DestroyingRenderer(CullingScene& scene, std::unique_ptr<TestRenderer>& victim) : m_Scene(scene), m_Victim(victim) {}
    void SendWillRenderObject() override
    {
        ++willRenderCalls;
        if (m_Victim != nullptr)
        {
            // The removal comes before the reset because the handle is read from the victim. The
            // scene is locked at this point, so the node is just marked and its erasure waits for
            // the unlock.
            m_Scene.RemoveRenderer(m_Victim->sceneHandle);
            m_Victim.reset();
        }
    }
    int willRenderCalls = 0;

private:
    CullingScene& m_Scene;
    std::unique_ptr<TestRenderer>& m_Victim;
};

std::vector<BaseRenderer*> s_HookedRenderers;
void RecordSkinnedKind(BaseRenderer* const* renderers, int count, Object&)
{
    // Copies the pointers during the call, as the array belongs to the caller.
    s_HookedRenderers.assign(renderers, renderers + count);
}
}

// Run under AddressSanitizer: nothing after the handler may touch the freed
// renderer, neither the later sends, the kind hooks, the transform copy nor
// the records.
TEST_F(SceneCullingTests, ARendererDestroyedByAWillRenderHandlerIsNeverTouchedAgain)
{
    // A skinned mesh, so the hook registered below would receive it if the cull did not leave it
    // out.
    std::unique_ptr<TestRenderer> victimOwner = std::make_unique<TestRenderer>(kRendererSkinnedMesh);
    DestroyingRenderer destroyer(m_Scene, victimOwner);
    destroyer.Place(Vector3f(0, 0, -4), Vector3f(0.5f, 0.5f, 0.5f));
    // The destroyer joins before the victim, so its handler runs while the victim's own callback
    // is still to come.
    destroyer.sceneHandle = m_Scene.AddRenderer(destroyer);
    TestRenderer* victim = victimOwner.get();
    victim->Place(Vector3f(0, 0, -6), Vector3f(0.5f, 0.5f, 0.5f));
    victim->sceneHandle = m_Scene.AddRenderer(*victim);
    TestRenderer& survivor = Add(Vector3f(0, 0, -7), 0, kRendererSkinnedMesh);
    m_Scene.SetWantsWillRender(destroyer.sceneHandle, true);
    // The victim asks for the callback too; the cull has to notice that it is gone before its turn
    // in the will-render list.
    m_Scene.SetWantsWillRender(victim->sceneHandle, true);
    s_HookedRenderers.clear();
    GlobalCallbacks::Get().cullingKind[kRendererSkinnedMesh].Register(&RecordSkinnedKind);
    Cull();
    GlobalCallbacks::Get().cullingKind[kRendererSkinnedMesh].Unregister(&RecordSkinnedKind);

    EXPECT_EQ(nullptr, victimOwner);
    EXPECT_EQ(1, destroyer.willRenderCalls);
    ASSERT_EQ(3u, m_Results.visibleNodes.size());
    EXPECT_EQ(&destroyer, m_Results.visibleNodes[0].renderer);
    // The victim's record keeps its place with a null renderer, so the records after it do not
    // move.
    EXPECT_EQ(nullptr, m_Results.visibleNodes[1].renderer);
    EXPECT_EQ(&survivor, m_Results.visibleNodes[2].renderer);
    EXPECT_EQ((std::vector<BaseRenderer*>{&survivor}), s_HookedRenderers);
    // The removal waited for the lock and then took place.
    EXPECT_EQ(2u, m_Scene.GetNodeCount());
    for (size_t i = 0; i < m_Scene.GetNodeCount(); ++i)
        EXPECT_NE(victim, m_Scene.GetNodes()[i].renderer);
}

namespace
{
// Makes a light that reaches all layers and faces down -z. The spot angle is filled in for each
// group, so a test changes no more than the fields it is about.
VisibleLight MakeLight(int group, float brightness, int renderMode, const Vector3f& position, float range)
{
    VisibleLight light{};
    light.group = group;
    light.cullingMask = 0xFFFFFFFFu;
    light.brightness = brightness;
    light.renderMode = renderMode;
    light.position = position;
    light.range = range;
    light.direction = Vector3f(0, 0, -1);
    light.spotAngle = 30.0f;
    light.worldToLight = Matrix4x4f::Identity();
    // The light is not rotated, so moving by minus its position is the whole transform: the
    // light's own position maps to the origin.
    light.worldToLight.SetTranslate(Vector3f(-position.x, -position.y, -position.z));
    return light;
}

// Claims that no node is drawn forward, which under a deferred path leaves the node's light list
// empty.
bool IsDrawnForwardNever(const BaseRenderer&, int)
{
    return false;
}
}

TEST_F(SceneCullingTests, ObjectLightsAreRankedWithTheirRenderModeBias)
{
    Add(Vector3f(0, 0, -5));
    m_Results.cullLights = true;
    // Point lights 1 unit away, range 10: b / (1 + 25 / 100) = 0.8 b.
    const VisibleLight bright = MakeLight(kPointLightGroup, 8.0f, kLightRenderAuto, Vector3f(0, 1, -5), 10.0f);
    const VisibleLight important = MakeLight(kPointLightGroup, 1.0f, kLightRenderImportant, Vector3f(1, 0, -5), 10.0f);
    // The largest raw value of the point lights, 50 x 0.8 = 40, which the bias for this mode still
    // pushes to the end.
    const VisibleLight unimportant = MakeLight(kPointLightGroup, 50.0f, kLightRenderNotImportant, Vector3f(0, 0, -4), 10.0f);
    const VisibleLight sun = MakeLight(kDirectionalLightGroup, 0.25f, kLightRenderAuto, Vector3f(0, 0, 0), 0.0f);
    // The light is 35 units from the renderer with a range of 5, so it does not reach it.
    const VisibleLight farAway = MakeLight(kPointLightGroup, 9.0f, kLightRenderAuto, Vector3f(0, 0, -40), 5.0f);
    VisibleLight masked = MakeLight(kPointLightGroup, 9.0f, kLightRenderAuto, Vector3f(0, 0, -5), 5.0f);
    // Clears bit 0, the layer the renderer is on. The light sits right at the renderer, so the
    // mask is the sole reason it is left out.
    masked.cullingMask = ~1u;
    // Stands at z = -8 and shines further down -z, so the renderer at -5 is behind it although
    // well within the range.
    VisibleLight behindSpot = MakeLight(kSpotLightGroup, 9.0f, kLightRenderAuto, Vector3f(0, 0, -8), 20.0f);
    // Shines from the origin straight at the renderer 5 units away, with a range of 20. This is
    // the one light in the extra group.
    VisibleLight facingSpot = MakeLight(kExtraSpotLightGroup, 2.0f, kLightRenderAuto, Vector3f(0, 0, 0), 20.0f);
    const VisibleLight added[] = {bright, important, unimportant, sun, farAway, masked, behindSpot, facingSpot};
    // The lighting side's set-up stands in: it hands over the test's lights.
    static const VisibleLight* s_Added = added;
    // Starts without an isDrawnForward hook; the second half of the test sets it.
    SceneCullingHooks hooks = {nullptr, nullptr};
    // The lambda captures nothing and reads the lights through the static pointer, so it can serve
    // as a plain function pointer.
    hooks.setupVisibleLightsAndShadows = [](CullResults& results, Object&) {
        for (int i = 0; i < 8; ++i)
            results.visibleLights.Add(s_Added[i]);
        // Called after the last Add, because the lights come in mixed group order.
        results.visibleLights.FinishGrouping();
    };
    SetSceneCullingHooks(&hooks);
    Cull();
    ASSERT_EQ(1u, m_Results.visibleNodes.size());
    // One offset more than there are nodes: the pairs of node n run from offset n up to offset n +
    // 1, so one node needs two offsets.
    ASSERT_EQ(2u, m_Results.objectLightOffsets.size());
    std::vector<float> importances;
    // Read in stored order, so the comparison below checks the ranking as well as the values.
    for (int i = m_Results.objectLightOffsets[0]; i < m_Results.objectLightOffsets[1]; ++i)
        importances.push_back(m_Results.objectLightPairs[size_t(i)].importance);
    // important 0.8 + 1000, bright 6.4, the sun 0.25 x 16, the facing spot
    // 2 / (1 + 25 x 25 / 400), unimportant 40 - 1000; the far, masked and
    // behind lights touch nothing.
    const std::vector<float> expected = {1000.8f, 6.4f, 4.0f, 2.0f / (1.0f + 25.0f * 25.0f / 400.0f), 40.0f - 1000.0f};
    ASSERT_EQ(expected.size(), importances.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], importances[i], 1e-3f) << i;
    // The facing spot, the one light of the extra group, reaches this node.
    EXPECT_EQ(1, m_Results.visibleNodes[0].touchedByExtraLights);

    // A deferred path lists no lights for a node drawn deferred.
    hooks.isDrawnForward = IsDrawnForwardNever;
    // The struct registered above is changed in place, so the hooks are not set a second time
    // before this cull.
    m_Results.renderingPath = kCullingPathDeferredShading;
    Cull();
    ASSERT_EQ(2u, m_Results.objectLightOffsets.size());
    // Equal offsets mean an empty list.
    EXPECT_EQ(m_Results.objectLightOffsets[0], m_Results.objectLightOffsets[1]);
}

TEST_F(SceneCullingTests, BakedLightsSkipLightmappedNodes)
{
    TestRenderer& lightmapped = Add(Vector3f(0, 0, -5));
    // Index 0 is a real lightmap, so this renderer counts as lightmapped; the second one keeps its
    // default index.
    lightmapped.SetLightmapIndex(0);
    Add(Vector3f(0.5f, 0, -5));
    m_Results.cullLights = true;
    SceneCullingHooks hooks = {nullptr, nullptr};
    hooks.setupVisibleLightsAndShadows = [](CullResults& results, Object&) {
        // A directional light reaches both renderers wherever they stand, so just the baked flag
        // can make their light lists differ.
        VisibleLight baked = MakeLight(kDirectionalLightGroup, 1.0f, kLightRenderAuto, Vector3f(0, 0, 0), 0.0f);
        baked.baked = true;
        results.visibleLights.Add(baked);
        results.visibleLights.FinishGrouping();
    };
    SetSceneCullingHooks(&hooks);
    Cull();
    // Two nodes, hence three offsets; each difference below is the number of lights on one node.
    ASSERT_EQ(3u, m_Results.objectLightOffsets.size());
    EXPECT_EQ(0, m_Results.objectLightOffsets[1] - m_Results.objectLightOffsets[0]);
    EXPECT_EQ(1, m_Results.objectLightOffsets[2] - m_Results.objectLightOffsets[1]);
}

// Run under ThreadSanitizer: while the jobs of a camera read the scene, the
// main thread adds (refused), removes (deferred) and marks dirty; after the
// wait the deferred changes land and every renderer keeps its handle.
TEST_F(SceneCullingTests, JobsCullWhileTheMainThreadAddsRemovesAndMarksDirty)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-60.0f, 60.0f);
    for (int i = 0; i < 3000; ++i)
        Add(Vector3f(coordinate(random), coordinate(random), coordinate(random)), i % 4);
    for (int frame = 0; frame < 20; ++frame)
    {
        PointAtScene();
        // Held from before the jobs are scheduled until they are done. Meanwhile an add returns -1
        // and a removal just marks its node, so the arrays the jobs read are neither moved nor
        // resized.
        m_Scene.BeginCullingLock(true);
        JobFenceGroupHolder group;
        ScheduleSceneCullingJobs(group, m_Results.sceneCullFence, m_Results, m_Results.parameters);
        // Scheduled behind the cull fence, because the partition reads the visible lists the cull
        // jobs write.
        ScheduleCullScenePartitionJob(m_Results.partitionFence, m_Results, m_Results.sceneCullFence);

        TestRenderer refused;
        EXPECT_EQ(-1, m_Scene.AddRenderer(refused));
        // Both ends are inclusive, hence the - 1.
        std::uniform_int_distribution<int> handle(0, int(m_Scene.GetNodeCount()) - 1);
        std::vector<TestRenderer*> removed;
        for (int k = 0; k < 8; ++k)
        {
            const int h = handle(random);
            // The same handle can be drawn twice. Skipping a node already pending keeps its
            // renderer from being listed, and later added back, twice.
            if (!m_Scene.IsPendingRemoval(h))
                removed.push_back(static_cast<TestRenderer*>(m_Scene.RemoveRenderer(h)));
        }
        for (int k = 0; k < 50; ++k)
        {
            const int h = handle(random);
            // Changes the renderer alone. The jobs test the scene's own copy of the bounds, which
            // UpdateDirtyBounds refreshes after the unlock.
            static_cast<TestRenderer*>(m_Scene.GetNode(h).renderer)
                ->Place(Vector3f(coordinate(random), 0, -10), Vector3f(0.5f, 0.5f, 0.5f));
            m_Scene.MarkDirty(h);
        }

        // From here on no job reads the scene, so it may be changed again.
        m_Results.WaitForJobs();
        // The last start is the end of the last source, so it is also the total number of visible
        // entries.
        const int total = m_Results.sourceStarts[kNodeSourceCount];
        EXPECT_EQ(size_t(total), m_Results.visibleNodes.size());
        for (const VisibleNode& record : m_Results.visibleNodes)
            EXPECT_NE(nullptr, record.renderer);
        // The order matters: the lock is released first, then marked nodes go and dirty bounds are
        // refreshed, and last the removed renderers rejoin, which a locked scene would refuse.
        m_Scene.BeginCullingLock(false);
        m_Scene.ApplyPendingRemovals();
        m_Scene.UpdateDirtyBounds();
        for (TestRenderer* renderer : removed)
            renderer->sceneHandle = m_Scene.AddRenderer(*renderer);
    }
    // What was removed in a frame came back in the same frame, so the count is where it started.
    ASSERT_EQ(3000u, m_Scene.GetNodeCount());
    for (size_t i = 0; i < m_Scene.GetNodeCount(); ++i)
    {
        TestRenderer* renderer = static_cast<TestRenderer*>(m_Scene.GetNode(int(i)).renderer);
        // A handle is the index of the renderer's node, and that must still hold after 20 frames
        // of removals and new adds.
        EXPECT_EQ(int(i), renderer->sceneHandle);
        EXPECT_EQ(renderer->GetWorldAABB(), m_Scene.GetBounds()[i]);
    }
}

TEST(CalculateLODFadeTests, FadesOneLevelOrCrossFadesTwo)
{
    // The mask names the levels a renderer is on, and active the levels its group shows. With one
    // active level a positive f gives -f. With two, a renderer on the lower level gets f and one
    // on the upper gets 1 - f, so 0.3 yields 0.3 and 0.7.
    struct Case
    {
        uint32_t mask;
        uint8_t active;
        float fade;
        // Cross-fades stay between 0.0001 and 0.9999, and exactly 0.5 becomes 0.4999. The value 0
        // is left for renderers that do not fade.
        float expected;
    } cases[] = {
        {0x0, 0x1, 0.3f, 0.0f},
        // One level shown: it fades out by -f, never in.
        {0x1, 0x1, 0.3f, -0.3f},
        {0x1, 0x1, -0.2f, 0.0f},
        // Two levels, the renderer on the lower one.
        {0x1, 0x3, 0.3f, 0.3f},
        {0x1, 0x3, 0.5f, 0.4999f},
        {0x1, 0x3, 0.00005f, 0.0001f},
        {0x1, 0x3, 1.0f, 0.9999f},
        // Two levels, the renderer on the upper one.
        {0x2, 0x3, 0.3f, 0.7f},
        // On both levels: no fade; three levels: none either.
        {0x3, 0x3, 0.3f, 0.0f},
        {0x1, 0x7, 0.3f, 0.0f},
    };
    for (const Case& c : cases)
    {
        // The case sits in group 1 behind a zeroed group 0, so reading the wrong group would show
        // up as a fade of 0.
        const uint8_t active[2] = {0, c.active};
        const float fades[2] = {0.0f, c.fade};
        EXPECT_FLOAT_EQ(CalculateLODFade(1, c.mask, active, fades), c.expected)
            << "mask " << c.mask << " active " << int(c.active) << " f " << c.fade;
    }
}

namespace
{
// One scene node of a visible-nodes row: its renderer's type, its
// will-render flag and its LOD group and mask.
struct NodeSpec
{
    int type;
    bool willRender;
    int lodMask;
    int lodGroup;
};

NodeSpec Plain(int type = kRendererMesh)
{
    return NodeSpec{type, false, 0, 0};
}

// The nodes, visible lists and LOD data of a camera's partition over the
// static and dynamic sources, every renderer a TestRenderer of the node's type.
class VisibleNodesSetup
{
public:
    // visible[s]: the visible list of source s, indices into specs[s].
    VisibleNodesSetup(const std::vector<NodeSpec> (&specs)[2], const std::vector<int> (&visible)[2])
    {
        // Group 0 shows one level fading out by 0.3; group 1 cross-fades two.
        results.parameters.lodData = CullingLODData{m_ActiveMasks, m_Fades, 2};
        for (int s = 0; s < 2; ++s)
        {
            for (const NodeSpec& spec : specs[s])
            {
                renderers[s].push_back(std::make_unique<TestRenderer>(spec.type));
                nodes[s].push_back(SceneNode{renderers[s].back().get(), 0, -1, 0, int16_t(spec.lodGroup), spec.lodMask,
                                             uint8_t(spec.willRender ? 1 : 0), 0, 0});
            }
            // Taken after the inner loop, since the vector may move its data while it grows. The
            // bounds are null because this stage works from nodes and visible lists alone.
            results.parameters.nodeSources[s] = CullingNodeArrays{nullptr, nodes[s].data(), int(nodes[s].size())};
            for (int index : visible[s])
                results.visibleIndices[s].push_back(index);
        }
        // Running totals: with 3 visible static and 2 visible dynamic entries the starts are 0, 3,
        // 5 and so on. The sources after these two are empty, so the remaining starts all equal
        // the total.
        results.sourceStarts[0] = 0;
        results.sourceStarts[1] = int(visible[0].size());
        for (int s = 2; s <= kNodeSourceCount; ++s)
            results.sourceStarts[s] = int(visible[0].size() + visible[1].size());
        // The storage comes uninitialised, so ClearRecords has to run before any record is read.
        results.visibleNodes.resize_uninitialized(size_t(results.sourceStarts[kNodeSourceCount]));
        ClearRecords();
    }

    // Records no job has written: a renderer and fade no node has.
    void ClearRecords()
    {
        for (VisibleNode& record : results.visibleNodes)
        {
            record.renderer = &m_Untouched;
            record.lodFade = 42.0f;
        }
    }

    // The position counts within one source's visible list, and the list entry there is the node's
    // index.
    const SceneNode& NodeOfRecord(int source, int position) const
    {
        return nodes[source][size_t(results.visibleIndices[source][size_t(position)])];
    }

    CullResults results;
    std::vector<std::unique_ptr<TestRenderer>> renderers[2];
    std::vector<SceneNode> nodes[2];

private:
    // The LOD data in results points at these two arrays, so they are members that live as long as
    // the results do.
    const uint8_t m_ActiveMasks[2] = {0x1, 0x3};
    const float m_Fades[2] = {0.3f, 0.3f};
    // Belongs to no node, so a record still holding its address was never written.
    TestRenderer m_Untouched;
};

// Does nothing; registering it is enough to raise a type's hook count above 0.
void NoKindHook(BaseRenderer* const*, int, Object&)
{
}

// `count` mesh nodes, every `willRenderEvery`-th flagged (none for 0).
std::vector<NodeSpec> ManyNodes(int count, int willRenderEvery)
{
    std::vector<NodeSpec> out;
    // The check for a positive step comes first, so a step of 0 never reaches the modulo.
    for (int i = 0; i < count; ++i)
        out.push_back(NodeSpec{kRendererMesh, willRenderEvery > 0 && i % willRenderEvery == 0, 0, 0});
    return out;
}

// A visible list in which each node is visible, so positions and node indices are equal.
std::vector<int> Identity(int count)
{
    std::vector<int> out(static_cast<size_t>(count));
    std::iota(out.begin(), out.end(), 0);
    return out;
}
}

// The visible-node jobs of a camera's partition: every visible entry gets
// its renderer and LOD fade, and the visible-list positions of the entries
// that want "OnWillRenderObject" or whose renderer type has hooks are
// collected, which the partition then sorts into the will-render list and
// the type lists. Each row runs the jobs of both sources itself, then the
// whole partition on the workers.
TEST(PrepareVisibleNodesTests, StoreEveryEntryAndCollectWhatTheFrameMustTell)
{
    // The second row as an example: its visible list is {2, 1, 0}. Position 0 is the plain node 2,
    // position 1 is the hooked skinned mesh and position 2 is the flagged node 0, so positions 1
    // and 2 are collected.
    const struct Row
    {
        const char* name;
        std::vector<NodeSpec> specs[2];
        std::vector<int> visible[2];
        // Renderer types given a hook.
        std::vector<int> hooked;
        // Per source, the visible-list positions collected.
        std::vector<int> collected[2];
    } rows[] = {
        {"no hooks and no will-render flags: every output list stays empty",
         {{Plain(), Plain(kRendererSkinnedMesh), Plain()}, ManyNodes(1203, 0)},
         {{0, 1, 2}, Identity(1203)},
         {},
         {{}, {}}},
        {"a flag on a type without hooks and a hooked type without the flag are both collected; the positions, "
         "not the node indices",
         {{NodeSpec{kRendererMesh, true, 0, 0}, Plain(kRendererSkinnedMesh), Plain()}, {}},
         {{2, 1, 0}, {}},
         {kRendererSkinnedMesh},
         {{1, 2}, {}}},
        {"an entry both flagged and hooked is collected once",
         {{NodeSpec{kRendererSkinnedMesh, true, 0, 0}, Plain()}, {}},
         {{0, 1}, {}},
         {kRendererSkinnedMesh},
         {{0}, {}}},
        {"LOD mask 0 gives 0 even for a group past the LOD data; LOD nodes get their fade",
         {{NodeSpec{kRendererMesh, false, 0, 900}, NodeSpec{kRendererMesh, false, 0x1, 0},
           NodeSpec{kRendererMesh, false, 0x2, 1}, NodeSpec{kRendererMesh, false, 0x1, 1}},
          {}},
         {{0, 1, 2, 3}, {}},
         {},
         {{}, {}}},
        {"the second list's first entry is record number (visible count of the first list)",
         {{Plain(), Plain(), Plain()}, {Plain(), NodeSpec{kRendererMesh, true, 0, 0}}},
         {{0, 2}, {1, 0}},
         {},
         {{}, {0}}},
        {"an empty first list: the second list starts at record 0",
         {{Plain()}, {NodeSpec{kRendererMesh, true, 0, 0}, Plain()}},
         {{}, {0, 1}},
         {},
         {{}, {0}}},
        {"several jobs per list keep the positions in increasing order",
         {{Plain()}, ManyNodes(1500, 7)},
         {{0}, Identity(1500)},
         {},
         {{}, [] {
              // Positions 0, 7, 14 and on to 1498 spread over all three ranges, so the order must
              // hold from one job's output to the next.
              std::vector<int> every7;
              for (int p = 0; p < 1500; p += 7)
                  every7.push_back(p);
              return every7;
          }()}},
    };
    // The rows' renderers are meshes and skinned meshes; other types may
    // have hooks of the program's own.
    for (int type : {int(kRendererMesh), int(kRendererSkinnedMesh)})
        ASSERT_EQ(0, GlobalCallbacks::Get().cullingKind[type].Count()) << type;

    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        VisibleNodesSetup setup(row.specs, row.visible);
        CullResults& results = setup.results;
        for (int type : row.hooked)
            GlobalCallbacks::Get().cullingKind[type].Register(&NoKindHook);
        // Built after the row's hooks are registered, since it is a snapshot of which types have a
        // hook at this moment.
        uint8_t hasHooks[kRendererTypeCount];
        for (int type = 0; type < kRendererTypeCount; ++type)
            hasHooks[type] = GlobalCallbacks::Get().cullingKind[type].Count() > 0 ? 1 : 0;

        for (int s = 0; s < 2; ++s)
        {
            PrepareVisibleNodesJobData data;
            data.Set(results, s, hasHooks);
            EXPECT_EQ(results.sourceStarts[s], data.firstRecord);
            // The lists of 1203 and 1500 entries are split into three ranges, the short ones stay
            // in one, and an empty list has none.
            EXPECT_EQ(row.visible[s].size() > 1000 ? 3 : (row.visible[s].empty() ? 0 : 1), data.rangeCount) << s;
            for (int j = 0; j < data.rangeCount; ++j)
                PrepareVisibleNodesJob(&data, unsigned(j));
            std::vector<int> collected;
            // Each job has an output list of its own; joining them in range order gives the
            // positions in visible-list order.
            for (int j = 0; j < data.rangeCount; ++j)
                collected.insert(collected.end(), data.outputLists[j].begin(), data.outputLists[j].end());
            EXPECT_EQ(row.collected[s], collected) << "source " << s;
        }

        // Every record written, collected or not, in its source's place.
        const auto expectRecords = [&] {
            for (int s = 0; s < 2; ++s)
                for (int p = 0; p < int(row.visible[s].size()); ++p)
                {
                    const VisibleNode& record = results.visibleNodes[size_t(results.sourceStarts[s] + p)];
                    const SceneNode& node = setup.NodeOfRecord(s, p);
                    // Inside the lambda a failed ASSERT leaves just the lambda. It stops at the
                    // first bad record, and the row still goes on to unregister its hooks.
                    ASSERT_EQ(node.renderer, record.renderer) << "source " << s << " position " << p;
                    // Mask 0 is answered without a lookup, because one row uses group 900 and the
                    // LOD data has just two groups.
                    const float fade = node.lodMask == 0 ? 0.0f
                        : CalculateLODFade(node.lodGroupIndex, uint32_t(node.lodMask),
                                           results.parameters.lodData.visibleMasks, results.parameters.lodData.fades);
                    ASSERT_EQ(fade, record.lodFade) << "source " << s << " position " << p;
                }
        };
        expectRecords();

        // The whole partition: the same records, and the collected entries
        // sorted by flag and by hooked type.
        setup.ClearRecords();
        JobFence fence;
        // The empty fence means there is nothing to wait for: the visible lists were filled by
        // hand and no cull job is running.
        ScheduleCullScenePartitionJob(fence, results, JobFence());
        WaitForJobFence(fence);
        expectRecords();
        std::vector<int> willRender;
        std::vector<int> typed[kRendererTypeCount];
        for (int s = 0; s < 2; ++s)
            for (int p : row.collected[s])
            {
                const SceneNode& node = setup.NodeOfRecord(s, p);
                // The partition stores record numbers, which count across sources. In the fifth
                // row two static entries are visible, so position 0 of the second source becomes
                // record 2 + 0 = 2.
                if (node.wantsWillRender)
                    willRender.push_back(results.sourceStarts[s] + p);
                // Not an else: an entry that is both flagged and of a hooked type belongs in both
                // lists.
                if (hasHooks[node.renderer->GetRendererType()])
                    typed[node.renderer->GetRendererType()].push_back(results.sourceStarts[s] + p);
            }
        EXPECT_EQ(willRender, std::vector<int>(results.willRenderRecords.begin(), results.willRenderRecords.end()));
        // Goes through all types, so a type without a hook must have an empty list.
        for (int type = 0; type < kRendererTypeCount; ++type)
            EXPECT_EQ(typed[type], std::vector<int>(results.rendererTypeRecords[type].begin(),
                                                    results.rendererTypeRecords[type].end()))
                << "type " << type;

        // Leaves the types without hooks again, as the next row expects.
        for (int type : row.hooked)
            GlobalCallbacks::Get().cullingKind[type].Unregister(&NoKindHook);
    }
}

// A job whose range has no entries writes no record and collects nothing.
TEST(PrepareVisibleNodesTests, ARangeWithCountZeroWritesNothing)
{
    // The single node is flagged, so a job that ignored the count of 0 would collect it.
    const std::vector<NodeSpec> specs[2] = {{NodeSpec{kRendererMesh, true, 0, 0}}, {}};
    const std::vector<int> visible[2] = {{0}, {}};
    VisibleNodesSetup setup(specs, visible);
    const uint8_t hasHooks[kRendererTypeCount] = {};
    PrepareVisibleNodesJobData data;
    data.Set(setup.results, 0, hasHooks);
    ASSERT_EQ(1, data.rangeCount);
    // Set made one range for the one visible entry; it is emptied by hand to reach the case of a
    // job without work.
    data.ranges[0].itemCount = 0;
    // Holds the marker values from ClearRecords, so any write by the job would show as a
    // difference.
    const VisibleNode before = setup.results.visibleNodes[0];
    PrepareVisibleNodesJob(&data, 0);
    EXPECT_EQ(before.renderer, setup.results.visibleNodes[0].renderer);
    EXPECT_EQ(before.lodFade, setup.results.visibleNodes[0].lodFade);
    EXPECT_TRUE(data.outputLists[0].empty());
    // An empty source has no jobs at all.
    data.Set(setup.results, 1, hasHooks);
    EXPECT_EQ(0, data.rangeCount);
}

// The output lists are reserved before the jobs run: a job collecting every
// entry of its range takes nothing from the allocators.
TEST(PrepareVisibleNodesTests, TheJobsAllocateNothing)
{
    // With a step of 1 each node is flagged, so the jobs fill their output lists as far as they
    // can go.
    const std::vector<NodeSpec> specs[2] = {ManyNodes(40, 1), ManyNodes(1800, 1)};
    const std::vector<int> visible[2] = {Identity(40), Identity(1800)};
    VisibleNodesSetup setup(specs, visible);
    const uint8_t hasHooks[kRendererTypeCount] = {};
    for (int s = 0; s < 2; ++s)
    {
        PrepareVisibleNodesJobData data;
        data.Set(setup.results, s, hasHooks);
        ASSERT_GT(data.rangeCount, 0);
        // Read after Set, so that the memory set aside for the output lists is not counted against
        // the jobs.
        const uint64_t before = GetMemoryManager().GetAllocationRequestCount();
        for (int j = 0; j < data.rangeCount; ++j)
            PrepareVisibleNodesJob(&data, unsigned(j));
        EXPECT_EQ(before, GetMemoryManager().GetAllocationRequestCount()) << "source " << s;
        // Shows that the jobs really collected each entry, since a job that did nothing would not
        // allocate either.
        size_t collected = 0;
        for (int j = 0; j < data.rangeCount; ++j)
            collected += data.outputLists[j].size();
        EXPECT_EQ(visible[s].size(), collected);
    }
}
