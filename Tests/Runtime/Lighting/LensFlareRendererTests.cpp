/*
 * Drives the lens flare renderer through its brightness lists: a camera is added, flares get
 * slots, and UpdateOcclusion moves the camera's value for each slot up or down by a fade step.
 * Whether a flare counts as seen depends on the view's bounds and on a globally registered ray
 * caster, which some tests replace with one that records its segments. The remaining tests call
 * the static helpers for image rectangles, gamma and quads directly, or send a flare asset through
 * its stored bytes. The renderer is shared by the process, so the fixture destroys it before and
 * after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Lighting/LensFlareRenderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/IRaycast.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"

namespace
{
// A fresh renderer and an orthographic camera at the origin looking down +z,
// size 5, drawing into a 100 × 100 texture.
class LensFlareTests : public testing::Test
{
protected:
    void SetUp() override
    {
        LensFlareRenderer::Destroy();
        m_Object = CreateGameObject("Camera", "Transform", "Camera");
        camera = static_cast<Camera*>(m_Object->QueryComponentByType(Camera::kClassID));
        camera->SetOrthographic(true);
        // A half height of 5 with aspect 1 lets the camera see x and y from -5 to 5 whatever the
        // depth, which is why the tests use 20 or 50 for a flare off the screen.
        camera->SetOrthographicSize(5.0f);
        camera->SetAspect(1.0f);
        camera->SetNear(0.3f);
        camera->SetFar(100.0f);
        m_Target = static_cast<RenderTexture*>(
            CreateObjectFromClassID(RenderTexture::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Target->SetWidth(100);
        m_Target->SetHeight(100);
        camera->SetTargetTexture(m_Target);
        // Outside a playing world each fade step is the fade speed itself.
        SetWorldPlaying(false);
    }
    void TearDown() override
    {
        SetWorldPlaying(true);
        DestroyGameObject(*m_Object);
        DeleteObject(m_Target);
        LensFlareRenderer::Destroy();
    }
    // Adds a point flare with an empty asset reference, since these tests need its position and
    // fade speed but no images. The final 6 is the layers its rays skip, which the ray caster sees
    // as the mask ~6.
    int AddFlareAt(const Vector3f& position, float fadeSpeed)
    {
        LensFlareRenderer& flares = GetLensFlareRenderer();
        const int slot = flares.AddFlare();
        flares.UpdateFlare(slot, PPtr<Flare>(), position, false, 1.0f, ColorRGBAf(1, 1, 1, 1), fadeSpeed, 1, 6);
        return slot;
    }

    Camera* camera = nullptr;

private:
    Kemra::GameObject* m_Object = nullptr;
    RenderTexture* m_Target = nullptr;
};
}

TEST_F(LensFlareTests, OnScreenFlaresFadeInAndOffScreenOnesFadeOutAtHalfSpeed)
{
    LensFlareRenderer& flares = GetLensFlareRenderer();
    flares.AddCamera(*camera);
    const int onScreen = AddFlareAt(Vector3f(1, 1, 10), 0.25f);
    const int offScreen = AddFlareAt(Vector3f(50, 0, 10), 0.25f);
    // The renderer gives read access here; the cast lets the test start the off-screen flare at
    // full brightness, so that there is something to fade out.
    std::vector<float>& brightness = const_cast<std::vector<float>&>(*flares.GetBrightness(*camera));
    brightness[size_t(offScreen)] = 1.0f;
    // No ray caster is registered, so every on-screen flare counts as visible.
    const float expectedIn[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
    const float expectedOut[] = {0.875f, 0.75f, 0.625f, 0.5f, 0.375f};
    // In each step the visible flare gains 0.25, up to a limit of 1 that the fifth step checks,
    // and the hidden one loses 0.125.
    for (int step = 0; step < 5; ++step)
    {
        flares.UpdateOcclusion(*camera);
        const std::vector<float>& now = *flares.GetBrightness(*camera);
        EXPECT_FLOAT_EQ(expectedIn[step], now[size_t(onScreen)]) << step;
        EXPECT_FLOAT_EQ(expectedOut[step], now[size_t(offScreen)]) << step;
    }
}

TEST_F(LensFlareTests, ACameraWithoutAFlareLayerHasNoBrightnessAndALaterOneStartsDark)
{
    LensFlareRenderer& flares = GetLensFlareRenderer();
    AddFlareAt(Vector3f(0.5f, 0.5f, 10), 1.0f);
    EXPECT_EQ(nullptr, flares.GetBrightness(*camera));
    // Updating a camera that was not added must not enter it in the renderer: the brightness stays
    // null, not a list of zeros.
    flares.UpdateOcclusion(*camera);
    EXPECT_EQ(nullptr, flares.GetBrightness(*camera));
    flares.AddCamera(*camera);
    ASSERT_NE(nullptr, flares.GetBrightness(*camera));
    // A camera that joins late gets one entry per existing slot, at 0.
    EXPECT_EQ(std::vector<float>{0.0f}, *flares.GetBrightness(*camera));
    flares.RemoveCamera(*camera);
    EXPECT_EQ(nullptr, flares.GetBrightness(*camera));
}

TEST_F(LensFlareTests, AReusedSlotStartsDarkInEveryCamera)
{
    LensFlareRenderer& flares = GetLensFlareRenderer();
    flares.AddCamera(*camera);
    const int first = AddFlareAt(Vector3f(0.5f, 0.5f, 10), 1.0f);
    const int second = AddFlareAt(Vector3f(-0.5f, 0.5f, 10), 1.0f);
    flares.UpdateOcclusion(*camera);
    EXPECT_EQ(1.0f, (*flares.GetBrightness(*camera))[size_t(first)]);
    // The freed slot is given out again, and its old brightness of 1 must be cleared in the
    // camera's list, or the new flare would flash up at once. The other slot keeps its value.
    flares.RemoveFlare(first);
    EXPECT_EQ(first, flares.AddFlare());
    EXPECT_EQ(0.0f, (*flares.GetBrightness(*camera))[size_t(first)]);
    EXPECT_EQ(1.0f, (*flares.GetBrightness(*camera))[size_t(second)]);
    // No slot is free now, so slots and brightness list both grow to three. The new slot shows the
    // starting fade speed of 3, as UpdateFlare was not called for it.
    EXPECT_EQ(2, flares.AddFlare());
    EXPECT_EQ(3u, flares.GetBrightness(*camera)->size());
    EXPECT_EQ(3.0f, flares.GetSlots()[2].fadeSpeed);
}

TEST_F(LensFlareTests, ElementImagesComeFromTheLayoutsRectangles)
{
    const Vector2f half(0.01f, 0.02f);
    // Rectangles are drawn in by half at their edges: layout 0, image 0 covers 0 to 1 by 0 to 0.5,
    // which gives 0.01, 0.02, 0.99 and 0.48. Images 0 and 2 of layout 1 keep their low edges
    // unmoved, while image 4, from (0.75, 0.5) to (1, 0.625), is drawn in on all four sides.
    const struct
    {
        int layout, index;
        Vector4f uv;
    } rows[] = {
        {0, 0, Vector4f(0.01f, 0.02f, 0.99f, 0.48f)},
        {0, 3, Vector4f(0.01f, 0.77f, 0.49f, 0.98f)},
        {1, 0, Vector4f(0.0f, 0.0f, 0.99f, 0.48f)},
        {1, 2, Vector4f(0.0f, 0.75f, 0.49f, 0.98f)},
        {1, 4, Vector4f(0.76f, 0.52f, 0.99f, 0.605f)},
        {3, 3, Vector4f(0.5f + 0.01f, 0.5f + 0.02f, 0.99f, 0.98f)},
    };
    for (const auto& row : rows)
    {
        const Vector4f uv = LensFlareRenderer::GetElementUV(row.layout, row.index, half);
        EXPECT_NEAR(row.uv.x, uv.x, 1e-6f) << row.layout << " " << row.index;
        EXPECT_NEAR(row.uv.y, uv.y, 1e-6f) << row.layout << " " << row.index;
        EXPECT_NEAR(row.uv.z, uv.z, 1e-6f) << row.layout << " " << row.index;
        EXPECT_NEAR(row.uv.w, uv.w, 1e-6f) << row.layout << " " << row.index;
    }
}

TEST_F(LensFlareTests, IntensityTurnsIntoAGammaValue)
{
    // Three pieces above zero: 0.002 * 12.92 = 0.02584 on the straight part, 1.055 * 0.5^(1/2.4) -
    // 0.055 = 0.735357 on the curve, and 4^(1/2.2) = 1.877862 beyond 1. Negative input gives 0.
    const struct
    {
        float intensity, gamma;
    } rows[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.002f, 0.025840f}, {0.5f, 0.735357f}, {1.0f, 1.0f}, {4.0f, 1.877862f}};
    for (const auto& row : rows)
        EXPECT_NEAR(row.gamma, LensFlareRenderer::IntensityToGamma(row.intensity), 1e-5f) << row.intensity;
}

TEST_F(LensFlareTests, AnElementIsAQuadAlongTheFlareLine)
{
    FlareElement element;
    element.m_Position = 0.5f;
    element.m_Size = 20.0f;
    element.m_Color = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
    element.m_UseLightColor = false;
    FlareVertex v[4];
    LensFlareRenderer::WriteElement(element, 0.5f, ColorRGBAf(1, 1, 1, 1), 0, Vector3f(2.0f, -4.0f, -10.0f),
        Vector2f(0.0f, 0.0f), false, v);
    // Centre halfway to the screen centre; half size 20 × -10 × 0.5 × 0.01 = -1.
    EXPECT_FLOAT_EQ(1.0f - -1.0f, v[0].x);
    EXPECT_FLOAT_EQ(-2.0f - -1.0f, v[0].y);
    EXPECT_FLOAT_EQ(-10.0f, v[0].z);
    EXPECT_FLOAT_EQ(1.0f + -1.0f, v[2].x);
    // The element's colour is multiplied by the gamma value of the intensity 0.5: 1 * 0.735357 for
    // red, 0.5 * 0.735357 = 0.367679 for green.
    EXPECT_EQ(ToColorRGBA32(ColorRGBAf(0.735357f, 0.367679f, 0.183839f, 0.735357f)).r, v[0].color.r);
    EXPECT_EQ(v[0].color, v[3].color);
    EXPECT_FLOAT_EQ(1.0f, v[0].u);
    EXPECT_FLOAT_EQ(1.0f, v[0].v);
    EXPECT_FLOAT_EQ(0.5f, v[2].v);
}

TEST_F(LensFlareTests, AFlareKeepsItsElementsThroughItsStoredFormAndItsLayoutIsNeverNegative)
{
    Flare* flare = static_cast<Flare*>(CreateObjectFromClassID(Flare::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    flare->m_TextureLayout = 3;
    flare->m_UseFog = false;
    FlareElement element;
    element.m_ImageIndex = 2;
    element.m_Position = 0.75f;
    element.m_Rotate = true;
    flare->m_Elements = {element, FlareElement()};
    const std::vector<uint8_t> bytes = WriteObjectBytes(*flare);
    Flare* read = static_cast<Flare*>(CreateObjectFromClassID(Flare::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ReadObjectBytes<StreamedReader>(*read, bytes);
    // Comparing the bytes of a second write also covers stored fields that the checks below leave
    // out.
    EXPECT_EQ(bytes, WriteObjectBytes(*read));
    ASSERT_EQ(2u, read->m_Elements.size());
    EXPECT_EQ(2, read->m_Elements[0].m_ImageIndex);
    EXPECT_EQ(0.75f, read->m_Elements[0].m_Position);
    EXPECT_TRUE(read->m_Elements[0].m_Rotate);
    EXPECT_FALSE(read->m_UseFog);
    EXPECT_EQ(3, read->m_TextureLayout);
    read->m_TextureLayout = -4;
    read->CheckConsistency();
    EXPECT_EQ(0, read->m_TextureLayout);
    DeleteObject(read);
    DeleteObject(flare);
}

namespace
{
// A ray caster that keeps the segments it is asked about and answers each
// with a hit when told to; jobs call it, so it takes them under a lock.
class SegmentKeepingRaycast : public IRaycast
{
public:
    // Records the segments under the lock, then reports at most one hit, for the first segment. It
    // writes through data() and leaves the array's size alone, so the caller has to reserve room
    // beforehand and go by the returned count; with no capacity the answer is 0.
    int IntersectSegments(const dynamic_array<SegmentRecord>& segments, dynamic_array<SegmentHit>& hits, int layerMask,
        bool, int, int, bool) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const SegmentRecord& segment : segments)
            kept.push_back({segment.m_Start, segment.m_End, layerMask});
        if (!hit || hits.capacity() == 0)
            return 0;
        hits.data()[0] = SegmentHit{0, segments[0].m_End, Vector3f(0, 0, -1), 1, 1};
        return 1;
    }
    bool Raycast(const Ray&, float, int, int, RaycastHit&) override { return false; }
    void RaycastAll(const Ray&, float, int, int, dynamic_array<RaycastHit>&) override {}
    Kemra::GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }

    struct Kept
    {
        Vector3f start, end;
        int layerMask;
    };
    std::vector<Kept> kept;
    bool hit = false;

private:
    std::mutex m_Mutex;
};
}

TEST_F(LensFlareTests, OcclusionRaysReachTheLightOrTenThousandUnitsForADirectionalOne)
{
    SegmentKeepingRaycast raycast;
    IRaycast* previous = GetIRaycast();
    SetIRaycast(&raycast);
    LensFlareRenderer& flares = GetLensFlareRenderer();
    flares.AddCamera(*camera);
    const int point = AddFlareAt(Vector3f(1, 1, 10), 1.0f);
    const int sun = flares.AddFlare();
    // For a directional flare the vector is a direction, not a place, so the ray has no light to
    // end at and gets a fixed length.
    flares.UpdateFlare(sun, PPtr<Flare>(), Vector3f(0, 0, 1), true, 1.0f, ColorRGBAf(1, 1, 1, 1), 1.0f, 1, 6);
    flares.UpdateOcclusion(*camera);
    ASSERT_EQ(2u, raycast.kept.size());
    for (const auto& ray : raycast.kept)
    {
        const Vector3f d = ray.end - ray.start;
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // The ray to (1, 1, 10) is sqrt(1 + 1 + 100), about 10.1 long. Both lengths are accepted
        // for either ray, so the check does not depend on the order of the calls.
        EXPECT_TRUE(std::fabs(length - 10000.0f) < 0.5f || std::fabs(length - std::sqrt(102.0f)) < 1e-3f) << length;
        EXPECT_EQ(~6, ray.layerMask);
    }
    EXPECT_EQ(1.0f, (*flares.GetBrightness(*camera))[size_t(point)]);
    EXPECT_EQ(1.0f, (*flares.GetBrightness(*camera))[size_t(sun)]);
    // A hit hides them again, at half the speed.
    raycast.hit = true;
    flares.UpdateOcclusion(*camera);
    EXPECT_EQ(0.5f, (*flares.GetBrightness(*camera))[size_t(point)]);
    EXPECT_EQ(0.5f, (*flares.GetBrightness(*camera))[size_t(sun)]);
    SetIRaycast(previous);
}

// More flares than one occlusion job takes run on worker threads, each job
// writing its own flares' brightness and asking the ray caster at once.
TEST_F(LensFlareTests, ManyFlaresShareTheirOcclusionOverWorkerJobs)
{
    SegmentKeepingRaycast raycast;
    IRaycast* previous = GetIRaycast();
    SetIRaycast(&raycast);
    LensFlareRenderer& flares = GetLensFlareRenderer();
    flares.AddCamera(*camera);
    // Three jobs' worth; every third flare lies beyond the view's half width of 5 and asks no ray.
    constexpr int kFlares = 2 * LensFlareRenderer::kFlaresPerOcclusionJob + 5;
    std::vector<int> slots;
    size_t onScreen = 0;
    // The visible flares stand at x = -2 to 2, and with a fade speed of 1 a single update takes
    // them to full brightness. The later check slot by slot would show a job writing outside its
    // share.
    for (int i = 0; i < kFlares; ++i)
    {
        const bool off = i % 3 == 0;
        onScreen += off ? 0 : 1;
        slots.push_back(AddFlareAt(Vector3f(off ? 20.0f : float(i % 5) - 2.0f, 1, 10), 1.0f));
    }
    // The program starts no job system of its own.
    const bool started = GetJobQueueThreadCount() == 0;
    if (started)
        CreateJobSystem(3);
    flares.UpdateOcclusion(*camera);
    if (started)
        DestroyJobSystem();
    for (int i = 0; i < kFlares; ++i)
        EXPECT_EQ(i % 3 == 0 ? 0.0f : 1.0f, (*flares.GetBrightness(*camera))[size_t(slots[size_t(i)])]) << i;
    // A missing or doubled ray shows here, even where the brightness came out right.
    EXPECT_EQ(onScreen, raycast.kept.size());
    SetIRaycast(previous);
}
