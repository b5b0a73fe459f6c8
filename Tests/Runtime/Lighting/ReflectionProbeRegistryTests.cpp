/*
 * Checks the registry that chooses and renders reflection probes. One part asks which two entries
 * a renderer's bounds get and how they blend, with the sky filling a place no probe takes. The
 * other part schedules renders and calls Update once per frame until the request is through, which
 * needs a quality level that allows realtime probes. The registry works on records the tests own,
 * so a record that dies before the registry has to be removed first. Some tests use the fixture's
 * registry, others the program's own, which the probe components register with.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbeRegistry.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A quality level that allows realtime probes while it lives.
class RealtimeProbesAllowed
{
public:
    // Takes the global quality slot for its own lifetime. Tests hold it as a local, so the slot is
    // put back even when a failed assertion leaves the test early.
    RealtimeProbesAllowed()
    {
        m_Previous = GetManagerPtrFromContext(kQualitySettings);
        m_Quality = static_cast<QualitySettings*>(
            CreateObjectFromClassID(QualitySettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        QualitySetting level;
        level.realtimeReflectionProbes = true;
        m_Quality->SetLevels({level});
        SetManagerInContext(kQualitySettings, m_Quality);
    }
    // Lets a test read back settings that a render changes for a while, such as the shadow
    // distance.
    QualitySettings& Quality() { return *m_Quality; }
    ~RealtimeProbesAllowed()
    {
        // The former manager goes back before the delete, so the slot does not name a deleted
        // object.
        SetManagerInContext(kQualitySettings, m_Previous);
        DeleteObject(m_Quality);
    }

private:
    Object* m_Previous = nullptr;
    QualitySettings* m_Quality = nullptr;
};

// A registry of its own for each test, with cube probes standing at the
// given places; the records live as long as the fixture.
class ReflectionProbeTests : public testing::Test
{
protected:
    // Adds the probe at once with its default mode; tests set further fields on the returned
    // record afterwards and the registry sees them, since it works on the record itself.
    ReflectionProbeRecord& AddProbe(const Vector3f& position, const Vector3f& size, int importance = 1)
    {
        // Each record is allocated on its own, so the reference returned here and the one the
        // registry holds stay valid when the vector grows. A removed probe's record also stays
        // readable until the fixture ends.
        m_Probes.push_back(std::make_unique<ReflectionProbeRecord>());
        ReflectionProbeRecord& probe = *m_Probes.back();
        probe.position = position;
        probe.boxSize = size;
        probe.importance = importance;
        registry.AddProbe(probe);
        return probe;
    }
    // Asks without an anchor, so the bounds alone decide. The black sky is copied first, because
    // the blend starts from that data.
    RendererReflectionProbeData Blend(int usage, const AABB& bounds)
    {
        registry.SetSkyReflection(nullptr, 1.0f);
        RendererReflectionProbeData sky, result;
        registry.CopySkyData(sky);
        registry.GetRendererProbeBlend(usage, nullptr, bounds, sky, result);
        return result;
    }

private:
    // Before the registry, so they outlive it: it still lists them when it goes.
    std::vector<std::unique_ptr<ReflectionProbeRecord>> m_Probes;

protected:
    ReflectionProbeRegistry registry;
};

// Centre and half extents: a cube from -0.5 to 0.5 with volume 1, so an overlap volume is at the
// same time the share of the bounds covered.
const AABB kUnitBounds(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
}

// An infinite extent marks an entry as the sky, which has no box. The probe added halfway encloses
// the bounds, so the second sky result comes from usage 0 alone.
TEST_F(ReflectionProbeTests, UsageZeroAndNoProbesGiveTheSkyData)
{
    RendererReflectionProbeData result = Blend(1, kUnitBounds);
    EXPECT_EQ(int32_t(GetBuiltinBlackCubeTextureID()), result.entries[0].textureID);
    EXPECT_TRUE(std::isinf(result.entries[0].extent.x));
    EXPECT_EQ(0.0f, result.blend);
    AddProbe(Vector3f(0, 0, 0), Vector3f(4, 4, 4));
    result = Blend(0, kUnitBounds);
    EXPECT_TRUE(std::isinf(result.entries[0].extent.x));
}

// The box runs from 0 to 2 in x and the bounds from -0.5 to 0.5, so the overlap is 0.5 of a volume
// of 1. Usage 2 blends the probe with the sky by that 0.5; usage 1 never mixes in the sky and
// gives 1.
TEST_F(ReflectionProbeTests, OneProbeBlendsByOverlapForUsageTwoAndFullyForUsageOne)
{
    // The probe's box covers the bounds' upper half in x.
    AddProbe(Vector3f(1.0f, 0, 0), Vector3f(2.0f, 4, 4));
    const struct
    {
        int usage;
        float blend;
    } rows[] = {{1, 1.0f}, {2, 0.5f}};
    for (const auto& row : rows)
    {
        const RendererReflectionProbeData result = Blend(row.usage, kUnitBounds);
        EXPECT_NEAR(row.blend, result.blend, 1e-6f) << row.usage;
        // The extents are half the box size, 4 / 2.
        EXPECT_EQ(2.0f, result.entries[0].extent.y);
        EXPECT_TRUE(std::isinf(result.entries[1].extent.x)) << "the second entry is the sky";
    }
    // A probe enclosing the bounds: overlap / volume reaches 1 and stays there.
    AddProbe(Vector3f(0, 0, 0), Vector3f(8, 8, 8), 5);
    EXPECT_NEAR(1.0f, Blend(2, kUnitBounds).blend, 1e-6f);
}

// With equal importance the larger overlap comes first: 1.0 for the large box, 0.5 for the small
// one, which covers x from 0 to 0.5. The blend is the first overlap over the bounds' volume, 1,
// and not its share of both overlaps, which would be 0.667.
TEST_F(ReflectionProbeTests, NestedProbesOfEqualImportanceBlendByTheFirstsShare)
{
    // The larger encloses the smaller and overlaps the bounds more.
    AddProbe(Vector3f(0, 0, 0), Vector3f(10, 10, 10));
    AddProbe(Vector3f(0.25f, 0, 0), Vector3f(0.5f, 10, 10));
    const RendererReflectionProbeData result = Blend(1, kUnitBounds);
    EXPECT_EQ(5.0f, result.entries[0].extent.x);
    EXPECT_EQ(0.25f, result.entries[1].extent.x);
    // w0 / V: the whole bounds over their own volume.
    EXPECT_NEAR(1.0f, result.blend, 1e-6f);
}

// All three boxes enclose the bounds, so the overlaps are equal and importance decides: 3 comes
// first with extent 2.5, then 2 with 3.5. The probe of importance 1 is dropped.
TEST_F(ReflectionProbeTests, OfThreeOverlappingProbesTheBestTwoAreUsed)
{
    AddProbe(Vector3f(0, 0, 0), Vector3f(3, 3, 3), 1);
    AddProbe(Vector3f(0, 0, 0), Vector3f(5, 5, 5), 3);
    AddProbe(Vector3f(0, 0, 0), Vector3f(7, 7, 7), 2);
    const RendererReflectionProbeData result = Blend(1, kUnitBounds);
    EXPECT_EQ(2.5f, result.entries[0].extent.x);
    EXPECT_EQ(3.5f, result.entries[1].extent.x);
    // Higher importance first: t = w0 / V.
    EXPECT_NEAR(1.0f, result.blend, 1e-6f);
}

TEST_F(ReflectionProbeTests, SchedulingWhilePendingReturnsTheFirstFrameAndQueuesNothing)
{
    ReflectionProbeRecord& probe = AddProbe(Vector3f(0, 0, 0), Vector3f(4, 4, 4));
    probe.mode = ReflectionProbeRecord::kRealtime;
    const struct
    {
        int slicing;
        size_t immediate, timeSliced;
    } rows[] = {{ReflectionProbeRecord::kNoTimeSlicing, 1, 0}, {ReflectionProbeRecord::kAllFacesAtOnce, 0, 3},
        {ReflectionProbeRecord::kIndividualFaces, 0, 8}};
    // A new registry and a copy of the record for each row, so the counts start from zero and no
    // pending flag is left over from the row before.
    for (const auto& row : rows)
    {
        ReflectionProbeRegistry fresh;
        ReflectionProbeRecord copy = probe;
        fresh.AddProbe(copy);
        const int frame = fresh.ScheduleProbeRender(copy, row.slicing, nullptr, false);
        EXPECT_TRUE(copy.renderPending);
        // The second call has to give the first one's frame; the counts below show that it added
        // no request of its own.
        EXPECT_EQ(frame, fresh.ScheduleProbeRender(copy, row.slicing, nullptr, false));
        EXPECT_EQ(row.immediate, fresh.GetImmediateRequestCount()) << row.slicing;
        EXPECT_EQ(row.timeSliced, fresh.GetTimeSlicedRequestCount()) << row.slicing;
        // The copy is declared after the registry and so is destroyed before it, which is why it
        // has to leave the registry here.
        fresh.RemoveProbe(copy);
    }
}

// No RealtimeProbesAllowed is made here. Five updates would be enough for the three steps of this
// render, yet the three requests stay queued and the probe unrendered: they wait and are not
// thrown away.
TEST_F(ReflectionProbeTests, WithoutRealtimeProbesInTheQualityLevelRequestsWait)
{
    ReflectionProbeRecord& probe = AddProbe(Vector3f(0, 0, 0), Vector3f(4, 4, 4));
    probe.mode = ReflectionProbeRecord::kRealtime;
    registry.ScheduleProbeRender(probe, ReflectionProbeRecord::kAllFacesAtOnce, nullptr, false);
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_FALSE(registry.Update());
    EXPECT_EQ(3u, registry.GetTimeSlicedRequestCount());
    EXPECT_FALSE(probe.rendered);
}

TEST_F(ReflectionProbeTests, RemovingAProbeDropsItsQueuedRequests)
{
    // Allocated by hand and not by AddProbe, whose records live until the fixture ends; this one
    // has to be freed while the registry goes on.
    ReflectionProbeRecord* probe = new ReflectionProbeRecord();
    probe->mode = ReflectionProbeRecord::kRealtime;
    registry.AddProbe(*probe);
    registry.ScheduleProbeRender(*probe, ReflectionProbeRecord::kIndividualFaces, nullptr, false);
    ReflectionProbeRecord other;
    other.mode = ReflectionProbeRecord::kRealtime;
    registry.AddProbe(other);
    registry.ScheduleProbeRender(other, ReflectionProbeRecord::kNoTimeSlicing, nullptr, false);
    registry.RemoveProbe(*probe);
    delete probe;
    // The eight time-sliced steps of the removed probe are gone, while the immediate request of
    // the other probe stays.
    EXPECT_EQ(0u, registry.GetTimeSlicedRequestCount());
    EXPECT_EQ(1u, registry.GetImmediateRequestCount());
    // Ten updates reach no freed record (the address sanitizer watches).
    for (int frame = 0; frame < 10; ++frame)
        registry.Update();
    // The record is a local and the registry outlives it, so it has to be taken out before the
    // test returns.
    registry.RemoveProbe(other);
    EXPECT_EQ(0u, registry.GetProbeCount());
}

// The function looks at the record alone, so no registration is needed. A realtime probe without a
// texture gives the black cube, a baked one without a texture gives null, and an unknown mode
// gives null with a message.
TEST_F(ReflectionProbeTests, TheReflectionTextureFollowsTheMode)
{
    ReflectionProbeRecord probe;
    probe.mode = ReflectionProbeRecord::kRealtime;
    EXPECT_EQ(static_cast<Texture*>(GetBuiltinBlackCube()), ReflectionProbeRegistry::GetReflectionTexture(probe));
    probe.mode = ReflectionProbeRecord::kBaked;
    EXPECT_EQ(nullptr, ReflectionProbeRegistry::GetReflectionTexture(probe));
    probe.mode = 7;
    LogCapture log;
    EXPECT_EQ(nullptr, ReflectionProbeRegistry::GetReflectionTexture(probe));
    EXPECT_TRUE(log.Contains("Unknown probe mode: 7"));
}

// One Update does one step. Taking all faces at once needs 3, so updates 1 and 2 give false and
// the third true; with individual faces, seven give false and the eighth true.
TEST_F(ReflectionProbeTests, TimeSlicingSpreadsARenderOverThreeOrEightFrames)
{
    RealtimeProbesAllowed allowed;
    const struct
    {
        int slicing;
        int frames;
    } rows[] = {{ReflectionProbeRecord::kAllFacesAtOnce, 3}, {ReflectionProbeRecord::kIndividualFaces, 8}};
    for (const auto& row : rows)
    {
        ReflectionProbeRecord& probe = AddProbe(Vector3f(0, 0, 0), Vector3f(4, 4, 4));
        probe.mode = ReflectionProbeRecord::kRealtime;
        registry.ScheduleProbeRender(probe, row.slicing, nullptr, false);
        for (int frame = 1; frame < row.frames; ++frame)
        {
            EXPECT_FALSE(registry.Update()) << frame;
            EXPECT_FALSE(probe.rendered) << frame;
        }
        EXPECT_TRUE(registry.Update());
        EXPECT_TRUE(probe.rendered);
        EXPECT_FALSE(probe.renderPending);
        EXPECT_EQ(0u, registry.GetTimeSlicedRequestCount());
        // Takes the finished probe out, so the next row schedules with no other probe registered.
        registry.RemoveProbe(probe);
    }
}

// The key is two 64-bit words, and two keys are equal only when both words are. Each row changes
// one field of a default record, so a difference can come from that field alone.
TEST_F(ReflectionProbeTests, RenderTargetKeysDifferByTheSettingsThatShapeTheTextures)
{
    ReflectionProbeRecord base;
    uint64_t first[2], again[2];
    ReflectionProbeRegistry::RenderTargetKey(base, first);
    ReflectionProbeRegistry::RenderTargetKey(base, again);
    EXPECT_EQ(first[0], again[0]);
    EXPECT_EQ(first[1], again[1]);
    const struct
    {
        const char* change;
        // Lambdas without captures turn into plain function pointers, so the table needs no other
        // function type. The HDR row flips the flag and so works whatever the default is.
        void (*apply)(ReflectionProbeRecord&);
    } rows[] = {
        {"resolution", [](ReflectionProbeRecord& p) { p.resolution = 64; }},
        {"HDR", [](ReflectionProbeRecord& p) { p.hdr = !p.hdr; }},
        {"type", [](ReflectionProbeRecord& p) { p.type = ReflectionProbeRecord::kCard; }},
    };
    for (const auto& row : rows)
    {
        ReflectionProbeRecord changed;
        row.apply(changed);
        uint64_t key[2];
        ReflectionProbeRegistry::RenderTargetKey(changed, key);
        EXPECT_TRUE(key[0] != first[0] || key[1] != first[1]) << row.change;
    }
    // Settings that do not shape the textures keep the key.
    ReflectionProbeRecord moved;
    moved.position = Vector3f(5, 6, 7);
    moved.importance = 9;
    uint64_t key[2];
    ReflectionProbeRegistry::RenderTargetKey(moved, key);
    EXPECT_EQ(first[0], key[0]);
    EXPECT_EQ(first[1], key[1]);
}

// The camera callback is a plain function with no place for data of its own, so it finds the
// running test's list through this pointer; null means that nothing is noted.
std::vector<bool>* s_RenderingSeen = nullptr;
void NoteRenderingProbe(Object&)
{
    if (s_RenderingSeen != nullptr)
        s_RenderingSeen->push_back(IsRenderingReflectionProbe());
}

// A render in one step draws the probe once per reflection bounce of the
// scene's render settings; the cameras rendering its faces see the
// rendering-a-probe count raised, which is down again after it.
TEST_F(ReflectionProbeTests, AnAllInOneRenderDrawsTheProbeOncePerBounce)
{
    // From here to the end of the clean-up the test uses no ASSERT, because one that failed would
    // return and leave the changed caps, the callback and the manager slot behind.
    RealtimeProbesAllowed allowed;
    // The faces render through a camera only where cube render textures exist.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().hasRenderToTexture = true;
    GetGraphicsCaps().hasRenderToCubemap = true;
    for (bool& supported : GetGraphicsCaps().supportsRenderTextureFormat)
        supported = true;
    // The pool is shared by the whole program: the test makes one only when there is none, and
    // destroys only the one it made.
    const bool ownPool = GetTemporaryRenderTexturePool() == nullptr;
    if (ownPool)
        TemporaryRenderTexturePool::Create();
    std::vector<bool> seen;
    s_RenderingSeen = &seen;
    GlobalCallbacks::Get().cameraRender.Register(&NoteRenderingProbe);
    Object* previous = GetManagerPtrFromContext(kRenderSettings);
    auto* settings = static_cast<RenderSettings*>(
        CreateObjectFromClassID(RenderSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInContext(kRenderSettings, settings);
    for (int bounces : {1, 2})
    {
        settings->m_ReflectionBounces = bounces;
        ReflectionProbeRecord& probe = AddProbe(Vector3f(0, 0, 0), Vector3f(4, 4, 4));
        probe.mode = ReflectionProbeRecord::kRealtime;
        // The registry's count runs on over both rounds, so the renders of one round are the
        // difference.
        const int before = registry.GetProbeViewRenderCount();
        registry.ScheduleProbeRender(probe, ReflectionProbeRecord::kNoTimeSlicing, nullptr, false);
        // Without time slicing a single Update does the whole render, with all its bounces.
        EXPECT_TRUE(registry.Update());
        EXPECT_EQ(bounces, registry.GetProbeViewRenderCount() - before) << bounces;
        EXPECT_FALSE(IsRenderingReflectionProbe());
        registry.RemoveProbe(probe);
    }
    // `seen` is a local, so the callback is taken out and the pointer cleared before the test
    // returns.
    GlobalCallbacks::Get().cameraRender.Unregister(&NoteRenderingProbe);
    s_RenderingSeen = nullptr;
    if (ownPool)
    {
        GetTemporaryRenderTexturePool()->ReleaseAll();
        TemporaryRenderTexturePool::Destroy();
    }
    GetGraphicsCaps() = savedCaps;
    SetManagerInContext(kRenderSettings, previous);
    DeleteObject(settings);
    // Without this the comparison below would pass on an empty list, with no camera having
    // rendered at all.
    ASSERT_FALSE(seen.empty()) << "the probe's faces rendered through a camera";
    EXPECT_EQ(std::vector<bool>(seen.size(), true), seen);
}

// Targets are shared by key and kept after a render. The first probe of resolution 32 makes a set,
// the second reuses it, and the one of 16 needs its own, so the counts are 1, 1 and 2.
TEST_F(ReflectionProbeTests, AFinishedRenderLeavesItsTargetsToTheNextProbeOfTheSameKey)
{
    RealtimeProbesAllowed allowed;
    const int resolutions[] = {32, 32, 16};
    const size_t targetsAfter[] = {1, 1, 2};
    std::vector<ReflectionProbeRecord*> probes;
    for (size_t i = 0; i < 3; ++i)
    {
        ReflectionProbeRecord& probe = AddProbe(Vector3f(float(i), 0, 0), Vector3f(4, 4, 4));
        probe.mode = ReflectionProbeRecord::kRealtime;
        probe.resolution = resolutions[i];
        registry.ScheduleProbeRender(probe, ReflectionProbeRecord::kNoTimeSlicing, nullptr, false);
        EXPECT_TRUE(registry.Update()) << i;
        EXPECT_TRUE(probe.rendered) << i;
        // The probe gives up the shared targets but keeps its own result texture, which is what
        // the next line checks.
        EXPECT_EQ(nullptr, probe.renderTargets) << "released once finished";
        EXPECT_NE(nullptr, probe.realtimeTexture) << i;
        EXPECT_EQ(targetsAfter[i], registry.GetRenderTargetCount()) << i;
        EXPECT_EQ(15.0f, allowed.Quality().GetShadowDistance()) << "the probe's distance is put back";
        probes.push_back(&probe);
    }
    // Removal lets the probes' own textures go.
    for (ReflectionProbeRecord* probe : probes)
    {
        registry.RemoveProbe(*probe);
        // Removing a probe leaves the record alive in the fixture, so it can still be read here.
        EXPECT_EQ(nullptr, probe->realtimeTexture);
    }
}

// The hidden game objects the probes' faces render through, alive now.
size_t LiveProbeCameraObjects()
{
    // Counts by exact name over the game objects found in the object model, so it sees the cameras
    // whichever registry rendered.
    ObjectArray objects;
    Object::FindObjectsOfClass(Kemra::GameObject::kClassID, objects, false);
    size_t count = 0;
    for (const Object* object : objects)
        count += std::strcmp(object->GetName(), "Reflection Probes Camera") == 0 ? 1 : 0;
    return count;
}

// The registry's hidden camera is made on the first render and goes with the
// program's registry: one made again (a restarted player's) makes its own,
// and none is left behind for the object model to lose.
TEST_F(ReflectionProbeTests, TheHiddenProbeCameraGoesWithTheRegistryThatMadeIt)
{
    // The fixture's registry does the rendering, yet the camera goes when the program's registry
    // is destroyed. The second round proves that a render after that makes a new camera and does
    // not use the deleted one.
    RealtimeProbesAllowed allowed;
    ReflectionProbeRecord& probe = AddProbe(Vector3f(0, 0, 0), Vector3f(4, 4, 4));
    probe.mode = ReflectionProbeRecord::kRealtime;
    probe.resolution = 16;
    for (int round = 0; round < 2; ++round)
    {
        registry.ScheduleProbeRender(probe, ReflectionProbeRecord::kNoTimeSlicing, nullptr, false);
        ASSERT_TRUE(registry.Update()) << round;
        EXPECT_EQ(1u, LiveProbeCameraObjects()) << "one camera for every render " << round;
        DestroyReflectionProbeRegistry();
        EXPECT_EQ(0u, LiveProbeCameraObjects()) << round;
        // Puts a program registry back, also after the last round, since the component test
        // expects to find one.
        CreateReflectionProbeRegistry();
    }
    registry.RemoveProbe(probe);
}

// The component registers with the program's registry and not the fixture's, so counts are
// compared with the number found at the start.
TEST_F(ReflectionProbeTests, AProbeComponentRegistersWhileEnabledAndFollowsItsTransform)
{
    ReflectionProbeRegistry* global = GetReflectionProbeRegistry();
    ASSERT_NE(nullptr, global);
    const size_t before = global->GetProbeCount();
    Kemra::GameObject* object = CreateGameObject("Room Probe", "Transform", "ReflectionProbe");
    ReflectionProbe* probe = static_cast<ReflectionProbe*>(object->QueryComponentByType(ReflectionProbe::kClassID));
    ASSERT_NE(nullptr, probe);
    EXPECT_EQ(before + 1, global->GetProbeCount());
    EXPECT_STREQ("Room Probe", probe->GetRecord().name);
    EXPECT_EQ(object->GetInstanceID(), probe->GetRecord().gameObjectID);

    object->GetTransformComponent()->SetPosition(Vector3f(3, 4, 5));
    // The record takes the transform's new position by the time this Update has run; the bounds
    // table follows it.
    global->Update();
    EXPECT_EQ(Vector3f(3, 4, 5), probe->GetRecord().position);
    EXPECT_EQ(Vector3f(3, 4, 5), global->GetCubeProbeBounds().back().m_Center);

    probe->SetEnabled(false);
    EXPECT_EQ(before, global->GetProbeCount());
    probe->SetEnabled(true);
    EXPECT_EQ(before + 1, global->GetProbeCount());
    // Destroyed while still enabled, so the destruction itself has to take the probe out of the
    // registry.
    DestroyGameObject(*object);
    EXPECT_EQ(before, global->GetProbeCount());
}

TEST_F(ReflectionProbeTests, AnAnchorNamesItsObjectsProbeElseMovesTheBoundsAndItsProbeAloneBlendsFully)
{
    Kemra::GameObject* carrier = CreateGameObject("Probe Carrier", "Transform");
    Kemra::GameObject* plain = CreateGameObject("Plain Anchor", "Transform");
    Transform* carrierTransform = carrier->GetTransformComponent();
    Transform* plainTransform = plain->GetTransformComponent();
    plainTransform->SetPosition(Vector3f(7, 8, 9));
    AddProbe(Vector3f(0, 0, 0), Vector3f(4, 4, 4), 1);
    ReflectionProbeRecord& carried = AddProbe(Vector3f(30, 0, 0), Vector3f(2, 2, 2), 4);
    // The link between anchor and probe is the instance ID of the game object: an anchor finds the
    // probe whose record carries the ID of the anchor's own object.
    carried.gameObjectID = carrier->GetInstanceID();
    registry.SetSkyReflection(nullptr, 1.0f);

    // A copy, because GetAnchorProbe can change the bounds it is given. With a probe found they
    // stay as they are; without one their centre moves to the anchor's position and the caller
    // goes on with overlaps there.
    AABB bounds = kUnitBounds;
    EXPECT_EQ(&carried, registry.GetAnchorProbe(carrierTransform, bounds));
    EXPECT_EQ(Vector3f(0, 0, 0), bounds.m_Center);
    EXPECT_EQ(nullptr, registry.GetAnchorProbe(plainTransform, bounds));
    EXPECT_EQ(Vector3f(7, 8, 9), bounds.m_Center);

    // The anchor's probe alone, though the bounds overlap only the other one.
    RendererReflectionProbeData sky, result;
    registry.CopySkyData(sky);
    // By overlap, usage 2 would give the carried probe at x = 30 nothing. The anchor overrules
    // this: its probe comes first, with extent 2 / 2 = 1, and blends fully.
    registry.GetRendererProbeBlend(2, carrierTransform, kUnitBounds, sky, result);
    EXPECT_EQ(1.0f, result.entries[0].extent.x);
    EXPECT_EQ(1.0f, result.blend);
    DestroyGameObject(*carrier);
    DestroyGameObject(*plain);
}

TEST_F(ReflectionProbeTests, ARenderForARequestersTextureLeavesTheProbeItsFormerState)
{
    RealtimeProbesAllowed allowed;
    ReflectionProbeRecord& probe = AddProbe(Vector3f(0, 0, 0), Vector3f(4, 4, 4));
    probe.mode = ReflectionProbeRecord::kRealtime;
    probe.resolution = 16;
    // A render of its own first, so the probe has a texture to give up.
    registry.ScheduleProbeRender(probe, ReflectionProbeRecord::kNoTimeSlicing, nullptr, false);
    ASSERT_TRUE(registry.Update());
    ASSERT_NE(nullptr, probe.realtimeTexture);
    // Kept to show that the later render for the requester does not count as a render of the probe
    // itself.
    const int renderedFrame = probe.lastRenderFrame;

    RenderTexture* requested = static_cast<RenderTexture*>(
        CreateObjectFromClassID(RenderTexture::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    requested->Reset();
    requested->SetWidth(16);
    requested->SetHeight(16);
    requested->SetDimension(4);
    // The size and dimension are set before the texture is awakened.
    requested->AwakeFromLoad(kDefaultAwakeFromLoad);
    registry.ScheduleProbeRender(probe, ReflectionProbeRecord::kNoTimeSlicing, requested, true);
    EXPECT_TRUE(registry.Update());
    // The probe's texture from its first render is gone too, so afterwards it holds neither its
    // own picture nor the requester's.
    EXPECT_EQ(nullptr, probe.realtimeTexture) << "the requester keeps the picture";
    EXPECT_EQ(nullptr, probe.targetTexture);
    EXPECT_EQ(renderedFrame, probe.lastRenderFrame);
    EXPECT_EQ(nullptr, probe.renderTargets);
    registry.RemoveProbe(probe);
    // The requester still owns its texture; the probe has let go of it, so it can be deleted here.
    DeleteObject(requested);
}

TEST_F(ReflectionProbeTests, ACardProbeHasTableRecordsOfItsOwnAndRendersIntoAFlatTexture)
{
    RealtimeProbesAllowed allowed;
    AddProbe(Vector3f(0, 0, 0), Vector3f(4, 4, 4)).blendDistance = 2.5f;
    // Registered as a cube and turned into a card afterwards, so the tables have to sort probes by
    // their present type. The cube table then holds one record and the card table the other, each
    // with its own numbering from 0.
    ReflectionProbeRecord& card = AddProbe(Vector3f(1, 2, 3), Vector3f(4, 4, 4));
    card.type = ReflectionProbeRecord::kCard;
    card.mode = ReflectionProbeRecord::kRealtime;
    card.resolution = 16;
    // Turned a quarter about y: right is -z, forward +x; the scale divides the axes.
    card.rotation = Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f);
    // The axes are divided by the scale: right is -z over 2, which gives -0.5. The y scale of
    // 0.001 is raised to 0.01 first, so up becomes 1 / 0.01 = 100 and not 1000.
    card.lossyScale = Vector3f(2.0f, 0.001f, 1.0f);
    registry.SetSkyReflection(nullptr, 1.0f);

    ASSERT_EQ(1u, registry.GetCubeProbeData().size());
    EXPECT_EQ(2.5f, registry.GetCubeProbeData()[0].blendDistance) << "the deferred boxes grow by it";
    ASSERT_EQ(1u, registry.GetCardProbeData().size());
    EXPECT_EQ(0, card.index);
    const CardProbeFrame& frame = registry.GetCardProbeFrames()[0];
    const CardProbeData& data = registry.GetCardProbeData()[0];
    EXPECT_EQ(Vector3f(1, 2, 3), frame.position);
    EXPECT_NEAR(1.0f, frame.forward.x, 1e-5f);
    EXPECT_NEAR(-0.5f, data.right.z, 1e-5f);
    EXPECT_NEAR(100.0f, data.up.y, 1e-3f) << "the scale is at least 0.01";
    EXPECT_EQ(int32_t(GetBuiltinBlackTextureID()), data.textureID) << "black until rendered";

    registry.ScheduleProbeRender(card, ReflectionProbeRecord::kNoTimeSlicing, nullptr, false);
    EXPECT_TRUE(registry.Update());
    ASSERT_NE(nullptr, card.realtimeTexture);
    EXPECT_EQ(2, card.realtimeTexture->GetDimension());
    // The table is asked again and the earlier reference not used, since the render changes the
    // card's texture from black to its own.
    EXPECT_EQ(int32_t(card.realtimeTexture->GetTextureID()), registry.GetCardProbeData()[0].textureID);
    registry.RemoveProbe(card);
}
