/*
 * Checks which culling group events are sent, in which order and to which group, by installing a
 * hook that copies each batch into the shared list `s_Sent`. The first fixture calls the manager's
 * pass directly with hand-made frustum planes, while the second reaches the same pass through real
 * cameras. In both, a test registers a group with the manager, culls, then reads the recorded
 * batches or the group's stored states. The expected state values carry 0x80 for a visible sphere,
 * with the distance band in the low bits.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/GfxDevice/ClippingPlanes.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
struct SentBatch
{
    // Kept for identity checks: the tests compare this address and don't read the group through
    // it.
    CullingGroup* group;
    std::vector<CullingGroupEvent> events;
};
std::vector<SentBatch> s_Sent;

void RecordEvents(CullingGroup& group, const CullingGroupEvent* events, int count)
{
    // The events are copied out of the pointer range because the tests look at them only after the
    // culling call has returned.
    s_Sent.push_back(SentBatch{&group, std::vector<CullingGroupEvent>(events, events + count)});
}
const CullingGroupHooks kRecordingHooks = {&RecordEvents};

// Groups culled for a camera at the origin looking down -z.
class CullingGroupTests : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Camera = CreateGameObject("Camera stand-in", "Transform");
        m_Other = CreateGameObject("Other camera", "Transform");
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
        // The planes come from the projection alone, with no view matrix applied, which is why the
        // camera sits at the origin looking down -z.
        ExtractProjectionPlanes(projection, m_Planes);
        SetCullingGroupHooks(&kRecordingHooks);
        // The list is global and outlives each fixture, so batches left by an earlier test would
        // otherwise be counted in this one.
        s_Sent.clear();
    }
    void TearDown() override
    {
        SetCullingGroupHooks(nullptr);
        DestroyObjectImmediate(m_Camera, false);
        DestroyObjectImmediate(m_Other, false);
    }

    void Cull() { GetCullingGroupManager().CullAndSendEvents(*m_Camera, m_Planes, kPlaneCount); }

    Kemra::GameObject* m_Camera = nullptr;
    Kemra::GameObject* m_Other = nullptr;
    Plane m_Planes[kPlaneCount];
};

// Reduces a batch to (index, currentState) pairs in the order sent, so a comparison checks order
// as well as content. The previous state is dropped and has to be checked separately.
std::vector<std::pair<int, int>> IndicesAndStates(const SentBatch& batch)
{
    std::vector<std::pair<int, int>> out;
    for (const CullingGroupEvent& event : batch.events)
        out.push_back({event.index, event.currentState});
    return out;
}
}

TEST_F(CullingGroupTests, NewlyVisibleSpheresAreSentBeforeOtherChanges)
{
    CullingGroup group;
    const Sphere spheres[] = {
        Sphere(Vector3f(0, 0, 10), 1.0f),    // behind: band 1, hidden
        Sphere(Vector3f(0, 0, -10), 1.0f),   // in view: band 1
        Sphere(Vector3f(0, 0, -50), 1.0f),   // in view but past the last band
        Sphere(Vector3f(0, 0, -2), 0.5f),    // in view: band 0
    };
    group.SetSpheres(spheres, 4);
    const float distances[] = {5.0f, 20.0f};
    // Two distances make three band values: the sphere 2 away gets band 0, those 10 away get band
    // 1, and the one 50 away gets 2, meaning past the last band.
    group.SetBoundingDistances(distances, 2);
    group.SetHideBeyondLastBand(true);
    group.SetTargetCamera(m_Camera);
    GetCullingGroupManager().Add(group);
    Cull();

    // An assertion that stops the test, since the lines below index into the list.
    ASSERT_EQ(2u, s_Sent.size());
    EXPECT_EQ(&group, s_Sent[0].group);
    // Sphere 1 is visible in band 1, giving 0x80 + 1 = 0x81, and sphere 3 is visible in band 0,
    // giving 0x80. Sphere 2 is inside the frustum but hidden by its distance, so it arrives in the
    // second batch as plain 0x02.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 0x81}, {3, 0x80}}), IndicesAndStates(s_Sent[0]));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0x01}, {2, 0x02}}), IndicesAndStates(s_Sent[1]));
    EXPECT_EQ(0, s_Sent[0].events[0].previousState);
    // After the pass the stored previous state has caught up with the current one, which is why an
    // identical second pass finds no changes.
    EXPECT_EQ(0x81, group.GetPreviousState(1));

    // Nothing changed: both batches go, empty.
    s_Sent.clear();
    Cull();
    ASSERT_EQ(2u, s_Sent.size());
    EXPECT_TRUE(s_Sent[0].events.empty());
    EXPECT_TRUE(s_Sent[1].events.empty());

    // Another camera's culling neither tests nor tells this group.
    s_Sent.clear();
    // The planes are the same as before, so only the camera passed in can account for the silence.
    // Not even the two empty batches are sent.
    GetCullingGroupManager().CullAndSendEvents(*m_Other, m_Planes, kPlaneCount);
    EXPECT_TRUE(s_Sent.empty());
    GetCullingGroupManager().Remove(group);
}

TEST_F(CullingGroupTests, SpheresSplitOverJobsEqualOneLoop)
{
    constexpr int kSpheres = 3000;
    // The fixed seed repeats the generator's sequence on each run. The expectations are computed
    // from the generated spheres, so no particular positions are assumed.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
    std::vector<Sphere> spheres;
    for (int i = 0; i < kSpheres; ++i)
        spheres.push_back(Sphere(Vector3f(coordinate(random), coordinate(random), coordinate(random)), 1.0f));
    CullingGroup first;
    CullingGroup second;
    // The groups get 1000 and 2000 spheres, so their sizes differ and a result written to the
    // wrong group or offset can show up.
    first.SetSpheres(spheres.data(), kSpheres / 3);
    second.SetSpheres(spheres.data() + kSpheres / 3, kSpheres - kSpheres / 3);
    first.SetTargetCamera(m_Camera);
    second.SetTargetCamera(m_Camera);
    GetCullingGroupManager().Add(first);
    GetCullingGroupManager().Add(second);
    Cull();
    for (int i = 0; i < kSpheres; ++i)
    {
        bool inside = true;
        for (const Plane& plane : m_Planes)
            inside = inside && plane.GetDistanceToPoint(spheres[size_t(i)].m_Center) + 1.0f >= 0.0f;
        const CullingGroup& group = i < kSpheres / 3 ? first : second;
        // Maps the overall index to the group's own: sphere 999 is index 999 of the first group,
        // and sphere 1000 is index 0 of the second.
        const int index = i < kSpheres / 3 ? i : i - kSpheres / 3;
        EXPECT_EQ(inside ? 0x80 : 0x00, group.GetState(index)) << i;
    }
    // Swap-removal keeps the other group registered.
    GetCullingGroupManager().Remove(first);
    EXPECT_EQ(1, GetCullingGroupManager().GetGroupCount());
    // The second group was added after the first, so it has to take over index 0 and be told about
    // the move.
    EXPECT_EQ(0, second.GetManagerIndex());
}

namespace
{
// Real cameras on game objects: their own culling runs the groups' pass.
class CameraCullingGroupTests : public CameraFixture
{
protected:
    void SetUp() override
    {
        m_Previous = SetGfxDevice(&m_Device);
        SetCullingGroupHooks(&kRecordingHooks);
        s_Sent.clear();
    }
    void TearDown() override
    {
        SetCullingGroupHooks(nullptr);
        // The base teardown runs while the recording device is still set; the earlier device comes
        // back only afterwards.
        CameraFixture::TearDown();
        SetGfxDevice(m_Previous);
    }
    static void CullThrough(Camera& camera)
    {
        CullResults results;
        camera.CullWrapper(results);
        // The results are local to this function, so the jobs have to finish before they go out of
        // scope.
        results.WaitForJobs();
    }

    RecordingGfxDevice m_Device{kGfxRendererNull};
    GfxDevice* m_Previous = nullptr;
};
}

TEST_F(CameraCullingGroupTests, ACamerasCullTellsTheGroupsThatTargetItAgainstItsOwnFrustum)
{
    // Both at the origin looking down +z; only `eye` is the group's target.
    Camera& eye = MakeCamera("Eye");
    Camera& other = MakeCamera("Other", Vector3f(0.0f, 0.0f, 0.0f), 1.0f);
    CullingGroup group;
    const Sphere spheres[] = {
        Sphere(Vector3f(0.0f, 0.0f, 10.0f), 1.0f),    // in front
        Sphere(Vector3f(0.0f, 0.0f, -10.0f), 1.0f),   // behind
        Sphere(Vector3f(0.0f, 0.0f, 5000.0f), 1.0f),  // past the far plane (1000)
    };
    group.SetSpheres(spheres, 3);
    group.SetTargetCamera(&eye);
    GetCullingGroupManager().Add(group);

    CullThrough(eye);
    ASSERT_EQ(2u, s_Sent.size());
    EXPECT_EQ(&group, s_Sent[0].group);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0x80}}), IndicesAndStates(s_Sent[0]));
    // The two hidden spheres stay at their starting state of 0, so they count as unchanged and
    // cause no event.
    EXPECT_TRUE(s_Sent[1].events.empty());

    // The camera turned round: the first sphere leaves the view, the second enters it.
    s_Sent.clear();
    // Half a turn about y.
    eye.GetGameObject().GetTransformComponent()->SetRotation(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    CullThrough(eye);
    ASSERT_EQ(2u, s_Sent.size());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 0x80}}), IndicesAndStates(s_Sent[0]));
    // Leaving the view is a change but not a new visibility, so it goes in the second batch. The
    // sphere at 5000 was hidden before and is now behind the camera, so it stays silent.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0x00}}), IndicesAndStates(s_Sent[1]));

    // Another camera's cull sends nothing to the group; a disabled target's cull neither.
    s_Sent.clear();
    CullThrough(other);
    EXPECT_TRUE(s_Sent.empty());
    eye.SetEnabled(false);
    CullThrough(eye);
    EXPECT_TRUE(s_Sent.empty());
    GetCullingGroupManager().Remove(group);
}
